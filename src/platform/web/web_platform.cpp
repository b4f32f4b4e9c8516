// The desktop seam in a web page. Every window, control and box is an element of the page, made
// and answered by page.js; this half turns the seam's calls into calls of that script and its
// reports back into events. The loop's waits and the boxes give the page's thread back to the
// browser while they last (Asyncify unwinds the program's stack and rewinds it when the promise
// is settled), so a page at rest runs nothing.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/desktop/clock.h"
#include "platform/desktop/project_drop.h"
#include "platform/desktop/scroll_range.h"
#include "platform/platform.h"

// --- The page's half, as the program sees it ----------------------------------------------------
// clang-format off
EM_ASYNC_JS(void, kvWait, (double timeout), { await kelvaroPage.wait(timeout); });
// Takes one waiting event without blocking; 0 means the queue was empty and neither output was
// written. The seven numbers land in a fixed order (type, window, command, gadget, kind, wheel, y)
// which waitEvent reads back by index, so both sides must change together. HEAP32 counts in ints,
// hence the shift of the byte address by two: address 4096 is slot 1024. A path is allocated on
// the program's heap and belongs to the caller.
EM_JS(int, kvTakeEvent, (int* fields, char** path), {
    const event = kelvaroPage.takeEvent();
    if (!event) return 0;
    const values = [event.type, event.window, event.command, event.gadget, event.kind, event.wheel, event.y];
    for (let i = 0; i < values.length; ++i) HEAP32[(fields >> 2) + i] = values[i];
    HEAP32[path >> 2] = event.path ? allocateUTF8(event.path) : 0;
    return 1;
});
EM_JS(int, kvInitialise, (), { return kelvaroPage.initialise() ? 1 : 0; });
EM_JS(void, kvShutdown, (), { kelvaroPage.shutdown(); });
EM_JS(void, kvSetUnsavedWork, (int unsaved), { kelvaroPage.setUnsavedWork(unsaved !== 0); });
// Writes x, then y, into two adjacent ints, so the caller must hand over room for both.
EM_JS(void, kvPointer, (int* point), {
    const at = kelvaroPage.pointerOverMainWindow();
    HEAP32[point >> 2] = at[0];
    HEAP32[(point >> 2) + 1] = at[1];
});
EM_JS(int, kvOpenMainWindow, (const char* title, int width, int height, int menuBar, int toolbar, int canvasBottom), {
    return kelvaroPage.openMainWindow(UTF8ToString(title), width, height, menuBar, toolbar, canvasBottom) ? 1 : 0;
});
// Lists and nested records cross as a single JSON text. JSON.parse throws on malformed input, so
// each string inside has to go through jsonString first.
EM_JS(int, kvCreateMenuBar, (const char* json), { return kelvaroPage.createMenuBar(JSON.parse(UTF8ToString(json))) ? 1 : 0; });
EM_JS(void, kvBindShortcuts, (const char* json), { kelvaroPage.bindShortcuts(JSON.parse(UTF8ToString(json))); });
EM_JS(int, kvCreateToolbar, (const char* json, int iconSize), {
    return kelvaroPage.createToolbar(JSON.parse(UTF8ToString(json)), iconSize) ? 1 : 0;
});
EM_JS(int, kvCreateStatusBar, (const char* json), { return kelvaroPage.createStatusBar(JSON.parse(UTF8ToString(json))) ? 1 : 0; });
EM_JS(void, kvSetStatusFieldText, (int field, const char* text), { kelvaroPage.setStatusFieldText(field, UTF8ToString(text)); });
EM_JS(void, kvCreateCanvas, (int gadget, int window, int x, int y, int width, int height, int takesFocus), {
    kelvaroPage.createCanvas(gadget, window, {x, y, width, height}, takesFocus !== 0);
});
// The page gets a view into the program's memory, not a copy: a 320 by 200 picture spans 256000
// bytes from rgba. The buffer must really hold width * height * 4 bytes, since nothing here checks
// it.
EM_JS(void, kvPresentCanvas, (int gadget, const std::uint8_t* rgba, int width, int height), {
    kelvaroPage.presentCanvas(gadget, HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});
// The returned number is the handle by which kvSetScrollBar and kvScrollBarPosition find the bar
// again; scroll bars have no gadget number.
EM_JS(int, kvCreateScrollBar, (int window, int canvas, int x, int y, int width, int height, int minimum, int top, int page, int position), {
    return kelvaroPage.createScrollBar(window, canvas, {x, y, width, height}, {minimum, top, page, position});
});
EM_JS(void, kvSetScrollBar, (int handle, int minimum, int top, int page, int position), {
    kelvaroPage.setScrollBar(handle, {minimum, top, page, position});
});
EM_JS(int, kvScrollBarPosition, (int handle), { return kelvaroPage.scrollBarPosition(handle); });
// The text is allocated on the program's heap and has to be freed there; takeString does both the
// copying and the freeing.
EM_JS(char*, kvGadgetText, (int gadget), { return allocateUTF8(kelvaroPage.gadgetText(gadget)); });
EM_JS(int, kvSliderPosition, (int gadget), { return kelvaroPage.sliderPosition(gadget); });
EM_JS(void, kvSetSliderRange, (int gadget, int minimum, int maximum), { kelvaroPage.setSliderRange(gadget, minimum, maximum); });
EM_JS(void, kvSetSliderPosition, (int gadget, int position), { kelvaroPage.setSliderPosition(gadget, position); });
EM_JS(int, kvIsToggleDown, (int gadget), { return kelvaroPage.isToggleDown(gadget) ? 1 : 0; });
EM_JS(void, kvSetToggleDown, (int gadget, int down), { kelvaroPage.setToggleDown(gadget, down !== 0); });
EM_JS(int, kvOpenPreviewWindow, (const char* title, int width, int height), {
    return kelvaroPage.openPreviewWindow(UTF8ToString(title), width, height) ? 1 : 0;
});
EM_JS(void, kvCreateStatic, (int gadget, int window, int x, int y, int width, int height, const char* text), {
    kelvaroPage.createStatic(gadget, window, {x, y, width, height}, UTF8ToString(text));
});
EM_JS(void, kvCreateSlider, (int gadget, int window, int x, int y, int width, int height, int minimum, int maximum), {
    kelvaroPage.createSlider(gadget, window, {x, y, width, height}, minimum, maximum);
});
EM_JS(void, kvCreateToggle, (int gadget, int window, int x, int y, int width, int height, const char* caption), {
    kelvaroPage.createToggle(gadget, window, {x, y, width, height}, UTF8ToString(caption));
});
EM_JS(void, kvCreateField, (int gadget, int window, int x, int y, int width, int height, const char* text), {
    kelvaroPage.createField(gadget, window, {x, y, width, height}, UTF8ToString(text));
});
EM_JS(void, kvCloseWindow, (int window), { kelvaroPage.closeWindow(window); });
EM_JS(int, kvIsWindowOpen, (int window), { return kelvaroPage.isWindowOpen(window) ? 1 : 0; });
// Suspends the program until the promise settles. The number it resolves to is decoded in
// askYesNoCancel: 0 is yes, 1 is no, anything else cancels.
EM_ASYNC_JS(int, kvAsk, (const char* caption, const char* text), {
    return await kelvaroPage.ask(UTF8ToString(caption), UTF8ToString(text));
});
EM_ASYNC_JS(void, kvMessage, (const char* caption, const char* text, int error), {
    await kelvaroPage.message(UTF8ToString(caption), UTF8ToString(text), error ? 'error' : 'info');
});
// A null from the page becomes a null pointer and is kept apart from an empty text, which is
// allocated like any other.
EM_ASYNC_JS(char*, kvInput, (const char* title, const char* prompt, const char* preset), {
    const text = await kelvaroPage.input(UTF8ToString(title), UTF8ToString(prompt), UTF8ToString(preset));
    return text === null ? 0 : allocateUTF8(text);
});
EM_ASYNC_JS(char*, kvSaveDialog, (const char* title, const char* pattern), {
    return allocateUTF8(await kelvaroPage.saveFileDialog(UTF8ToString(title), UTF8ToString(pattern)));
});
EM_ASYNC_JS(char*, kvOpenDialog, (const char* title, const char* pattern), {
    return allocateUTF8(await kelvaroPage.openFileDialog(UTF8ToString(title), UTF8ToString(pattern)));
});
// Progress counts cross as doubles because a 64-bit integer does not fit a plain JavaScript
// number; whole numbers stay exact up to 2^53.
EM_JS(void, kvBeginProgress, (const char* title, const char* text, double maximum), {
    kelvaroPage.beginProgress(UTF8ToString(title), UTF8ToString(text), maximum);
});
EM_JS(int, kvProgressStep, (double done), { return kelvaroPage.progressStep(done) ? 1 : 0; });
EM_JS(int, kvProgressCancelled, (), { return kelvaroPage.progressCancelled() ? 1 : 0; });
// Lets the browser paint the box and take a click on "Abbrechen"; a hidden tab paints no frames,
// so a timer ends the wait there.
EM_ASYNC_JS(void, kvYieldToPage, (), {
    kelvaroPage.harvestDownloads();
    await new Promise((resolve) => {
        const timer = setTimeout(resolve, 20);
        requestAnimationFrame(() => { clearTimeout(timer); setTimeout(resolve, 0); });
    });
});
EM_JS(void, kvEndProgress, (), { kelvaroPage.endProgress(); });
// Fills two adjacent ints, width first and height second, in the order measureText turns into a
// Point.
EM_JS(void, kvMeasureText, (const char* text, int* size), {
    const measured = kelvaroPage.measureText(UTF8ToString(text));
    HEAP32[size >> 2] = measured.width;
    HEAP32[(size >> 2) + 1] = measured.height;
});
// The pixels arrive as a bare byte offset into the program's memory, so width and height are all
// the page has to tell where the picture ends.
EM_JS(void, kvDrawText, (std::uint8_t* pixels, int width, int height, int x, int y, const char* text, int red, int green, int blue), {
    kelvaroPage.drawText(pixels, width, height, x, y, UTF8ToString(text), red, green, blue);
});
// clang-format on

namespace kelvaro::platform {

namespace {

// What this half has to remember between calls; everything else about windows and gadgets is asked
// of the page.
struct WebState {
    // Follows the page's answer in initialise and is cleared by shutdown. While it is false,
    // waitEvent, the window calls and the boxes return a neutral result without calling the
    // script.
    bool started = false;
    std::map<int, std::vector<std::uint8_t>> rgba;  // each canvas's last picture, as the page takes it
    // Never negative; a step that reaches it is served at once, whatever the clock says.
    std::int64_t progressMaximum = 0;
    // monotonicMillis at the end of the last yield to the browser, against which progressStep
    // measures its interval.
    std::int64_t progressServed = 0;
};

// Built on first use, so it does not depend on the order in which static objects of other files
// are constructed.
WebState& state() {
    static WebState instance;
    return instance;
}

// The box is served at most this often: each serve hands the thread to the browser for a frame.
constexpr std::int64_t kServeProgressEveryMs = 50;

// Takes over a string allocated by the script: copies it, then frees it, so the pointer must not
// be used afterwards. Null gives an empty string, which makes a cancelled box and an empty answer
// look the same to the caller.
std::string takeString(char* text) {
    if (text == nullptr) {
        return {};
    }
    std::string result(text);
    std::free(text);
    return result;
}

void appendJsonString(std::string& out, std::string_view text) {
    out.push_back('"');
    for (const char c : text) {
        switch (c) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\n': out.append("\\n"); break;
            case '\r': out.append("\\r"); break;
            case '\t': out.append("\\t"); break;
            default:
                // The cast matters where char is signed: the bytes of "ä" (C3 A4) would be
                // negative, count as below 0x20 and be torn into two escapes.
                if (static_cast<unsigned char>(c) < 0x20) {
                    static constexpr char kHex[] = "0123456789abcdef";
                    out.append("\\u00");
                    out.push_back(kHex[(c >> 4) & 0xF]);
                    out.push_back(kHex[c & 0xF]);
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
}

std::string jsonString(std::string_view text) {
    std::string out;
    appendJsonString(out, text);
    return out;
}

// {40, 60} becomes [40,60] and an empty list []. The comma goes before each element but the first,
// so none trails, which JSON would not accept.
std::string jsonInts(const std::vector<int>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        out.append(i ? "," : "").append(std::to_string(values[i]));
    }
    return out + "]";
}

// Uses the same four keys as the rectangle objects the EM_JS calls build, so the page sees one
// shape for both.
std::string jsonRect(Rect rect) {
    return "{\"x\":" + std::to_string(rect.x) + ",\"y\":" + std::to_string(rect.y) +
           ",\"width\":" + std::to_string(rect.width) + ",\"height\":" +
           std::to_string(rect.height) + "}";
}

}  // namespace

// --- Start, stop, time ----------------------------------------------------------------------

void useCommandLine(int&, char**) {}

// The defaults throughout, since useCommandLine ignores its arguments here.
DesktopOptions desktopOptions() {
    return {};
}

// Calling it again after a success does nothing and answers true; after a failure the next call
// asks the page anew.
bool initialise() {
    if (!state().started) {
        state().started = kvInitialise() != 0;
    }
    return state().started;
}

// A second call, or one without a successful initialise, does nothing. The converted pictures are
// dropped once the page has been shut down, and initialise may then start afresh.
void shutdown() {
    if (!state().started) {
        return;
    }
    kvShutdown();
    state().rgba.clear();
    state().started = false;
}

std::int64_t monotonicMillis() {
    return desktop::steadyClockMillis();
}

Event waitEvent(std::optional<std::int64_t> deadline) {
    // Without a page there is nothing to wait for, so this returns at once even when no deadline
    // was given.
    if (!state().started) {
        return {};
    }
    std::array<int, 7> fields{};
    char* path = nullptr;
    // Events already queued are delivered before any waiting, one for each call. Only an empty
    // queue leads to the wait below.
    if (kvTakeEvent(fields.data(), &path) == 0) {
        // A deadline already past still gives the browser its turn, so that what the user did
        // meanwhile is delivered and the page is painted.
        const double timeout =
            deadline ? static_cast<double>(std::max<std::int64_t>(0, *deadline - monotonicMillis()))
                     : -1.0;
        // With a deadline of 1500, a clock at 1480 waits 20 ms and a clock at 1510 waits 0;
        // without a deadline the page is given -1. The program's stack is suspended here, so other
        // page code can run before the next line does.
        kvWait(timeout);
        // The wait can end with the queue still empty, for instance when the time is up. The
        // caller then gets an empty Event instead of a second wait, so its loop must cope with
        // events that carry nothing.
        if (kvTakeEvent(fields.data(), &path) == 0) {
            return {};
        }
    }
    // The script sends plain numbers, so its codes have to equal the values of EventType, and
    // those of GadgetEventKind further down. A type without a case ends as an empty Event.
    const auto type = static_cast<EventType>(fields[0]);
    switch (type) {
        case EventType::CloseRequest:
            return closeRequestEvent(fields[1]);
        case EventType::Command:
            return commandEvent(fields[2]);
        case EventType::Gadget:
            // Slot 6 (y) is passed before slot 5 (wheel), the reverse of the order in which
            // kvTakeEvent fills them.
            return gadgetEvent(fields[3], static_cast<GadgetEventKind>(fields[4]), fields[6],
                               fields[5]);
        case EventType::OpenFile:
            // takeString frees the path the script allocated for this event.
            return openFileEvent(fields[1], takeString(path));
        case EventType::None:
            break;
    }
    return {};
}

Point pointerOverMainWindow() {
    // Stays at (-1, -1) when the page was not started.
    std::array<int, 2> point{-1, -1};
    if (state().started) {
        kvPointer(point.data());
    }
    return {point[0], point[1]};
}

void reportUnsavedWork(bool unsaved) {
    if (state().started) {
        kvSetUnsavedWork(unsaved ? 1 : 0);
    }
}

// --- Main window furniture ------------------------------------------------------------------

bool openMainWindow(const MainWindowSpec& spec) {
    // Sizes of zero or less are refused here and never reach the page.
    if (!state().started || spec.clientWidth <= 0 || spec.clientHeight <= 0) {
        return false;
    }
    return kvOpenMainWindow(spec.title.c_str(), spec.clientWidth, spec.clientHeight,
                            spec.menuBarHeight, spec.toolbarHeight, spec.canvasBottom) != 0;
}

// Builds an array of menus, each with its title and items, for example
// [{"title":"A","items":[{"command":3,"text":"B"},{"separator":true}]}]. The tab that divides
// label and shortcut in an item's text travels as \t and comes out of JSON.parse as a tab again.
bool createMenuBar(std::span<const MenuSpec> menus) {
    std::string json = "[";
    for (std::size_t m = 0; m < menus.size(); ++m) {
        json.append(m ? "," : "").append("{\"title\":").append(jsonString(menus[m].title));
        json.append(",\"items\":[");
        for (std::size_t i = 0; i < menus[m].items.size(); ++i) {
            const MenuItemSpec& item = menus[m].items[i];
            json.append(i ? "," : "");
            // A separator carries no command or text; whatever the spec holds in those members is
            // ignored.
            if (item.kind == MenuItemSpec::Kind::Separator) {
                json.append("{\"separator\":true}");
            } else {
                json.append("{\"command\":").append(std::to_string(item.command));
                json.append(",\"text\":").append(jsonString(item.text)).append("}");
            }
        }
        json.append("]}");
    }
    json.append("]");
    return kvCreateMenuBar(json.c_str()) != 0;
}

// Keys and modifiers go over as their numeric values: 'N' with Ctrl and command 5 becomes
// {"key":78,"modifiers":2,"command":5}. The page has to use the same numbers as Key and Modifiers.
void bindShortcuts(std::span<const ShortcutSpec> shortcuts) {
    std::string json = "[";
    for (std::size_t i = 0; i < shortcuts.size(); ++i) {
        json.append(i ? "," : "").append("{\"key\":").append(std::to_string(shortcuts[i].key));
        json.append(",\"modifiers\":")
            .append(std::to_string(static_cast<unsigned>(shortcuts[i].modifiers)));
        json.append(",\"command\":").append(std::to_string(shortcuts[i].command)).append("}");
    }
    json.append("]");
    kvBindShortcuts(json.c_str());
}

// Builds an array with one object per button, in display order. The icon is sent by name only;
// finding its picture is left to the page, as is the use of iconSize.
bool createToolbar(std::span<const ToolbarButtonSpec> buttons, int iconSize) {
    std::string json = "[";
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const ToolbarButtonSpec& button = buttons[i];
        json.append(i ? "," : "");
        if (button.separator) {
            json.append("{\"separator\":true}");
        } else {
            json.append("{\"command\":").append(std::to_string(button.command));
            json.append(",\"icon\":").append(jsonString(button.icon));
            json.append(",\"tooltip\":").append(jsonString(button.tooltip)).append("}");
        }
    }
    json.append("]");
    return kvCreateToolbar(json.c_str(), iconSize) != 0;
}

// Writes one object whose keys are the member names of StatusBarSpec. Renaming a key here changes
// what the page finds under it, and the compiler will not notice.
bool createStatusBar(const StatusBarSpec& spec) {
    std::string json = "{\"minimumHeight\":" + std::to_string(spec.minimumHeight);
    json.append(",\"fieldWidths\":").append(jsonInts(spec.fieldWidths));
    json.append(",\"onionLabel\":").append(jsonString(spec.onionLabel));
    json.append(",\"comboRect\":").append(jsonRect(spec.comboRect));
    json.append(",\"comboMaxLength\":").append(std::to_string(spec.comboMaxLength));
    json.append(",\"comboEntries\":[");
    for (std::size_t i = 0; i < spec.comboEntries.size(); ++i) {
        json.append(i ? "," : "").append(jsonString(spec.comboEntries[i]));
    }
    json.append("],\"comboSelected\":").append(std::to_string(spec.comboSelected)).append("}");
    return kvCreateStatusBar(json.c_str()) != 0;
}

void setStatusFieldText(int field, std::string_view text) {
    // A string_view need not end in a zero byte, so it is copied into a string first. That
    // temporary lives until the whole call has returned, which also holds for the boxes below
    // while they suspend the program. The page reads up to the first zero byte.
    kvSetStatusFieldText(field, std::string(text).c_str());
}

// --- Gadgets --------------------------------------------------------------------------------

void createCanvas(int gadget, int window, Rect rect, CanvasFocus focus) {
    // Focus crosses as 1 or 0, which the script turns back into a boolean.
    kvCreateCanvas(gadget, window, rect.x, rect.y, rect.width, rect.height,
                   focus == CanvasFocus::Takes ? 1 : 0);
}

void presentCanvas(int gadget, const Image& image) {
    if (!state().started || image.empty()) {
        return;
    }
    // The page takes RGBA; the program's pictures are rows of blue, green, red.
    std::vector<std::uint8_t>& rgba = state().rgba[gadget];
    // Both factors are widened before the multiplication, so the product is not computed in int.
    const std::size_t pixels =
        static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height());
    // Each gadget keeps its own buffer between calls, so presenting a picture of the same size
    // again allocates nothing.
    rgba.resize(pixels * 4);
    const std::uint8_t* from = image.data();
    std::uint8_t* to = rgba.data();
    // Walks the picture as one unbroken run of pixels, which relies on its rows following each
    // other without padding.
    for (std::size_t i = 0; i < pixels; ++i, from += Image::kBytesPerPixel, to += 4) {
        // Swaps the outer channels: source bytes 10, 20, 30 (blue, green, red) become 30, 20, 10,
        // 255.
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
        // The source has no alpha, so each pixel is made fully opaque; at zero the canvas would
        // show it as transparent.
        to[3] = 0xFF;
    }
    kvPresentCanvas(gadget, rgba.data(), image.width(), image.height());
}

int createScrollBar(int window, int canvas, Rect rect, int minimum, int maximum, int pageLength) {
    // scrollRange turns the program's limits into the minimum, top and page the bar works with.
    // The bar starts at the resulting minimum, and the caller must keep the returned handle to
    // reach it later.
    const desktop::ScrollRange range = desktop::scrollRange(minimum, maximum, pageLength);
    return kvCreateScrollBar(window, canvas, rect.x, rect.y, rect.width, rect.height, range.minimum,
                             range.top, range.page, range.minimum);
}

void setScrollBar(int handle, int maximum, int pageLength, int position) {
    // The lower end is always 0 here, whatever minimum createScrollBar was given.
    const desktop::ScrollRange range = desktop::scrollRange(0, maximum, pageLength);
    // The position is clamped to the new range before it is sent, so a shrinking maximum cannot
    // leave the bar beyond its end.
    kvSetScrollBar(handle, range.minimum, range.top, range.page, range.clamp(position));
}

int scrollBarPosition(int handle) {
    return kvScrollBarPosition(handle);
}

std::string gadgetText(int gadget) {
    // The page's copy of the text is freed here; the caller owns the returned string.
    return takeString(kvGadgetText(gadget));
}

int sliderPosition(int gadget) {
    return kvSliderPosition(gadget);
}

void setSliderRange(int gadget, int minimum, int maximum) {
    kvSetSliderRange(gadget, minimum, maximum);
}

void setSliderPosition(int gadget, int position) {
    kvSetSliderPosition(gadget, position);
}

bool isToggleDown(int gadget) {
    return kvIsToggleDown(gadget) != 0;
}

void setToggleDown(int gadget, bool down) {
    kvSetToggleDown(gadget, down ? 1 : 0);
}

// --- Windows --------------------------------------------------------------------------------

bool openPreviewWindow(const PreviewWindowSpec& spec) {
    // The preview needs a started page, an open main window and a positive size; otherwise nothing
    // is created.
    if (!state().started || !isWindowOpen(kMainWindow) || spec.clientWidth <= 0 ||
        spec.clientHeight <= 0) {
        return false;
    }
    // The window comes first because each gadget below is placed into it by number. If it does not
    // open, none of them is made.
    if (kvOpenPreviewWindow(spec.title.c_str(), spec.clientWidth, spec.clientHeight) == 0) {
        return false;
    }
    const Rect canvas = spec.canvas, slider = spec.slider, play = spec.playButton;
    const Rect label = spec.fpsLabel, field = spec.fpsField;
    // The last argument is takesFocus: the preview's canvas does not take the keyboard focus.
    kvCreateCanvas(kPreviewCanvas, kPreviewWindow, canvas.x, canvas.y, canvas.width, canvas.height,
                   0);
    kvCreateSlider(kPreviewSlider, kPreviewWindow, slider.x, slider.y, slider.width, slider.height,
                   spec.sliderMin, spec.sliderMax);
    kvCreateToggle(kPlayButton, kPreviewWindow, play.x, play.y, play.width, play.height,
                   spec.playCaption.c_str());
    // The label gets -1 in place of a gadget number, since the program has no need to address it
    // later.
    kvCreateStatic(-1, kPreviewWindow, label.x, label.y, label.width, label.height,
                   spec.fpsLabelText.c_str());
    kvCreateField(kFpsField, kPreviewWindow, field.x, field.y, field.width, field.height,
                  spec.fpsText.c_str());
    // The gadget calls report nothing back, so success means only that the window itself opened.
    return true;
}

void closeWindow(int window) {
    if (state().started) {
        kvCloseWindow(window);
    }
}

bool isWindowOpen(int window) {
    // The started check comes first and keeps the script from being asked before initialise or
    // after shutdown.
    return state().started && kvIsWindowOpen(window) != 0;
}

// --- Boxes ----------------------------------------------------------------------------------

Answer askYesNoCancel(std::string_view caption, std::string_view text) {
    // Without a page nobody can answer, so the question counts as cancelled, as it does in the
    // Windows half.
    if (!state().started) {
        return Answer::Cancel;
    }
    switch (kvAsk(std::string(caption).c_str(), std::string(text).c_str())) {
        case 0:
            return Answer::Yes;
        case 1:
            return Answer::No;
        // Any code other than 0 and 1 cancels, so an unexpected answer is never taken for a yes or
        // a no.
        default:
            return Answer::Cancel;
    }
}

void showInfo(std::string_view caption, std::string_view text) {
    if (state().started) {
        kvMessage(std::string(caption).c_str(), std::string(text).c_str(), 0);
    }
}

void showError(std::string_view caption, std::string_view text) {
    if (state().started) {
        kvMessage(std::string(caption).c_str(), std::string(text).c_str(), 1);
    }
}

std::string inputBox(std::string_view title, std::string_view prompt, std::string_view preset) {
    if (!state().started) {
        return {};
    }
    // A cancelled box comes back as null and ends as an empty string, just like an answer left
    // blank; callers cannot tell the two apart.
    return takeString(kvInput(std::string(title).c_str(), std::string(prompt).c_str(),
                              std::string(preset).c_str()));
}

// The name the user typed, in a folder of its own in the page's memory: what the program writes
// there goes to the browser's downloads once the loop waits again.
std::string saveFileDialog(std::string_view title, const FileFilter& filter) {
    if (!state().started) {
        return {};
    }
    // Only the filter's pattern is sent; its label, which the Windows dialog shows, has no use
    // here. An empty result has to be handled by the caller, as it is also what an unstarted page
    // gives.
    return takeString(kvSaveDialog(std::string(title).c_str(), filter.pattern.c_str()));
}

// The browser's file chooser; the chosen file is copied into the page's memory and named there.
std::string openFileDialog(std::string_view title, const FileFilter& filter) {
    if (!state().started) {
        return {};
    }
    return takeString(kvOpenDialog(std::string(title).c_str(), filter.pattern.c_str()));
}

void beginProgress(std::string_view title, std::string_view text, std::int64_t maximum) {
    if (!state().started) {
        return;
    }
    // A negative maximum counts as 0. Every step from 0 upwards then reaches the maximum, so each
    // one is served regardless of the interval.
    state().progressMaximum = std::max<std::int64_t>(maximum, 0);
    kvBeginProgress(std::string(title).c_str(), std::string(text).c_str(),
                    static_cast<double>(state().progressMaximum));
    // One yield before the work starts, so that the browser can paint the box even if the first
    // step takes long.
    kvYieldToPage();
    // Read after the yield, so the time spent in the browser does not count towards the next
    // interval.
    state().progressServed = monotonicMillis();
}

// True means go on, false means the user cancelled. Without a page it answers true, so work that
// reports its progress still runs to the end.
bool progressStep(std::int64_t done) {
    if (!state().started) {
        return true;
    }
    // The new value goes to the page at each step, also when the thread is not handed over; only
    // the yield is rationed.
    const bool going = kvProgressStep(static_cast<double>(done)) != 0;
    const std::int64_t now = monotonicMillis();
    // With the last serve at 1000 and a maximum of 100, step 40 at 1030 returns at once, while
    // step 60 at 1055 yields. Step 100 yields at any time, so the full bar gets its chance to be
    // painted.
    if (now - state().progressServed < kServeProgressEveryMs && done < state().progressMaximum) {
        return going;
    }
    // The browser paints the bar and takes a click on "Abbrechen" meanwhile.
    kvYieldToPage();
    state().progressServed = monotonicMillis();
    // Asked again because a click can only have arrived during the yield; the answer in going is
    // older than that.
    return kvProgressCancelled() == 0;
}

void endProgress() {
    if (state().started) {
        kvEndProgress();
    }
}

// --- Text on images -------------------------------------------------------------------------

void drawText(Image& target, int x, int y, std::string_view text, Colour colour) {
    // An empty picture or text has nothing to draw, so the page is not called.
    if (!state().started || target.empty() || text.empty()) {
        return;
    }
    // The picture's own memory is handed over for drawing, in the program's blue, green, red
    // order, while the colour is split into separate red, green and blue values.
    kvDrawText(target.data(), target.width(), target.height(), x, y, std::string(text).c_str(),
               redOf(colour), greenOf(colour), blueOf(colour));
}

Point measureText(std::string_view text) {
    // Text measures as 0 by 0 while no page is there, so layouts computed before initialise would
    // collapse.
    if (!state().started) {
        return {0, 0};
    }
    std::array<int, 2> size{};
    kvMeasureText(std::string(text).c_str(), size.data());
    return {size[0], size[1]};
}

Colour hotlightColour() {
    // A fixed blue; the page is not asked for a system colour.
    return rgb(0, 102, 204);
}

}  // namespace kelvaro::platform

// The page asks before it copies a dropped file: the same files are taken as on the desktops.
extern "C" EMSCRIPTEN_KEEPALIVE int kelvaro_web_is_project_drop(int count, const char* name,
                                                                const char* firstBytes) {
    using kelvaro::platform::desktop::DroppedFile;
    // The list gets one entry per dropped file so that isProjectDrop sees their number, but only
    // the first is filled in. With a count of 3, the other two stay default. A negative count is
    // raised to 0, as the cast would otherwise make it an enormous size.
    std::vector<DroppedFile> files(static_cast<std::size_t>(std::max(count, 0)));
    if (!files.empty()) {
        files[0].path = name;
        // Copied up to the first zero byte, so the page must pass a terminated string; bytes after
        // a zero inside the file's start are not seen.
        const std::string head = firstBytes;
        // The lambda holds its own copy of the bytes and so does not depend on the page's buffer.
        // Asking for more than there are returns what is there: 64 from a 10-byte head gives 10.
        files[0].firstBytes = [head](std::size_t n) { return head.substr(0, n); };
    }
    return kelvaro::platform::desktop::isProjectDrop(files) ? 1 : 0;
}
