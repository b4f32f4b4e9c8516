#include <atomic>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include "platform/platform.h"
#include "platform/qt/qt_internal.h"

namespace kelvaro::platform {

namespace {

// Written once by captureTextSettings() before a second thread exists, read-only afterwards.
QString& fontDescription() {
    static QString description;
    return description;
}

std::atomic<Colour>& hotlight() {
    static std::atomic<Colour> colour{rgb(0, 102, 204)};
    return colour;
}

// A QFont shares its private data between copies and caches engines in it per thread, so
// threads must not share one QFont object; each call builds its own from the description.
QFont systemFont() {
    QFont font;
    if (!fontDescription().isEmpty()) {
        font.fromString(fontDescription());
    }
    return font;
}

QString toQString(std::string_view text) {
    return qt::fromUtf8(text);
}

}  // namespace

namespace qt {

void captureTextSettings() {
    fontDescription() = QApplication::font().toString();
    const QColor highlight = QApplication::palette().color(QPalette::Highlight);
    hotlight().store(rgb(static_cast<std::uint8_t>(highlight.red()),
                         static_cast<std::uint8_t>(highlight.green()),
                         static_cast<std::uint8_t>(highlight.blue())));
}

}  // namespace qt

void drawText(Image& target, int x, int y, std::string_view text, Colour colour) {
    if (target.empty() || text.empty() || qt::gui().app == nullptr) {
        return;
    }
    QImage view(target.data(), target.width(), target.height(),
                target.width() * Image::kBytesPerPixel, QImage::Format_BGR888);
    const QFont font = systemFont();
    QPainter painter(&view);
    painter.setFont(font);
    painter.setPen(QColor(redOf(colour), greenOf(colour), blueOf(colour)));
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.drawText(QPoint(x, y + QFontMetrics(font).ascent()), toQString(text));
}

Point measureText(std::string_view text) {
    if (qt::gui().app == nullptr) {
        return {0, 0};
    }
    const QFontMetrics metrics(systemFont());
    return {metrics.horizontalAdvance(toQString(text)), metrics.height()};
}

Colour hotlightColour() {
    return hotlight().load();
}

}  // namespace kelvaro::platform
