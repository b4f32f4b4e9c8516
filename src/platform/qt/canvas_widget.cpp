#include "platform/qt/canvas_widget.h"

#include <cmath>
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

// The pixels a canvas shows, shared between the presenting thread and the GUI thread.
struct CanvasSlot {
    const CanvasWidget* owner = nullptr;
    Image image;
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
        found->second.image.empty()) {
        painter.fillRect(rect(), Qt::white);
        return;
    }
    Image& image = found->second.image;
    if (image.width() < width() || image.height() < height()) {
        painter.fillRect(rect(), Qt::white);
    }
    // Wraps the stored bytes: they are blue, green, red per pixel without row padding, which is
    // what BGR888 with this stride means, so nothing is converted or copied here.
    const QImage view(image.data(), image.width(), image.height(),
                      image.width() * Image::kBytesPerPixel, QImage::Format_BGR888);
    painter.drawImage(0, 0, view);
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

void createCanvas(int gadget, int window, Rect rect, bool takesFocus) {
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
    // The logic presents on every pass whether or not anything changed; only a change is
    // worth a repaint.
    if (slot.presented && slot.image == image) {
        return;
    }
    slot.image = image;
    slot.presented = true;
    if (!slot.repaintQueued && registry.announcer != nullptr) {
        slot.repaintQueued = true;
        QMetaObject::invokeMethod(
            registry.announcer, [gadget] { qt::repaintCanvas(gadget); }, Qt::QueuedConnection);
    }
}

}  // namespace kelvaro::platform
