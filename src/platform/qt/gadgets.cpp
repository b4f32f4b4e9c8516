#include <map>
#include <string>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QWheelEvent>

#include "platform/desktop/scroll_range.h"
#include "platform/platform.h"
#include "platform/qt/canvas_widget.h"
#include "platform/qt/main_window.h"
#include "platform/qt/qt_internal.h"

namespace kelvaro::platform {

namespace qt {

namespace {

// The bar's range is the logic's; the position is kept inside it.
desktop::ScrollRange applyScrollRange(QScrollBar* bar, int minimum, int maximum, int pageLength) {
    const desktop::ScrollRange range = desktop::scrollRange(minimum, maximum, pageLength);
    bar->setRange(range.minimum, range.top);
    bar->setPageStep(range.page);
    bar->setSingleStep(1);
    return range;
}

// A scroll bar scrolls its canvas's content, so the wheel turned over the bar is the canvas's
// wheel and both scroll alike. (A desktop that sends the wheel to the control with the focus,
// which the bar never is, does the same.)
class CanvasScrollBar : public QScrollBar {
public:
    CanvasScrollBar(QWidget* parent, int canvas)
        : QScrollBar(Qt::Vertical, parent), canvas_(canvas) {}

protected:
    void wheelEvent(QWheelEvent* event) override {
        if (canvas_ < 0 || gadgetWidget(canvas_) == nullptr) {
            QScrollBar::wheelEvent(event);
            return;
        }
        pushGadgetEvent(canvas_, GadgetEventKind::Wheel, static_cast<int>(event->position().y()),
                        wholeNotches(event));
        event->accept();
    }

private:
    int canvas_;
};

}  // namespace

QWidget* clientArea(int window) {
    if (window == kMainWindow) {
        MainWindow* main = mainWindow();
        return main != nullptr ? main->client() : nullptr;
    }
    if (window == kPreviewWindow) {
        return previewWindowWidget();
    }
    return nullptr;
}

QScrollBar* scrollBarWidget(int handle) {
    auto found = gui().scrollBars.find(handle);
    return found == gui().scrollBars.end() ? nullptr : found->second.data();
}

}  // namespace qt

int createScrollBar(int window, int canvas, Rect rect, int minimum, int maximum, int pageLength) {
    QWidget* parent = qt::clientArea(window);
    if (parent == nullptr) {
        return -1;
    }
    auto* bar = new qt::CanvasScrollBar(parent, canvas);
    qt::applyScrollRange(bar, minimum, maximum, pageLength);
    bar->setGeometry(rect.x, rect.y, rect.width, rect.height);
    bar->show();
    const int handle = qt::gui().nextScrollBarHandle++;
    // Programmatic changes block signals, so every change that reaches here is the user's.
    QObject::connect(bar, &QScrollBar::valueChanged,
                     [handle] { qt::pushEvent(changedEvent(handle)); });
    qt::gui().scrollBars[handle] = bar;
    return handle;
}

void setScrollBar(int handle, int maximum, int pageLength, int position) {
    QScrollBar* bar = qt::scrollBarWidget(handle);
    if (bar == nullptr) {
        return;
    }
    const QSignalBlocker blocker(bar);
    bar->setValue(qt::applyScrollRange(bar, bar->minimum(), maximum, pageLength).clamp(position));
}

int scrollBarPosition(int handle) {
    QScrollBar* bar = qt::scrollBarWidget(handle);
    return bar != nullptr ? bar->value() : 0;
}

std::string gadgetText(int gadget) {
    QWidget* widget = qt::gadgetWidget(gadget);
    QString text;
    if (auto* combo = qobject_cast<QComboBox*>(widget); combo != nullptr) {
        text = combo->currentText();
    } else if (auto* field = qobject_cast<QLineEdit*>(widget); field != nullptr) {
        text = field->text();
    }
    // Read on every pass of the loop: while the field keeps its text, the widget hands out the
    // same shared characters, and their UTF-8 form is taken from the last call. Holding the
    // last text keeps its characters alive, so the same address cannot mean other text.
    struct Converted {
        QString text;
        std::string utf8;
    };
    static std::map<int, Converted> converted;
    Converted& last = converted[gadget];
    if (text.constData() != last.text.constData() || text.size() != last.text.size()) {
        last.text = text;
        last.utf8 = text.toUtf8().toStdString();
    }
    return last.utf8;
}

int sliderPosition(int gadget) {
    auto* slider = qobject_cast<QSlider*>(qt::gadgetWidget(gadget));
    return slider != nullptr ? slider->value() : 0;
}

void setSliderRange(int gadget, int minimum, int maximum) {
    if (auto* slider = qobject_cast<QSlider*>(qt::gadgetWidget(gadget)); slider != nullptr) {
        const QSignalBlocker blocker(slider);
        slider->setRange(minimum, maximum);
    }
}

void setSliderPosition(int gadget, int position) {
    if (auto* slider = qobject_cast<QSlider*>(qt::gadgetWidget(gadget)); slider != nullptr) {
        const QSignalBlocker blocker(slider);
        slider->setValue(position);
    }
}

bool isToggleDown(int gadget) {
    auto* button = qobject_cast<QAbstractButton*>(qt::gadgetWidget(gadget));
    return button != nullptr && button->isChecked();
}

void setToggleDown(int gadget, bool down) {
    if (auto* button = qobject_cast<QAbstractButton*>(qt::gadgetWidget(gadget));
        button != nullptr) {
        const QSignalBlocker blocker(button);
        button->setChecked(down);
    }
}

}  // namespace kelvaro::platform
