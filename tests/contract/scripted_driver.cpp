/*
 * Plays the user against one shared scripted desktop, with no real controls and no waiting. Most
 * actions look up a gadget, bar or canvas in that desktop's state, change the state where the
 * user's act would, and queue the resulting event or command for the program to read later. An act
 * that finds no target or changes nothing mostly queues nothing. Answers to modal boxes and
 * delayed actions are stored instead and run when the desktop reaches them, so they must be armed
 * before the call that blocks or waits.
 */
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "app/ui_layout.h"
#include "platform/desktop/project_drop.h"
#include "platform/ids.h"
#include "support/scripted_platform.h"
#include "tests/contract/driver.h"

// The user's part on the scripted desktop: each action queues what a real desktop reports for
// it, so that the scripted desktop the other tests run on is held to the real ones' contract.
namespace kelvaro::contract {

namespace {

GadgetEventKind pressKind(Button button, Press press) {
    if (button == Button::Left) {
        return press == Press::First ? GadgetEventKind::LeftClick
                                     : GadgetEventKind::LeftDoubleClick;
    }
    return press == Press::First ? GadgetEventKind::RightClick : GadgetEventKind::RightDoubleClick;
}

// Escape leaves the switch and shares the final return, so a key that is neither yes nor no
// cancels.
Answer questionAnswer(BoxKey key) {
    switch (key) {
        case BoxKey::Enter:
        case BoxKey::YesLetter:
            return Answer::Yes;
        case BoxKey::NoLetter:
            return Answer::No;
        case BoxKey::Escape:
            break;
    }
    return Answer::Cancel;
}

}  // namespace

void prepareProcess() {}

void beginTest() {
    scripted::reset();
}

void windowsShown() {}

void endTest() {}

void pressButton(int canvas, Button button, Point at, Press press) {
    if (button == Button::Left && press == Press::First) {
        scripted::pushLeftPress(canvas, at.y);
        return;
    }
    // A press reports two kinds, the button going down and then the click, and callers read them
    // in that order. A right press at {8, 9} queues RightButtonDown and then RightClick, both with
    // y 9.
    scripted::pushGadget(
        canvas,
        button == Button::Left ? GadgetEventKind::LeftButtonDown : GadgetEventKind::RightButtonDown,
        at.y);
    scripted::pushGadget(canvas, pressKind(button, press), at.y);
}

void releaseButton(int canvas, Button button, Point at) {
    scripted::pushGadget(
        canvas,
        button == Button::Left ? GadgetEventKind::LeftButtonUp : GadgetEventKind::RightButtonUp,
        at.y);
}

void turnWheel(int canvas, Point at, int angleDelta) {
    // The event carries whole notches of 120 units: 120 gives 1 and -240 gives -2. The division
    // drops any remainder.
    scripted::pushGadget(canvas, GadgetEventKind::Wheel, at.y, angleDelta / 120);
}

void turnWheelOverScrollBar(int handle, Point at, int angleDelta) {
    scripted::Desktop& d = scripted::desktop();
    const auto bar = d.scrollBars.find(handle);
    if (bar == d.scrollBars.end()) {
        return;
    }
    const auto canvas = d.canvases.find(bar->second.canvas);
    if (canvas == d.canvases.end()) {
        return;
    }
    // The point is relative to the bar, while a wheel event carries a y relative to the canvas.
    // With the bar at y 40, the canvas at y 30 and the pointer 5 down the bar, the canvas sees y
    // 15.
    turnWheel(bar->second.canvas, {at.x, bar->second.rect.y + at.y - canvas->second.y}, angleDelta);
}

// Only a field that exists takes keys.
std::string* fieldText(int gadget) {
    auto found = scripted::desktop().gadgetTexts.find(gadget);
    return found == scripted::desktop().gadgetTexts.end() ? nullptr : &found->second;
}

void clearField(int gadget) {
    if (const std::string* text = fieldText(gadget); text != nullptr && !text->empty()) {
        scripted::typeText(gadget, "");
    }
}

void typeIntoField(int gadget, std::string_view text) {
    scripted::Desktop& d = scripted::desktop();
    if (fieldText(gadget) == nullptr) {
        return;
    }
    for (const char c : text) {
        // The field is read afresh for each character because typeText takes the whole new text:
        // typing "12" into an empty field passes "1" and then "12". Characters beyond the combo's
        // limit are dropped one by one.
        std::string typed = *fieldText(gadget);
        if (gadget == kOnionCombo && static_cast<int>(typed.size()) >= d.statusBar.comboMaxLength) {
            continue;
        }
        typed += c;
        scripted::typeText(gadget, typed);
    }
}

namespace {

// The bar stays between its first position and the one whose page ends at its maximum, and
// reports only a move that happened.
void moveScrollBar(int handle, int by, bool toEnd) {
    scripted::Desktop& d = scripted::desktop();
    auto found = d.scrollBars.find(handle);
    if (found == d.scrollBars.end()) {
        return;
    }
    scripted::ScrollBar& bar = found->second;
    // With a maximum of 100 and a page of 30 the last position is 70. A page longer than the
    // maximum gives 0, which also keeps the clamp's upper bound from falling below its lower one.
    const int last = std::max(0, bar.maximum - bar.pageLength);
    const int position = toEnd ? last : std::clamp(bar.position + by, 0, last);
    if (position != bar.position) {
        bar.position = position;
        scripted::desktop().events.push_back(changedEvent(handle));
    }
}

}  // namespace

void pageScrollBarDown(int handle) {
    const auto found = scripted::desktop().scrollBars.find(handle);
    // An unknown handle gets a step of 0 here, and moveScrollBar then returns without an event.
    moveScrollBar(handle,
                  found == scripted::desktop().scrollBars.end() ? 0 : found->second.pageLength,
                  false);
}

void stepScrollBarDown(int handle) {
    moveScrollBar(handle, 1, false);
}

void scrollBarToEnd(int handle) {
    moveScrollBar(handle, 0, true);
}

void stepSliderRight(int gadget) {
    scripted::Desktop& d = scripted::desktop();
    // At its maximum the slider stays put and reports nothing. The position belongs to the desktop
    // as a whole; the gadget only names the event's source.
    if (d.sliderPosition < d.sliderMaximum) {
        d.sliderPosition += 1;
        scripted::pushGadget(gadget, GadgetEventKind::Changed);
    }
}

void clickToggle(int gadget) {
    scripted::desktop().toggleDown = !scripted::desktop().toggleDown;
    scripted::pushGadget(gadget, GadgetEventKind::Changed);
}

void requestClose(int window) {
    scripted::pushClose(window);
}

void clickToolbarButton(int command) {
    for (const ToolbarButtonSpec& button : scripted::desktop().toolbar) {
        if (!button.separator && button.command == command) {
            scripted::pushCommand(command);
            return;
        }
    }
}

void chooseMenuItem(int command) {
    for (const MenuSpec& menu : scripted::desktop().menus) {
        for (const MenuItemSpec& item : menu.items) {
            if (item.kind == MenuItemSpec::Kind::Item && item.command == command) {
                scripted::pushCommand(command);
                return;
            }
        }
    }
}

// The keys of the preview window are its own; the main window's shortcuts come before its
// fields, and a letter without Ctrl is typed where the caret stands.
void pressKeyInField(int gadget, int key, Modifiers modifiers) {
    scripted::Desktop& d = scripted::desktop();
    std::string* text = fieldText(gadget);
    if (text == nullptr) {
        return;
    }
    if (gadget != kFpsField) {
        for (const ShortcutSpec& shortcut : d.shortcuts) {
            // The modifiers must match exactly, so Ctrl+Shift with a key does not trigger a
            // shortcut set for Ctrl alone.
            if (shortcut.key == key && shortcut.modifiers == modifiers) {
                scripted::pushCommand(shortcut.command);
                return;
            }
        }
    }
    if (key == static_cast<int>(Key::Delete)) {
        if (modifiers == Modifiers::None && !text->empty()) {
            // The caret stands before the first character, so Delete turns "120" into "20".
            scripted::typeText(gadget, text->substr(1));
        }
        return;
    }
    // A Ctrl combination that matched no shortcut types nothing.
    if ((static_cast<unsigned>(modifiers) & static_cast<unsigned>(Modifiers::Ctrl)) != 0) {
        return;
    }
    const char typed = modifiers == Modifiers::Shift
                           ? static_cast<char>(key)
                           : static_cast<char>(std::tolower(static_cast<unsigned char>(key)));
    // The character goes in front, where the caret is: 5 pressed in "12" gives "512".
    scripted::typeText(gadget, typed + *text);
}

void movePointer(int canvas, Point at) {
    scripted::Desktop& d = scripted::desktop();
    const auto found = d.canvases.find(canvas);
    if (found == d.canvases.end()) {
        return;
    }
    const Point client{found->second.x + at.x, found->second.y + at.y};
    // The client height here excludes the menu bar. A pointer outside the area is stored as {-1,
    // -1}, not at its real position.
    const bool inside = client.x >= 0 && client.x < kMainClientWidth && client.y >= 0 &&
                        client.y < kMainClientHeight - kMenuBarHeight;
    d.pointer = inside ? client : Point{-1, -1};
}

bool dropFiles(const std::vector<std::string>& paths, Point) {
    std::vector<platform::desktop::DroppedFile> files;
    for (const std::string& path : paths) {
        files.push_back({path, [&path](std::size_t count) {
                             // Going through u8string makes the path's bytes count as UTF-8
                             // whatever the system's narrow encoding is.
                             const std::filesystem::path file(
                                 std::u8string(path.begin(), path.end()));
                             std::error_code error;
                             // A folder or a missing file yields empty content; the error_code
                             // overload keeps a failed lookup from throwing.
                             if (!std::filesystem::is_regular_file(file, error)) {
                                 return std::string();
                             }
                             std::string first(count, '\0');
                             std::ifstream in(file, std::ios::binary);
                             in.read(first.data(), static_cast<std::streamsize>(count));
                             // A file shorter than count is cut to what was read, so no padding
                             // zeros reach the check.
                             first.resize(static_cast<std::size_t>(in.gcount()));
                             return first;
                         }});
    }
    if (!platform::desktop::isProjectDrop(files)) {
        return false;
    }
    scripted::desktop().events.push_back(openFileEvent(kMainWindow, paths.front()));
    return true;
}

ChosenFiles chosenFiles() {
    return ChosenFiles::AtTheUsersPath;
}

void answerNextBox(const BoxInput& input) {
    // The input is captured by value because the box opens after this call has returned. The
    // answer is chosen only then, when the kind of box and its preset are known.
    scripted::desktop().onNextModal = [input](scripted::Modal kind, std::string_view preset) {
        scripted::Desktop& d = scripted::desktop();
        const bool confirmed = input.key != BoxKey::Escape;
        switch (kind) {
            case scripted::Modal::Question:
                d.questionAnswers.push_back(questionAnswer(input.key));
                break;
            case scripted::Modal::Input:
                // Typed text follows the preset: "Pic" and "2" give "Pic2". The file boxes below
                // take the typed path alone.
                d.inputAnswers.push_back(confirmed ? std::string(preset) + input.typed : "");
                break;
            case scripted::Modal::SaveFile:
                d.saveAnswers.push_back(confirmed ? input.typed : "");
                break;
            case scripted::Modal::OpenFile:
                d.openAnswers.push_back(confirmed ? input.typed : "");
                break;
            case scripted::Modal::Info:
            case scripted::Modal::Error:
                break;
        }
    };
}

void actAfter(int delayMs, std::function<void()> action) {
    scripted::Desktop& d = scripted::desktop();
    const std::int64_t at = d.clock + delayMs;
    // Inserting before the first strictly later action keeps the list ordered by time, and actions
    // due at the same moment keep the order in which they were armed.
    const auto later = std::find_if(d.timedActions.begin(), d.timedActions.end(),
                                    [at](const scripted::TimedAction& t) { return t.at > at; });
    d.timedActions.insert(later, {at, std::move(action)});
}

// The canvas is white where no picture reaches.
Image shownPixels(int canvas) {
    const auto found = scripted::desktop().canvases.find(canvas);
    if (found == scripted::desktop().canvases.end()) {
        return scripted::presentedImage(canvas);
    }
    Image shown(found->second.width, found->second.height, rgb(255, 255, 255));
    const Image presented = scripted::presentedImage(canvas);
    // Only the overlap is copied: a 20x20 picture on a larger canvas leaves the rest white, and a
    // larger picture is cropped to the canvas.
    for (int y = 0; y < std::min(shown.height(), presented.height()); ++y) {
        for (int x = 0; x < std::min(shown.width(), presented.width()); ++x) {
            shown.setPixel(x, y, presented.pixel(x, y));
        }
    }
    return shown;
}

}  // namespace kelvaro::contract
