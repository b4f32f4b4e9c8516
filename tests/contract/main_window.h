#pragma once

#include <vector>

#include "app/ui_layout.h"
#include "platform/ids.h"
#include "platform/platform.h"

// The main window the desktop tests start from, the contract's and each platform's own alike,
// built in the program's order: menu bar, shortcuts, toolbar, status bar, the editor canvas, the
// strip's canvas and its scroll bar, where the program's layout puts them.
namespace kelvaro::contract {

// The strip's scroll bar handle (its range 0 to `scrollMaximum`, a page of 400), or -1 where a
// step the program needs failed.
[[nodiscard]] inline int openFurnishedMainWindow(int scrollMaximum) {
    if (!platform::openMainWindow(mainWindowSpec())) {
        return -1;
    }
    const std::vector<MenuSpec> menus = menuSpecs();
    const std::vector<ShortcutSpec> shortcuts = shortcutSpecs();
    const std::vector<ToolbarButtonSpec> buttons = toolbarSpecs();
    if (!platform::createMenuBar(menus)) {
        return -1;
    }
    platform::bindShortcuts(shortcuts);
    if (!platform::createToolbar(buttons, kToolbarIconSize) ||
        !platform::createStatusBar(statusBarSpec())) {
        return -1;
    }
    const MainWindowGadgets gadgets = mainWindowGadgets();
    platform::createCanvas(kEditorCanvas, kMainWindow, gadgets.editorCanvas,
                           platform::CanvasFocus::Never);
    platform::createCanvas(kStripCanvas, kMainWindow, gadgets.stripCanvas,
                           platform::CanvasFocus::Takes);
    return platform::createScrollBar(kMainWindow, kStripCanvas, gadgets.stripScrollBar, 0,
                                     scrollMaximum, 400);
}

// Every event that is pending now, one per wait.
inline std::vector<Event> drainEvents() {
    std::vector<Event> events;
    for (Event event = platform::waitEvent(0); event.type != EventType::None;
         event = platform::waitEvent(0)) {
        events.push_back(event);
    }
    return events;
}

}  // namespace kelvaro::contract
