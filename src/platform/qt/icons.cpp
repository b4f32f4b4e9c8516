#include "platform/qt/icons.h"

#include <cstring>

#include <QImage>
#include <QPixmap>

#include "resources/ico_reader.h"

namespace kelvaro::platform::qt {

namespace {

QImage largestImage(std::span<const std::uint8_t> iconFile) {
    if (iconFile.empty()) {
        return {};
    }
    const auto icon = resources::largestIconImage(iconFile);
    if (!icon || icon->width <= 0 || icon->height <= 0) {
        return {};
    }
    // Straight-alpha BGRA bytes are exactly QImage's ARGB32 layout on a little-endian machine.
    QImage image(icon->width, icon->height, QImage::Format_ARGB32);
    const std::size_t rowBytes = static_cast<std::size_t>(icon->width) * 4;
    if (image.isNull() || icon->bgra.size() < rowBytes * static_cast<std::size_t>(icon->height)) {
        return {};
    }
    for (int y = 0; y < icon->height; ++y) {
        std::memcpy(image.scanLine(y), icon->bgra.data() + rowBytes * static_cast<std::size_t>(y),
                    rowBytes);
    }
    return image;
}

}  // namespace

QIcon toolbarIconFrom(std::span<const std::uint8_t> iconFile, int size) {
    const QImage image = largestImage(iconFile);
    if (image.isNull()) {
        QPixmap blank(size, size);
        blank.fill(Qt::transparent);
        return QIcon(blank);
    }
    return QIcon(QPixmap::fromImage(
        image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

QIcon applicationIconFrom(std::span<const std::uint8_t> iconFile) {
    const QImage image = largestImage(iconFile);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

}  // namespace kelvaro::platform::qt
