#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "app/ui_layout.h"
#include "platform/ids.h"
#include "platform/platform.h"
#include "tests/contract/driver.h"

namespace kelvaro::contract {

// Every event that is pending now, one per wait.
inline std::vector<Event> drainEvents() {
    std::vector<Event> events;
    for (Event event = platform::waitEvent(0); event.type != EventType::None;
         event = platform::waitEvent(0)) {
        events.push_back(event);
    }
    return events;
}

// The main window with its furniture and both canvases, built as the program builds them.
class SeamTest : public ::testing::Test {
protected:
    void SetUp() override {
        beginTest();
        ASSERT_TRUE(platform::openMainWindow(mainWindowSpec()));
        const std::vector<MenuSpec> menus = menuSpecs();
        ASSERT_TRUE(platform::createMenuBar(menus));
        const std::vector<ShortcutSpec> shortcuts = shortcutSpecs();
        platform::bindShortcuts(shortcuts);
        const std::vector<ToolbarButtonSpec> buttons = toolbarSpecs();
        ASSERT_TRUE(platform::createToolbar(buttons, kToolbarIconSize));
        ASSERT_TRUE(platform::createStatusBar(statusBarSpec()));
        const MainWindowGadgets gadgets = mainWindowGadgets();
        platform::createCanvas(kEditorCanvas, kMainWindow, gadgets.editorCanvas,
                               platform::CanvasFocus::Never);
        platform::createCanvas(kStripCanvas, kMainWindow, gadgets.stripCanvas,
                               platform::CanvasFocus::Takes);
        stripScrollBar = platform::createScrollBar(kMainWindow, kStripCanvas,
                                                   gadgets.stripScrollBar, 0, 100, 400);
        windowsShown();
        drainEvents();
    }

    void TearDown() override {
        platform::closeWindow(kPreviewWindow);
        platform::closeWindow(kMainWindow);
        drainEvents();
        endTest();
    }

    int stripScrollBar = -1;
};

}  // namespace kelvaro::contract
