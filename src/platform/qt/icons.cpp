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

QIcon toolbarIcon(int index, int size) {
    const QImage image = largestIconImage(toolbarIconPath(index));
    if (image.isNull()) {
        QPixmap blank(size, size);
        blank.fill(Qt::transparent);
        return QIcon(blank);
    }
    return QIcon(QPixmap::fromImage(
        image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

QIcon applicationIcon() {
    const QImage image = largestIconImage(applicationIconPath());
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

}  // namespace kelvaro::platform::qt
