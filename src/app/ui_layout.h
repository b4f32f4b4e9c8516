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
constexpr int kAngleField = 1;  // status bar field that shows the dragged angle

constexpr const char* kAppTitle = "Kelvaro " KELVARO_VERSION;
constexpr const char* kAppCaption = "Kelvaro";

MainWindowSpec mainWindowSpec();
std::vector<MenuSpec> menuSpecs();
std::vector<ShortcutSpec> shortcutSpecs();
// Button k shows toolbar icon k.
std::vector<ToolbarButtonSpec> toolbarSpecs();
StatusBarSpec statusBarSpec();

std::string infoText();

}  // namespace kelvaro
