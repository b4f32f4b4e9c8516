#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/geometry.h"

// Plain descriptions of the desktop furniture. The logic owns every text and number; the
// platform only builds what it is given. Texts are UTF-8.
namespace kelvaro {

struct MenuItemSpec {
    enum class Kind { Item, Separator };
    Kind kind = Kind::Item;
    int command = -1;
    std::string text;  // "label\tshortcut label": the part after the tab is shown at the right
};

struct MenuSpec {
    std::string title;
    std::vector<MenuItemSpec> items;
};

enum class Modifiers : unsigned { None = 0, Shift = 1, Ctrl = 2 };

// Keys the system binds. Letters are their upper-case ASCII code.
enum class Key : int { Delete = 0x7F };

struct ShortcutSpec {
    int key = 0;  // 'N', 'O', ... or static_cast<int>(Key::Delete)
    Modifiers modifiers = Modifiers::None;
    int command = -1;
};

struct ToolbarButtonSpec {
    bool separator = false;
    int command = -1;
    std::string icon;  // name of a toolbar icon the platform carries ("new", "open", ...)
    std::string tooltip;
};

struct StatusBarSpec {
    int minimumHeight = 0;         // however little room the window leaves below the canvases
    std::vector<int> fieldWidths;  // pixels of each field
    std::string onionLabel;        // fixed text of field 0
    Rect comboRect;                // OnionCombo inside the bar
    int comboMaxLength = 0;
    std::vector<std::string> comboEntries;
    int comboSelected = 0;
};

struct MainWindowSpec {
    std::string title;
    int clientWidth = 0;  // requested client area; the menu bar takes its height out of it
    int clientHeight = 0;
    int menuBarHeight = 0;  // for a menu bar the platform lays out inside the window itself
    int toolbarHeight = 0;  // at most, at the top of the client area: the canvases begin below it
    int canvasBottom = 0;   // lower edge of the canvases; the status bar takes the room below
};

struct PreviewWindowSpec {
    std::string title;
    int clientWidth = 0;
    int clientHeight = 0;
    Rect canvas;
    Rect slider;
    int sliderMin = 0;
    int sliderMax = 0;
    Rect playButton;
    std::string playCaption;
    Rect fpsLabel;
    std::string fpsLabelText;
    Rect fpsField;
    std::string fpsText;
};

enum class Answer { Yes, No, Cancel };

struct FileFilter {
    std::string label;    // empty: no filter
    std::string pattern;  // "*.kvr"
};

}  // namespace kelvaro
