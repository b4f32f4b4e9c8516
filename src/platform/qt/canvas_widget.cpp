#include "platform/qt/canvas_widget.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

#include "platform/platform.h"
#include "platform/qt/qt_internal.h"

namespace kelvaro::platform {

namespace qt {

namespace {

// The pixels a canvas shows, shared between the presenting thread and the GUI thread. They are
// kept as 32-bit RGB, the format of the window's backing store, so that painting copies rows
// instead of converting every pixel (which Qt would spread over threads of its own).
struct CanvasSlot {
    const CanvasWidget* owner = nullptr;
    QImage shown;
    bool presented = false;
    bool repaintQueued = false;
};

struct PresentRegistry {
    std::mutex mutex;
    std::map<int, CanvasSlot> canvases;
    // Lives on the GUI thread; a repaint request queued on it runs there.
    QObject* announcer = nullptr;
};

PresentRegistry& registry() {
    static PresentRegistry instance;
    return instance;
}

// One 32-bit RGB pixel holds the bytes blue, green, red, 0xFF in memory order: the picture's
// three bytes with a fourth set. Four pixels are read as three little-endian words.
std::uint32_t loadWord(const std::uint8_t* bytes) {
    std::uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Copies the picture into `shown` as 32-bit RGB. The logic presents a canvas only when its
// pixels changed, so they are written without comparing them first: a picture the preview
// shows comes cold from memory, and reading the old pixels too would cost half as much again.
void copyAsRgb32(const Image& image, QImage& shown) {
    static_assert(std::endian::native == std::endian::little);
    constexpr std::uint32_t kOpaque = 0xFF000000u;
    if (shown.width() != image.width() || shown.height() != image.height()) {
        shown = QImage(image.width(), image.height(), QImage::Format_RGB32);
    }
    const std::uint8_t* from = image.data();
    for (int y = 0; y < image.height(); ++y) {
        auto* to = reinterpret_cast<std::uint32_t*>(shown.scanLine(y));
        int x = 0;
        for (; x + 4 <= image.width(); x += 4, from += 12) {
            const std::uint32_t w0 = loadWord(from);
            const std::uint32_t w1 = loadWord(from + 4);
            const std::uint32_t w2 = loadWord(from + 8);
            to[x] = w0 | kOpaque;
            to[x + 1] = (w0 >> 24) | (w1 << 8) | kOpaque;
            to[x + 2] = (w1 >> 16) | (w2 << 16) | kOpaque;
            to[x + 3] = (w2 >> 8) | kOpaque;
        }
        for (; x < image.width(); ++x, from += Image::kBytesPerPixel) {
            to[x] = kOpaque | std::uint32_t{from[2]} << 16 | std::uint32_t{from[1]} << 8 | from[0];
        }
    }
}

int pointerY(const QMouseEvent* event) {
    return static_cast<int>(std::floor(event->position().y()));
}

void repaintCanvas(int gadget) {
    {
        std::lock_guard lock(registry().mutex);
        auto found = registry().canvases.find(gadget);
        if (found != registry().canvases.end()) {
            found->second.repaintQueued = false;
        }
    }
    if (QWidget* widget = gadgetWidget(gadget); widget != nullptr) {
        widget->update();
    }
}

}  // namespace

CanvasWidget::CanvasWidget(int gadget, QWidget* parent, bool takesFocus)
    : QWidget(parent), gadget_(gadget) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(takesFocus ? Qt::StrongFocus : Qt::NoFocus);
    std::lock_guard lock(registry().mutex);
    CanvasSlot& slot = registry().canvases[gadget];
    slot = CanvasSlot{};
    slot.owner = this;
}

CanvasWidget::~CanvasWidget() {
    std::lock_guard lock(registry().mutex);
    auto found = registry().canvases.find(gadget_);
    if (found != registry().canvases.end() && found->second.owner == this) {
        registry().canvases.erase(found);
    }
}

void CanvasWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    std::lock_guard lock(registry().mutex);
    auto found = registry().canvases.find(gadget_);
    if (found == registry().canvases.end() || !found->second.presented ||
        found->second.shown.isNull()) {
        painter.fillRect(rect(), Qt::white);
        return;
    }
    const QImage& shown = found->second.shown;
    if (shown.width() < width() || shown.height() < height()) {
        painter.fillRect(rect(), Qt::white);
    }
    painter.drawImage(0, 0, shown);
}

void CanvasWidget::reportPress(QMouseEvent* event, bool secondOfDouble) {
    const int y = pointerY(event);
    if (event->button() == Qt::LeftButton) {
        pushGadgetEvent(gadget_, GadgetEventKind::LeftButtonDown, y);
        pushGadgetEvent(
            gadget_, secondOfDouble ? GadgetEventKind::LeftDoubleClick : GadgetEventKind::LeftClick,
            y);
    } else if (event->button() == Qt::RightButton) {
        pushGadgetEvent(gadget_, GadgetEventKind::RightButtonDown, y);
        pushGadgetEvent(
            gadget_,
            secondOfDouble ? GadgetEventKind::RightDoubleClick : GadgetEventKind::RightClick, y);
    }
    event->accept();
}

void CanvasWidget::mousePressEvent(QMouseEvent* event) {
    reportPress(event, false);
}

void CanvasWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    reportPress(event, true);
}

