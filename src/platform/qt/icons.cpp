#include "platform/qt/icons.h"

#include <QImageReader>
#include <QPixmap>

namespace kelvaro::platform::qt {

namespace {

QString iconPath(std::string_view name) {
    return QStringLiteral(":/icons/") + QString::fromUtf8(name.data(), qsizetype(name.size())) +
           QStringLiteral(".ico");
}

}  // namespace

QString toolbarIconPath(std::string_view name) {
    if (name.empty())
        return {};
    return iconPath(name);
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

QIcon toolbarIcon(std::string_view name, int size) {
    const QImage image = largestIconImage(toolbarIconPath(name));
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
