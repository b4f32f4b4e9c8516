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

constexpr const char* kAppTitle = "Kelvaro " KELVARO_VERSION;
constexpr const char* kAppCaption = "Kelvaro";

MainWindowSpec mainWindowSpec();
std::vector<MenuSpec> menuSpecs();
std::vector<ShortcutSpec> shortcutSpecs();
// The buttons in menu order, each naming its icon, with the menu's separators between groups.
std::vector<ToolbarButtonSpec> toolbarSpecs();
StatusBarSpec statusBarSpec();

std::string infoText();

}  // namespace kelvaro