void CanvasWidget::mouseReleaseEvent(QMouseEvent* event) {
    const int y = pointerY(event);
    if (event->button() == Qt::LeftButton) {
        pushGadgetEvent(gadget_, GadgetEventKind::LeftButtonUp, y);
    } else if (event->button() == Qt::RightButton) {
        pushGadgetEvent(gadget_, GadgetEventKind::RightButtonUp, y);
    }
    event->accept();
}

int wholeNotches(const QWheelEvent* event) {
    return event->angleDelta().y() / 120;
}

void CanvasWidget::wheelEvent(QWheelEvent* event) {
    pushGadgetEvent(gadget_, GadgetEventKind::Wheel, static_cast<int>(event->position().y()),
                    wholeNotches(event));
    event->accept();
}

QWidget* makeCanvas(int gadget, QWidget* parent, bool takesFocus) {
    // An earlier widget under this number must be gone before the new one claims the slot.
    registerGadget(gadget, nullptr);
    auto* canvas = new CanvasWidget(gadget, parent, takesFocus);
    registerGadget(gadget, canvas);
    return canvas;
}

void startPresenting() {
    std::lock_guard lock(registry().mutex);
    if (registry().announcer == nullptr) {
        registry().announcer = new QObject();
    }
}

void stopPresenting() {
    QObject* announcer = nullptr;
    {
        std::lock_guard lock(registry().mutex);
        announcer = registry().announcer;
        registry().announcer = nullptr;
    }
    delete announcer;
}

}  // namespace qt

void createCanvas(int gadget, int window, Rect rect, CanvasFocus focus) {
    const bool takesFocus = focus == CanvasFocus::Takes;
    QWidget* parent = qt::clientArea(window);
    if (parent == nullptr) {
        return;
    }
    QWidget* canvas = qt::makeCanvas(gadget, parent, takesFocus);
    canvas->setGeometry(rect.x, rect.y, rect.width, rect.height);
    canvas->show();
    // The focusable canvas (the strip) starts with the focus, so that keys typed before the
    // user clicks anywhere do not edit the onion field by surprise.
    if (takesFocus) {
        canvas->setFocus(Qt::OtherFocusReason);
    }
}

void presentCanvas(int gadget, const Image& image) {
    qt::PresentRegistry& registry = qt::registry();
    std::lock_guard lock(registry.mutex);
    auto found = registry.canvases.find(gadget);
    if (found == registry.canvases.end()) {
        return;
    }
    qt::CanvasSlot& slot = found->second;
    qt::copyAsRgb32(image, slot.shown);
    slot.presented = true;
    if (!slot.repaintQueued && registry.announcer != nullptr) {
        slot.repaintQueued = true;
        QMetaObject::invokeMethod(
            registry.announcer, [gadget] { qt::repaintCanvas(gadget); }, Qt::QueuedConnection);
    }
}

}  // namespace kelvaro::platform
