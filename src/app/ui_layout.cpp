#include "app/ui_layout.h"

#include "platform/ids.h"
#include "resources/icons.h"

namespace kelvaro {

namespace {

MenuItemSpec item(int command, const char* text) {
    return {MenuItemSpec::Kind::Item, command, text};
}
MenuItemSpec separator() {
    return {MenuItemSpec::Kind::Separator, -1, {}};
}

ToolbarButtonSpec button(int command, int icon, const char* tooltip) {
    return {false, command, icon, tooltip};
}
ToolbarButtonSpec toolbarSeparator() {
    return {true, -1, -1, {}};
}

}  // namespace

MainWindowSpec mainWindowSpec() {
    return {kAppTitle, kMainClientWidth, kMainClientHeight, resources::applicationIcon()};
}

std::vector<MenuSpec> menuSpecs() {
    return {
        {"Datei",
         {item(kCmdNew, "Neu\tStrg+N"), item(kCmdLoadProject, "Projekt laden\tStrg+O"),
          item(kCmdSaveProject, "Projekt speichern\tStrg+S"), separator(),
          item(kCmdNewFrame, "Neues Bild erstellen\tUmschalt+N"),
          item(kCmdCreateSeries, "Bilderserie erstellen\tUmschalt+B"),
          item(kCmdRemoveFrame, "Bild entfernen\tUmschalt+E"), separator(),
          item(kCmdPreview, "Vorschau\tStrg+V"), separator(),
          item(kCmdExportImages, "Bilder exportieren\tStrg+E"), separator(),
          item(kCmdQuit, "Beenden")}},
        {"?", {item(kCmdInfo, "Info")}},
    };
}

std::vector<ShortcutSpec> shortcutSpecs() {
    return {
        {'N', Modifiers::Ctrl, kCmdNew},
        {'O', Modifiers::Ctrl, kCmdLoadProject},
        {'S', Modifiers::Ctrl, kCmdSaveProject},
        {'N', Modifiers::Shift, kCmdNewFrame},
        {'B', Modifiers::Shift, kCmdCreateSeries},
        {'E', Modifiers::Shift, kCmdRemoveFrame},
        {static_cast<int>(Key::Delete), Modifiers::None, kCmdRemoveFrame},
        {'V', Modifiers::Ctrl, kCmdPreview},
        {'E', Modifiers::Ctrl, kCmdExportImages},
    };
}

std::vector<ToolbarButtonSpec> toolbarSpecs() {
    return {
        button(kCmdNew, 0, "Neu"),
        button(kCmdLoadProject, 1, "Projekt laden"),
        button(kCmdSaveProject, 2, "Projekt speichern"),
        toolbarSeparator(),
        button(kCmdNewFrame, 3, "Neues Bild erstellen"),
        button(kCmdCreateSeries, 4, "Bilderserie erstellen"),
        button(kCmdRemoveFrame, 5, "Bild entfernen"),
        toolbarSeparator(),
        button(kCmdPreview, 6, "Vorschau"),
        toolbarSeparator(),
        button(kCmdExportImages, 7, "Bilder exportieren"),
    };
}

StatusBarSpec statusBarSpec() {
    StatusBarSpec spec;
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
    return "Kelvaro " KELVARO_VERSION "\r\n"
           "\u00A9 2026 Die Kelvaro-Entwickler. Alle Rechte vorbehalten.\r\n\r\n"
           "Die Symbole der Werkzeugleiste wurden eigens f\u00FCr Kelvaro gezeichnet.";
}

}  // namespace kelvaro
