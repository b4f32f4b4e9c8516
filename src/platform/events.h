#pragma once

#include <string>

namespace kelvaro {

enum class EventType {
    None,          // the wait timed out
    CloseRequest,  // window: the window stays open; the loop decides
    Command,       // command: menu, shortcut or toolbar
    Gadget,        // gadget, kind (+ wheelNotches / y)
    OpenFile,      // window, path: a project file dropped onto the window
};

enum class GadgetEventKind {
    Changed,  // slider moved by the user, toggle clicked, anything else a gadget reports
    LeftButtonDown,
    LeftClick,
    LeftDoubleClick,
    LeftButtonUp,
    RightButtonDown,
    RightClick,
    RightDoubleClick,
    RightButtonUp,
    Wheel,
};

struct Event {
    EventType type = EventType::None;
    int window = -1;
    int command = -1;
    int gadget = -1;
    GadgetEventKind kind = GadgetEventKind::Changed;
    int wheelNotches = 0;  // delta / 120, truncated; positive away from the user
    int y = 0;             // pointer y in the gadget's own coordinates, for mouse kinds
    std::string path;      // OpenFile: the file's name as the system spells it
};

}  // namespace kelvaro
