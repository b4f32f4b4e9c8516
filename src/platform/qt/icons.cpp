#include "platform/qt/icons.h"

#include <array>

#include <QImageReader>
#include <QPixmap>

namespace kelvaro::platform::qt {

namespace {

constexpr std::array<const char*, kToolbarIconCount> kToolbarIconNames = {
    "new", "open", "save", "new_frame", "series", "remove_frame", "preview", "export",
};

QString iconPath(const char* name) {
    return QStringLiteral(":/icons/") + QLatin1String(name) + QStringLiteral(".ico");
}

}  // namespace

QString toolbarIconPath(int index) {
    if (index < 0 || index >= kToolbarIconCount)
        return {};
    return iconPath(kToolbarIconNames[static_cast<std::size_t>(index)]);
}

QString applicationIconPath() {
    return iconPath("app");
}

QImage largestIconImage(const QString& path) {
    if (path.isEmpty())
        return {};
    QImageReader reader(path, "ico");
    QImage largest;
    const int count = reader.imageCount();
    for (int i = 0; i < count; ++i) {
        if (!reader.jumpToImage(i))
            break;
        const QImage image = reader.read();
        if (!image.isNull() &&
            qint64{image.width()} * image.height() > qint64{largest.width()} * largest.height())
            largest = image;
    }
    return largest;
}

QIcon everyIconImage(const QString& path) {
    QIcon icon;
    if (path.isEmpty())
        return icon;
    QImageReader reader(path, "ico");
    const int count = reader.imageCount();
    for (int i = 0; i < count; ++i) {
        if (!reader.jumpToImage(i))
            break;
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QIcon toolbarIcon(int index, int size) {
    const QIcon icon = everyIconImage(toolbarIconPath(index));
    if (icon.isNull()) {
        QPixmap blank(size, size);
        blank.fill(Qt::transparent);
        return QIcon(blank);
    }
    return icon;
}

QIcon applicationIcon() {
    return everyIconImage(applicationIconPath());
}

}  // namespace kelvaro::platform::qt
