/*
 * Turns icon names into resource paths and decodes the .ico files there image by image. The
 * toolbar and application icons both come from everyIconImage, which makes pixmaps and so needs
 * the QGuiApplication to exist first; largestIconImage stays with QImage. An empty path gives a
 * null result before any reader is made.
 */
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
        // The null start measures 0 x 0, so any readable image beats it; 64 x 64 (4096) then
        // replaces 32 x 32 (1024), and equal areas keep the earlier.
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
        // A failed jump keeps the images already added.
        if (!reader.jumpToImage(i))
            break;
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QIcon toolbarIcon(std::string_view name, int size) {
    const QIcon icon = everyIconImage(toolbarIconPath(name));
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
