#include "app/ui_layout.h"

#include <array>
#include <span>

#include "frames/frame_strip.h"
#include "platform/ids.h"

namespace kelvaro {

namespace {

struct KeyBinding {
    int key = 0;  // 0: none
    Modifiers modifiers = Modifiers::None;
};

// One row per command: what the menu, the shortcuts and the toolbar show of it. The menu lists
// the rows in order; the toolbar has a button for each row with an icon.
struct CommandRow {
    int command;
    const char* label;               // menu text and toolbar tooltip
    std::array<KeyBinding, 2> keys;  // the first one is named in the menu
    const char* icon;                // toolbar icon's name, nullptr: no button
    bool groupStart;                 // a separator comes before it in menu and toolbar
};

constexpr CommandRow kFileCommands[] = {
    {kCmdNew, "Neu", {{{'N', Modifiers::Ctrl}}}, "new", false},
    {kCmdLoadProject, "Projekt laden", {{{'O', Modifiers::Ctrl}}}, "open", false},
    {kCmdSaveProject, "Projekt speichern", {{{'S', Modifiers::Ctrl}}}, "save", false},
    {kCmdNewFrame, "Neues Bild erstellen", {{{'N', Modifiers::Shift}}}, "new_frame", true},
    {kCmdCreateSeries, "Bilderserie erstellen", {{{'B', Modifiers::Shift}}}, "series", false},
    {kCmdRemoveFrame,
     "Bild entfernen",
     {{{'E', Modifiers::Shift}, {static_cast<int>(Key::Delete), Modifiers::None}}},
     "remove_frame",
     false},
    {kCmdPreview, "Vorschau", {{{'V', Modifiers::Ctrl}}}, "preview", true},
    {kCmdExportImages, "Bilder exportieren", {{{'E', Modifiers::Ctrl}}}, "export", true},
    {kCmdQuit, "Beenden", {}, nullptr, true},
};

constexpr CommandRow kHelpCommands[] = {
    {kCmdInfo, "Info", {}, nullptr, false},
};

// Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on operator+ with a char here.
std::string shortcutLabel(const KeyBinding& binding) {
    std::string label;
    if (binding.modifiers == Modifiers::Ctrl)
        label.append("Strg+");
    else if (binding.modifiers == Modifiers::Shift)
        label.append("Umschalt+");
    if (binding.key == static_cast<int>(Key::Delete))
        label.append("Entf");
    else
        label.push_back(static_cast<char>(binding.key));
    return label;
}

std::vector<MenuItemSpec> menuItems(std::span<const CommandRow> rows) {
    std::vector<MenuItemSpec> items;
    for (const CommandRow& row : rows) {
        if (row.groupStart && !items.empty())
            items.push_back({MenuItemSpec::Kind::Separator, -1, {}});
        std::string text = row.label;
        if (row.keys[0].key != 0)
            text.append("\t").append(shortcutLabel(row.keys[0]));
        items.push_back({MenuItemSpec::Kind::Item, row.command, std::move(text)});
    }
    return items;
}

}  // namespace

MainWindowGadgets mainWindowGadgets() {
    constexpr Rect kStrip{405, kCanvasTop, 110, kCanvasSize};
    return {{0, kCanvasTop, kCanvasSize, kCanvasSize},
            kStrip,
            stripCanvasRect(kStrip),
            stripScrollBarRect(kStrip)};
}

Point canvasPointFromWindow(Point windowPoint) {
    return {windowPoint.x, windowPoint.y - kCanvasTop};
}

// The toolbar has the room above the canvases.
MainWindowSpec mainWindowSpec() {
    return {kAppTitle,      kMainClientWidth, kMainClientHeight,
            kMenuBarHeight, kCanvasTop,       kCanvasBottom};
}

std::vector<MenuSpec> menuSpecs() {
    return {{"Datei", menuItems(kFileCommands)}, {"?", menuItems(kHelpCommands)}};
}

std::vector<ShortcutSpec> shortcutSpecs() {
    std::vector<ShortcutSpec> shortcuts;
    for (const CommandRow& row : kFileCommands) {
        for (const KeyBinding& binding : row.keys) {
            if (binding.key != 0)
                shortcuts.push_back({binding.key, binding.modifiers, row.command});
        }
    }
    return shortcuts;
}

std::vector<ToolbarButtonSpec> toolbarSpecs() {
    std::vector<ToolbarButtonSpec> buttons;
    for (const CommandRow& row : kFileCommands) {
        if (row.icon == nullptr)
            continue;
        if (row.groupStart && !buttons.empty())
            buttons.push_back({true, -1, {}, {}});
        buttons.push_back({false, row.command, row.icon, row.label});
    }
    return buttons;
}

StatusBarSpec statusBarSpec() {
    StatusBarSpec spec;
    spec.minimumHeight = kMinStatusBarHeight;
    spec.fieldWidths = {170, 120};
    spec.onionLabel = "Anzahl alte Frames:";
    spec.comboRect = {115, 2, 50, 20};
    spec.comboMaxLength = 3;
    for (int i = 0; i <= 10; ++i)
        spec.comboEntries.push_back(std::to_string(i));
    spec.comboSelected = 5;
    return spec;
}

std::string infoText() {
    return "Kelvaro " KELVARO_VERSION
           "\r\n"
           "\u00A9 2026 Die Kelvaro-Entwickler. Kelvaro ist freie Software unter der "
           "MIT-Lizenz.\r\n\r\n"
           "Die Symbole der Werkzeugleiste wurden eigens f\u00FCr Kelvaro gezeichnet.";
}

}  // namespace kelvaro
