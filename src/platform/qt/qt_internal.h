#pragma once

#include <deque>
#include <map>
#include <string_view>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/events.h"

class QApplication;
class QComboBox;
class QLabel;
class QMenuBar;
class QScrollBar;
class QStatusBar;
class QTimer;
class QToolBar;

// What the Qt implementation of the desktop shares between its files and with its own tests.
// Everything here belongs to the GUI thread.
namespace kelvaro::platform::qt {

struct GuiState {
    QApplication* app = nullptr;
    QPointer<QWidget> mainWindow;
    QPointer<QWidget> previewWindow;
    std::deque<Event> events;
    // waitEvent's wait is under way; a nested call only delivers what is pending.
    bool waiting = false;
    QTimer* wakeTimer = nullptr;  // ends a wait at its deadline
    std::map<int, QPointer<QWidget>> gadgets;
    std::map<int, QPointer<QScrollBar>> scrollBars;
    int nextScrollBarHandle = 100;  // above every fixed gadget number
};

GuiState& gui();

inline QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void pushEvent(const Event& event);
void pushGadgetEvent(int gadget, GadgetEventKind kind, int y = 0, int wheelNotches = 0);

// The widget gadgets of a window are placed in: for MainWindow the area below the menu bar.
QWidget* clientArea(int window);

QWidget* mainWindowWidget();
QMenuBar* mainMenuBar();
QToolBar* mainToolBar();
QStatusBar* mainStatusBar();
QLabel* statusField(int field);
QWidget* previewWindowWidget();
QWidget* gadgetWidget(int gadget);
QScrollBar* scrollBarWidget(int handle);

// Registers a widget under its gadget number, replacing (and deleting) an earlier one.
void registerGadget(int gadget, QWidget* widget);

// Builds a canvas gadget; used for the editor and strip canvases and inside the preview window.
QWidget* makeCanvas(int gadget, QWidget* parent, bool takesFocus);

// Called by initialise() and shutdown(): the object presented images are announced to.
void startPresenting();
void stopPresenting();

// Called by initialise(): fixes the font and colours text drawing uses on every thread.
void captureTextSettings();

}  // namespace kelvaro::platform::qt
