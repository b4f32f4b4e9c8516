#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include <QTest>

#include "app/ui_layout.h"
#include "platform/ids.h"
#include "platform/platform.h"
#include "platform/qt/qt_internal.h"

namespace kelvaro::platform::qt {

// Every event the queue holds once Qt has delivered what is pending.
inline std::vector<Event> drainEvents() {
    std::vector<Event> events;
    for (Event event = waitEvent(0); event.type != EventType::None; event = waitEvent(0)) {
        events.push_back(event);
    }
    return events;
}

// The events beyond the Changed reports of one gadget (a field being typed into, a scroll bar
// being moved), which only wake the loop: the commands and mouse events a test looks for.
inline std::vector<Event> besidesChangesOf(int gadget, std::vector<Event> events) {
    std::erase_if(events, [gadget](const Event& event) {
        return event.type == EventType::Gadget && event.gadget == gadget &&
               event.kind == GadgetEventKind::Changed;
    });
    return events;
}

// The main window with all its furniture, built in the program's order.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(openMainWindow(mainWindowSpec()));
        const std::vector<MenuSpec> menus = menuSpecs();
        ASSERT_TRUE(createMenuBar(menus));
        const std::vector<ShortcutSpec> shortcuts = shortcutSpecs();
        bindShortcuts(shortcuts);
        const std::vector<ToolbarButtonSpec> buttons = toolbarSpecs();
        ASSERT_TRUE(createToolbar(buttons, kToolbarIconSize));
        ASSERT_TRUE(createStatusBar(statusBarSpec()));
        const MainWindowGadgets gadgets = mainWindowGadgets();
        createCanvas(kEditorCanvas, kMainWindow, gadgets.editorCanvas, CanvasFocus::Never);
        createCanvas(kStripCanvas, kMainWindow, gadgets.stripCanvas, CanvasFocus::Takes);
        stripScrollBar =
            createScrollBar(kMainWindow, kStripCanvas, gadgets.stripScrollBar, 0, 100, 400);

        QWidget* window = mainWindowWidget();
        ASSERT_NE(window, nullptr);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        drainEvents();
    }

    void TearDown() override {
        closeWindow(kMainWindow);
        drainEvents();
    }

    int stripScrollBar = -1;
};

}  // namespace kelvaro::platform::qt
