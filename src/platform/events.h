#pragma once

#include <string>
#include <utility>

namespace kelvaro {

enum class EventType {
    None,          // the wait reached its deadline
    CloseRequest,  // window: the window stays open; the loop decides
    Command,       // command: menu, shortcut or toolbar
    Gadget,        // gadget, kind (+ wheelNotches / y)
    OpenFile,      // window, path: a project file dropped onto the window
};

enum class GadgetEventKind {
    // The user changed a gadget's value: moved a slider or a scroll bar, clicked a toggle, edited
    // a text. The loop reads the new value itself; nothing else would make it look.
    Changed,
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
    int gadget = -1;  // a gadget number, or a scroll bar's handle
    GadgetEventKind kind = GadgetEventKind::Changed;
    int wheelNotches = 0;  // delta / 120, truncated; positive away from the user
    int y = 0;             // pointer y in the gadget's own coordinates, for mouse kinds
    std::string path;      // OpenFile: the file's name as the system spells it
};

// Every platform builds its events through these, so that each kind carries the same fields
// whoever reports it.
[[nodiscard]] inline Event closeRequestEvent(int window) {
    Event event;
    event.type = EventType::CloseRequest;
    event.window = window;
    return event;
}

[[nodiscard]] inline Event commandEvent(int command) {
    Event event;
    event.type = EventType::Command;
    event.command = command;
    return event;
}

[[nodiscard]] inline Event gadgetEvent(int gadget, GadgetEventKind kind, int y = 0,
                                          int wheelNotches = 0) {
    Event event;
    event.type = EventType::Gadget;
    event.gadget = gadget;
    event.kind = kind;
    event.y = y;
    event.wheelNotches = wheelNotches;
    return event;
}

[[nodiscard]] inline Event changedEvent(int gadget) {
    return gadgetEvent(gadget, GadgetEventKind::Changed);
}

[[nodiscard]] inline Event openFileEvent(int window, std::string path) {
    Event event;
    event.type = EventType::OpenFile;
    event.window = window;
    event.path = std::move(path);
    return event;
}

}  // namespace kelvaro
