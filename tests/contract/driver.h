#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/geometry.h"
#include "platform/ui_spec.h"
#include "raster/image.h"

// The user's part in the seam's contract. Each platform plays it once, in <platform>_driver.cpp,
// with whatever its desktop offers (synthetic input on the real controls, or the scripted
// desktop's queues); the tests then hold every platform to the same behaviour through the seam
// alone. Everything here runs on the main thread.
namespace kelvaro::contract {

enum class Button { Left, Right };
enum class Press { First, SecondOfDouble };

// The keys that end a box: Enter takes the default answer, the letters are the underlined ones
// of "Ja" and "Nein".
enum class BoxKey { Enter, Escape, YesLetter, NoLetter };

// What the user does on the next box or dialog once it shows: types `typed` (after an input
// box's preset, or as a file dialog's whole name, UTF-8), then presses `key`.
struct BoxInput {
    std::string typed;
    BoxKey key = BoxKey::Enter;
};

// Once per process, before the platform starts.
void prepareProcess();
// Around each test; windowsShown() after the test's windows are open, so that they take input.
void beginTest();
void windowsShown();
void endTest();

// Points are in the canvas's own coordinates and may lie outside it.
void pressButton(int canvas, Button button, Point at, Press press = Press::First);
void releaseButton(int canvas, Button button, Point at);
// In the desktop's wheel units: 120 is one notch, positive away from the user.
void turnWheel(int canvas, Point at, int angleDelta);
// The same with the pointer over a scroll bar, `at` in the bar's own coordinates.
void turnWheelOverScrollBar(int handle, Point at, int angleDelta);

// The user selects all of a text gadget's text and deletes it, or types after its last
// character, one key a character.
void clearField(int gadget);
void typeIntoField(int gadget, std::string_view text);

// The user moves a control by one of its own steps: a page of a scroll bar (a click beside its
// thumb), one step of a slider (an arrow key), a click on a toggle button.
void pageScrollBarDown(int handle);
// A scroll bar moved by one line (its arrow below the thumb), and sent to its end (the End key).
void stepScrollBarDown(int handle);
void scrollBarToEnd(int handle);
void stepSliderRight(int gadget);
void clickToggle(int gadget);

// The window's close box.
void requestClose(int window);

// The user clicks the main window's toolbar button of `command`.
void clickToolbarButton(int command);

// The user opens the main window's menus and chooses the item of `command`.
void chooseMenuItem(int command);
// The user clicks into a text gadget before its first character and presses `key` (an upper-case
// letter or Key::Delete) with exactly `modifiers` held.
void pressKeyInField(int gadget, int key, Modifiers modifiers);

// The user moves the pointer to a point of the canvas, without a button down.
void movePointer(int canvas, Point at);

// The user drags files (UTF-8 paths) from the file manager onto the main window and lets go at
// `at`, in its client coordinates. True when the window took the drop.
bool dropFiles(const std::vector<std::string>& paths, Point at);

void answerNextBox(const BoxInput& input);

// How the program is handed a file the user chose in a file dialog or dropped. A desktop hands
// over the user's own path. A browser tells a page nothing of where a file lies, and hands over
// only files that exist: the page gives the program a copy of the file's bytes under its name,
// in its own memory, and its save dialog names a file there that the browser then downloads.
enum class ChosenFiles { AtTheUsersPath, CopiedUnderTheirName };
ChosenFiles chosenFiles();

// Runs one of the user's actions above `delayMs` from now, while the program waits for events.
void actAfter(int delayMs, std::function<void()> action);

// What the canvas shows now, as large as the canvas.
Image shownPixels(int canvas);

}  // namespace kelvaro::contract
