#pragma once

#include <vector>

#include "app/ui_layout.h"
#include "platform/platform.h"

// The main window the Win32 desktop's tests drive, built as the program builds it: menu bar,
// shortcuts, toolbar, status bar, the editor canvas, the strip's canvas and its scroll bar.
namespace kelvaro::win32test {

constexpr Rect kEditorRect{0, 40, 400, 400};
constexpr Rect kStripCanvasRect{405, 40, 90, 400};
constexpr Rect kStripBarRect{495, 40, 20, 400};

// False where a step the program needs failed; the strip's scroll bar handle in `scrollBar`.
inline bool buildMainWindow(int& scrollBar) {
    if (!platform::initialise() || !platform::openMainWindow(mainWindowSpec()))
        return false;
    const std::vector<MenuSpec> menus = menuSpecs();
    const std::vector<ShortcutSpec> shortcuts = shortcutSpecs();
    const std::vector<ToolbarButtonSpec> buttons = toolbarSpecs();
    if (!platform::createMenuBar(menus))
        return false;
    platform::bindShortcuts(shortcuts);
    if (!platform::createToolbar(buttons, kToolbarIconSize) ||
        !platform::createStatusBar(statusBarSpec()))
        return false;
    platform::createCanvas(kEditorCanvas, kMainWindow, kEditorRect, platform::CanvasFocus::Never);
    platform::createCanvas(kStripCanvas, kMainWindow, kStripCanvasRect,
                           platform::CanvasFocus::Takes);
    scrollBar = platform::createScrollBar(kMainWindow, kStripBarRect, 0, 1000, 400);
    return true;
}

}  // namespace kelvaro::win32test
