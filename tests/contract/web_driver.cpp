#include <emscripten.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "tests/contract/driver.h"

// The user's part on the web desktop: DOM events on the page's own elements, dispatched by the
// driver's half in the page (web_driver.js). Everything runs on the page's one thread. The
// driver waits (through Asyncify, as the loop does) only where the browser itself takes a turn
// before it reports: a scroll bar's move, a drop, a pause between separate clicks.

// clang-format off
EM_JS(int, kvdPauseBeforeFirstPress, (int canvas, int button, int x, int y), {
    return kelvaroDriver.pauseBeforeFirstPress(canvas, button, x, y);
});
EM_ASYNC_JS(void, kvdSleep, (int ms), { await new Promise((resolve) => setTimeout(resolve, ms)); });
EM_JS(int, kvdPress, (int canvas, int button, int x, int y, int second), {
    return kelvaroDriver.press(canvas, button, x, y, second !== 0) ? 1 : 0;
});
EM_JS(int, kvdRelease, (int canvas, int button, int x, int y), {
    return kelvaroDriver.release(canvas, button, x, y) ? 1 : 0;
});
EM_JS(int, kvdTurnWheel, (int canvas, int x, int y, int angleDelta), {
    return kelvaroDriver.turnWheel(canvas, x, y, angleDelta) ? 1 : 0;
});
EM_JS(int, kvdTurnWheelOverScrollBar, (int handle, int x, int y, int angleDelta), {
    return kelvaroDriver.turnWheelOverScrollBar(handle, x, y, angleDelta) ? 1 : 0;
});
EM_JS(int, kvdClearField, (int gadget), { return kelvaroDriver.clearField(gadget) ? 1 : 0; });
EM_JS(int, kvdTypeIntoField, (int gadget, const char* text), {
    return kelvaroDriver.typeIntoField(gadget, UTF8ToString(text)) ? 1 : 0;
});
EM_JS(int, kvdPressKeyInField, (int gadget, int key, int ctrl, int shift), {
    return kelvaroDriver.pressKeyInField(gadget, key, ctrl !== 0, shift !== 0) ? 1 : 0;
});
EM_ASYNC_JS(int, kvdScroll, (int handle, int kind), { return (await kelvaroDriver.scroll(handle, kind)) ? 1 : 0; });
EM_JS(int, kvdStepSliderRight, (int gadget), { return kelvaroDriver.stepSliderRight(gadget) ? 1 : 0; });
EM_JS(int, kvdClickToggle, (int gadget), { return kelvaroDriver.clickToggle(gadget) ? 1 : 0; });
EM_JS(int, kvdRequestClose, (int window), { return kelvaroDriver.requestClose(window) ? 1 : 0; });
EM_JS(int, kvdClickToolbarButton, (int command), { return kelvaroDriver.clickToolbarButton(command) ? 1 : 0; });
EM_JS(int, kvdChooseMenuItem, (int command), { return kelvaroDriver.chooseMenuItem(command) ? 1 : 0; });
EM_JS(int, kvdMovePointer, (int canvas, int x, int y), { return kelvaroDriver.movePointer(canvas, x, y) ? 1 : 0; });
// 1 taken, 0 refused, -1 no drag possible (a path that names nothing), with the reason logged.
EM_ASYNC_JS(int, kvdDrop, (const char* const* paths, int count, int x, int y), {
    const list = [];
    for (let i = 0; i < count; ++i) list.push(UTF8ToString(HEAP32[(paths >> 2) + i]));
    try {
        return (await kelvaroDriver.drop(list, x, y)) ? 1 : 0;
    } catch (error) {
        err('web driver: ' + error.message);
        return -1;
    }
});
EM_JS(void, kvdAnswerNextBox, (const char* typed, int key), {
    kelvaroDriver.answerNextBox(UTF8ToString(typed), key);
});
EM_JS(void, kvdLater, (int delayMs, int id), { kelvaroDriver.later(delayMs, id); });
EM_JS(void, kvdEndTest, (), { kelvaroDriver.endTest(); });
// RGBA bytes of what the canvas shows, in memory the caller frees; null where no canvas is.
EM_JS(std::uint8_t*, kvdShownPixels, (int canvas, int* size), {
    const shown = kelvaroPage.shownPixels(canvas);
    if (!shown) return 0;
    const bytes = _malloc(shown.data.length);
    HEAPU8.set(shown.data, bytes);
    HEAP32[size >> 2] = shown.width;
    HEAP32[(size >> 2) + 1] = shown.height;
    return bytes;
});
// clang-format on

