#include <algorithm>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>

#include "platform/platform.h"
#include "platform/qt/main_window.h"
#include "platform/qt/qt_internal.h"

namespace kelvaro::platform {

namespace qt {

namespace {

// Scroll bars take a maximum and a page length the way the logic thinks of them: positions
// run from the minimum to maximum - page, never below the minimum.
void applyScrollRange(QScrollBar* bar, int minimum, int maximum, int pageLength) {
    const int page = std::max(pageLength, 0);
    bar->setRange(minimum, std::max(minimum, maximum - page));
    bar->setPageStep(page);
    bar->setSingleStep(1);
}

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

int createScrollBar(int window, Rect rect, int minimum, int maximum, int pageLength) {
    QWidget* parent = qt::clientArea(window);
    if (parent == nullptr) {
        return -1;
    }
    auto* bar = new QScrollBar(Qt::Vertical, parent);
    qt::applyScrollRange(bar, minimum, maximum, pageLength);
    bar->setGeometry(rect.x, rect.y, rect.width, rect.height);
    bar->show();
    const int handle = qt::gui().nextScrollBarHandle++;
    qt::gui().scrollBars[handle] = bar;
    return handle;
}

void setScrollBar(int handle, int maximum, int pageLength, int position) {
    QScrollBar* bar = qt::scrollBarWidget(handle);
    if (bar == nullptr) {
        return;
    }
    const QSignalBlocker blocker(bar);
    qt::applyScrollRange(bar, bar->minimum(), maximum, pageLength);
    bar->setValue(position);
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
    return text.toUtf8().toStdString();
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
