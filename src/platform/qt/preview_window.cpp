#include "platform/qt/preview_window.h"

#include <algorithm>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>

#include "platform/platform.h"
#include "platform/qt/qt_internal.h"

namespace kelvaro::platform {

namespace qt {

namespace {

void place(QWidget* widget, Rect rect) {
    widget->setGeometry(rect.x, rect.y, rect.width, rect.height);
}

// Centred over the owner, then pushed right and down as far as needed to keep the title bar
// reachable.
QPoint previewPosition(const QWidget* owner, QSize size) {
    QPoint topLeft = owner->frameGeometry().center() - QPoint(size.width() / 2, size.height() / 2);
    const QScreen* screen = owner->screen();
    if (screen != nullptr) {
        const QRect available = screen->availableGeometry();
        topLeft.setX(std::max(topLeft.x(), available.left()));
        topLeft.setY(std::max(topLeft.y(), available.top()));
    }
    return topLeft;
}

}  // namespace

PreviewWindow::PreviewWindow(QWidget* owner, int width, int height)
    // A dialog-type window: only those are made transient for their parent on X11
    // (WM_TRANSIENT_FOR), which is what keeps a window manager from raising the main window
    // over it. It is not a QDialog, so Escape does not close it.
    : QWidget(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
    setFixedSize(width, height);
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    pushEvent(closeRequestEvent(kPreviewWindow));
}

QWidget* previewWindowWidget() {
    return gui().previewWindow.data();
}

}  // namespace qt

bool openPreviewWindow(const PreviewWindowSpec& spec) {
    QWidget* owner = qt::mainWindowWidget();
    if (owner == nullptr || spec.clientWidth <= 0 || spec.clientHeight <= 0) {
        return false;
    }
    closeWindow(kPreviewWindow);
    auto* window = new qt::PreviewWindow(owner, spec.clientWidth, spec.clientHeight);
    window->setWindowTitle(qt::fromUtf8(spec.title));
    qt::gui().previewWindow = window;

    QWidget* canvas = qt::makeCanvas(kPreviewCanvas, window, false);
    qt::place(canvas, spec.canvas);

    auto* slider = new QSlider(Qt::Horizontal, window);
    slider->setTickPosition(QSlider::NoTicks);
    slider->setRange(spec.sliderMin, spec.sliderMax);
    qt::place(slider, spec.slider);
    // Programmatic changes block signals, so every change that reaches here is the user's.
    QObject::connect(slider, &QSlider::valueChanged,
                     [] { qt::pushGadgetEvent(kPreviewSlider, GadgetEventKind::Changed); });
    qt::registerGadget(kPreviewSlider, slider);

    auto* play = new QPushButton(qt::fromUtf8(spec.playCaption), window);
    play->setCheckable(true);
    qt::place(play, spec.playButton);
    // clicked comes after the button has toggled, which the logic relies on.
    QObject::connect(play, &QPushButton::clicked,
                     [] { qt::pushGadgetEvent(kPlayButton, GadgetEventKind::Changed); });
    qt::registerGadget(kPlayButton, play);

    auto* label = new QLabel(qt::fromUtf8(spec.fpsLabelText), window);
    qt::place(label, spec.fpsLabel);

    auto* fps = new QLineEdit(qt::fromUtf8(spec.fpsText), window);
    fps->setFrame(true);
    qt::place(fps, spec.fpsField);
    // A new rate takes effect at once, also while the loop sleeps until the next step.
    QObject::connect(fps, &QLineEdit::textChanged, [] { qt::pushEvent(changedEvent(kFpsField)); });
    qt::registerGadget(kFpsField, fps);

    window->move(qt::previewPosition(owner, window->size()));
    window->show();
    window->activateWindow();
    return true;
}

void closeWindow(int window) {
    qt::GuiState& state = qt::gui();
    QWidget* widget = nullptr;
    if (window == kMainWindow) {
        closeWindow(kPreviewWindow);
        widget = state.mainWindow.data();
        state.mainWindow = nullptr;
    } else if (window == kPreviewWindow) {
        widget = state.previewWindow.data();
        state.previewWindow = nullptr;
    }
    // Deleting the widgets also takes their canvases out of the presenting registry; the
    // QPointers in the gadget tables clear themselves.
    const bool hadKeyboard = widget != nullptr && widget->isActiveWindow();
    delete widget;
    if (hadKeyboard && window == kPreviewWindow && state.mainWindow != nullptr) {
        state.mainWindow->activateWindow();
    }
}

bool isWindowOpen(int window) {
    if (window == kMainWindow) {
        return qt::gui().mainWindow != nullptr;
    }
    if (window == kPreviewWindow) {
        return qt::gui().previewWindow != nullptr;
    }
    return false;
}

}  // namespace kelvaro::platform