namespace kelvaro::contract {

namespace {

// The actions actAfter holds until their timers fire; cleared at the end of each test.
struct TimedActions {
    std::map<int, std::function<void()>> pending;
    int next = 0;
    // A timer runs its action while the program waits, its stack unwound: the action must not
    // wait in turn.
    bool running = false;
};

TimedActions& timed() {
    static TimedActions instance;
    return instance;
}

int jsButton(Button button) {
    return button == Button::Left ? 0 : 2;
}

// Where the driver would have to wait for the browser; impossible while a timer's action runs.
bool mayWait(const char* what) {
    if (timed().running) {
        ADD_FAILURE() << what << " waits for the browser and cannot run from actAfter";
        return false;
    }
    return true;
}

void expectFound(int found, const char* what, int id) {
    EXPECT_NE(found, 0) << "no " << what << " " << id << " on the page";
}

}  // namespace

void prepareProcess() {}

void beginTest() {}

void windowsShown() {}

void endTest() {
    timed().pending.clear();
    kvdEndTest();
}

void pressButton(int canvas, Button button, Point at, Press press) {
    if (press == Press::First) {
        const int pause = kvdPauseBeforeFirstPress(canvas, jsButton(button), at.x, at.y);
        if (pause > 0 && mayWait("a press so soon after another")) {
            kvdSleep(pause);
        }
    }
    expectFound(
        kvdPress(canvas, jsButton(button), at.x, at.y, press == Press::SecondOfDouble ? 1 : 0),
        "canvas", canvas);
}

void releaseButton(int canvas, Button button, Point at) {
    expectFound(kvdRelease(canvas, jsButton(button), at.x, at.y), "canvas", canvas);
}

void turnWheel(int canvas, Point at, int angleDelta) {
    expectFound(kvdTurnWheel(canvas, at.x, at.y, angleDelta), "canvas", canvas);
}

void turnWheelOverScrollBar(int handle, Point at, int angleDelta) {
    expectFound(kvdTurnWheelOverScrollBar(handle, at.x, at.y, angleDelta), "scroll bar", handle);
}

void clearField(int gadget) {
    expectFound(kvdClearField(gadget), "field", gadget);
}

void typeIntoField(int gadget, std::string_view text) {
    expectFound(kvdTypeIntoField(gadget, std::string(text).c_str()), "field", gadget);
}

namespace {

enum ScrollStep { kPage = 0, kLine = 1, kEnd = 2 };

void scrollBy(int handle, ScrollStep step) {
    if (mayWait("a scroll bar's move")) {
        expectFound(kvdScroll(handle, step), "scroll bar", handle);
    }
}

}  // namespace

void pageScrollBarDown(int handle) {
    scrollBy(handle, kPage);
}

void stepScrollBarDown(int handle) {
    scrollBy(handle, kLine);
}

void scrollBarToEnd(int handle) {
    scrollBy(handle, kEnd);
}

void stepSliderRight(int gadget) {
    expectFound(kvdStepSliderRight(gadget), "slider", gadget);
}

void clickToggle(int gadget) {
    expectFound(kvdClickToggle(gadget), "toggle button", gadget);
}

void requestClose(int window) {
    expectFound(kvdRequestClose(window), "close box of window", window);
}

void clickToolbarButton(int command) {
    expectFound(kvdClickToolbarButton(command), "toolbar button for command", command);
}

void chooseMenuItem(int command) {
    expectFound(kvdChooseMenuItem(command), "menu item for command", command);
}

void pressKeyInField(int gadget, int key, Modifiers modifiers) {
    const auto held = static_cast<unsigned>(modifiers);
    expectFound(kvdPressKeyInField(gadget, key,
                                   (held & static_cast<unsigned>(Modifiers::Ctrl)) != 0 ? 1 : 0,
                                   (held & static_cast<unsigned>(Modifiers::Shift)) != 0 ? 1 : 0),
                "field", gadget);
}

void movePointer(int canvas, Point at) {
    expectFound(kvdMovePointer(canvas, at.x, at.y), "canvas", canvas);
}

bool dropFiles(const std::vector<std::string>& paths, Point at) {
    if (!mayWait("a drop")) {
        return false;
    }
    std::vector<const char*> list;
    for (const std::string& path : paths) {
        list.push_back(path.c_str());
    }
    const int taken = kvdDrop(list.data(), static_cast<int>(list.size()), at.x, at.y);
    EXPECT_GE(taken, 0) << "the drag could not be made";
    return taken == 1;
}

void answerNextBox(const BoxInput& input) {
    kvdAnswerNextBox(input.typed.c_str(), static_cast<int>(input.key));
}

ChosenFiles chosenFiles() {
    return ChosenFiles::CopiedUnderTheirName;
}

void actAfter(int delayMs, std::function<void()> action) {
    const int id = timed().next++;
    timed().pending.emplace(id, std::move(action));
    kvdLater(delayMs, id);
}

Image shownPixels(int canvas) {
    int size[2] = {0, 0};
    std::uint8_t* rgba = kvdShownPixels(canvas, size);
    if (rgba == nullptr) {
        ADD_FAILURE() << "no canvas " << canvas << " on the page";
        return {};
    }
    Image shown(size[0], size[1]);
    const std::uint8_t* pixel = rgba;
    for (int y = 0; y < size[1]; ++y) {
        for (int x = 0; x < size[0]; ++x, pixel += 4) {
            shown.setPixel(x, y, rgb(pixel[0], pixel[1], pixel[2]));
        }
    }
    std::free(rgba);
    return shown;
}

}  // namespace kelvaro::contract

// The timer of actAfter, from the page.
extern "C" EMSCRIPTEN_KEEPALIVE void kelvaro_web_driver_act(int id) {
    using kelvaro::contract::timed;
    const auto found = timed().pending.find(id);
    if (found == timed().pending.end()) {
        return;
    }
    std::function<void()> action = std::move(found->second);
    timed().pending.erase(found);
    timed().running = true;
    action();
    timed().running = false;
}

// A box the user's key did not end; the driver then presses Escape so that the test fails on
// its result instead of hanging.
extern "C" EMSCRIPTEN_KEEPALIVE void kelvaro_web_driver_box_ignored() {
    ADD_FAILURE() << "the box ignored the user's key, or the chooser was asked for a file that "
                     "does not exist";
}
