#pragma once

namespace kelvaro {

enum class EventType {
    None,          // the wait reached its deadline
    CloseRequest,  // window: the window stays open; the loop decides
    Command,       // command: menu, shortcut or toolbar
    Gadget,        // gadget, kind (+ wheelNotches / y)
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
};

// Every platform builds its events through these, so that each kind carries the same fields
// whoever reports it.
[[nodiscard]] constexpr Event closeRequestEvent(int window) {
    Event event;
    event.type = EventType::CloseRequest;
    event.window = window;
    return event;
}

[[nodiscard]] constexpr Event commandEvent(int command) {
    Event event;
    event.type = EventType::Command;
    event.command = command;
    return event;
}

[[nodiscard]] constexpr Event gadgetEvent(int gadget, GadgetEventKind kind, int y = 0,
                                          int wheelNotches = 0) {
    Event event;
    event.type = EventType::Gadget;
    event.gadget = gadget;
    event.kind = kind;
    event.y = y;
    event.wheelNotches = wheelNotches;
    return event;
}

[[nodiscard]] constexpr Event changedEvent(int gadget) {
    return gadgetEvent(gadget, GadgetEventKind::Changed);
}

}  // namespace kelvaro
