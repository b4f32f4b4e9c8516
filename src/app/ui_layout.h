#pragma once

#include <string>
#include <vector>

#include "base/layout.h"
#include "base/version.h"
#include "platform/ui_spec.h"
#include "preview/preview_layout.h"

// The furniture of the two windows, as data: every text, size and order in one place, built by
// the platform and checked by the tests.
namespace kelvaro {

constexpr int kMainClientWidth = 516;
constexpr int kMainClientHeight = 485;
constexpr int kToolbarIconSize = 32;
// A menu bar laid out inside the window is kept this compact, so that the status bar below the
// canvases still gets its minimum height.
constexpr int kMenuBarHeight = 22;
constexpr int kCanvasBottom = kCanvasTop + kCanvasSize;
constexpr int kAngleField = 1;  // status bar field that shows the dragged angle
// However little room a desktop's window leaves below the canvases, the status bar gets this.
constexpr int kMinStatusBarHeight = 18;

constexpr const char* kAppTitle = "Kelvaro " KELVARO_VERSION;
constexpr const char* kAppCaption = "Kelvaro";

// Where the main window's gadgets sit in its client area, below the toolbar: the editor canvas
// at the left, the frame strip right of it, the strip's scroll bar along the strip's right edge.
struct MainWindowGadgets {
    Rect editorCanvas;
    Rect strip;  // the strip's canvas and its scroll bar together
    Rect stripCanvas;
    Rect stripScrollBar;
};
MainWindowGadgets mainWindowGadgets();
// A point of the main window's client area as a point of the editor canvas.
Point canvasPointFromWindow(Point windowPoint);

MainWindowSpec mainWindowSpec();
std::vector<MenuSpec> menuSpecs();
std::vector<ShortcutSpec> shortcutSpecs();
// The buttons in menu order, each naming its icon, with the menu's separators between groups.
std::vector<ToolbarButtonSpec> toolbarSpecs();
StatusBarSpec statusBarSpec();

std::string infoText();

}  // namespace kelvaro
