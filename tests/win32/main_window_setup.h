#pragma once

#include <vector>

#include "app/ui_layout.h"
#include "platform/platform.h"

// The main window the Win32 desktop's tests drive, built as the program builds it: menu bar,
// shortcuts, toolbar, status bar, the editor canvas, the strip's canvas and its scroll bar.
namespace kelvaro::win32test {

// Where the program places them, in logical pixels.
inline const Rect kEditorRect = mainWindowGadgets().editorCanvas;
inline const Rect kStripCanvasRect = mainWindowGadgets().stripCanvas;
inline const Rect kStripBarRect = mainWindowGadgets().stripScrollBar;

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
    scrollBar = platform::createScrollBar(kMainWindow, kStripCanvas, kStripBarRect, 0, 1000, 400);
    return true;
}

}  // namespace kelvaro::win32test
