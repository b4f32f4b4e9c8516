/*
 * Stands in for the platform layer with one in-memory desktop, so the program runs without
 * windows, a real clock or a user. A test queues events, timed actions and dialog answers; the
 * platform functions consume them and record what the program asks to show, which the test then
 * reads from the same object. Waits simulate time by moving the stored clock instead of sleeping.
 * Only the presented pictures and their counts are kept under a mutex; the rest is read and
 * written without a lock. State carries over from one test to the next unless reset() is called in
 * between.
 */
#include "support/scripted_platform.h"

#include <algorithm>
#include <utility>

#include "base/layout.h"
#include "platform/platform.h"
#include "raster/shapes.h"

namespace kelvaro::scripted {

namespace {

// Owned here: made by the first desktop() call or by reset(), which also replaces it.
Desktop* current = nullptr;

// The fallback is what an unscripted dialog gives back, so each caller passes its own form of
// "cancelled".
template <typename T>
T takeFront(std::deque<T>& queue, T fallback) {
    if (queue.empty())
        return fallback;
    T value = std::move(queue.front());
    queue.pop_front();
    return value;
}

void showModal(Modal kind, std::string_view preset = {}) {
    // The exchange empties the hook before calling it, so the hook can install another for the
    // next box, and a box shown from inside it doesn't call it again.
    if (auto hook = std::exchange(desktop().onNextModal, nullptr))
        hook(kind, preset);
}

}  // namespace

Desktop& desktop() {
    if (current == nullptr)
        reset();
    return *current;
}

void reset() {
    // References taken from desktop() end here, and the present mutex goes with them, so no thread
    // may still be presenting. AppTest keeps to this by shutting the program down before the next
    // test resets.
    delete current;
    current = new Desktop;
}

// Gives an empty image for a gadget that was never presented; find() is used so that asking adds
// no entry.
Image presentedImage(int gadget) {
    Desktop& d = desktop();
    std::lock_guard guard(d.presentMutex);
    auto it = d.presented.find(gadget);
    return it == d.presented.end() ? Image() : it->second;
}

int presentCount(int gadget) {
    Desktop& d = desktop();
    std::lock_guard guard(d.presentMutex);
    auto it = d.presentCount.find(gadget);
    return it == d.presentCount.end() ? 0 : it->second;
}

void pushCommand(int command) {
    desktop().events.push_back(commandEvent(command));
}

void pushGadget(int gadget, GadgetEventKind kind, int y, int wheelNotches) {
    desktop().events.push_back(gadgetEvent(gadget, kind, y, wheelNotches));
}

void pushClose(int window) {
    desktop().events.push_back(closeRequestEvent(window));
}

// The text is in place at once while the event waits in the queue: after two calls in a row, both
// events find the second text.
void typeText(int gadget, const std::string& text) {
    desktop().gadgetTexts[gadget] = text;
    desktop().events.push_back(changedEvent(gadget));
}

void pushLeftPress(int gadget, int y) {
    pushGadget(gadget, GadgetEventKind::LeftButtonDown, y);
    pushGadget(gadget, GadgetEventKind::LeftClick, y);
}

void pointAtCanvas(int x, int y) {
    // Canvas points are counted from the canvas's top edge and the pointer from the window's,
    // hence the shift in y.
    desktop().pointer = {x, y + kCanvasTop};
}

}  // namespace kelvaro::scripted

namespace kelvaro::platform {

using scripted::desktop;
using scripted::Desktop;

DesktopOptions desktopOptions() {
    return desktop().commandOptions;
}

void useCommandLine(int&, char**) {}

bool initialise() {
    return true;
}

void shutdown() {
    // Only the open flags fall; the recordings stay readable after the program has ended.
    desktop().mainWindowOpen = false;
    desktop().previewOpen = false;
}

std::int64_t monotonicMillis() {
    return desktop().clock;
}

Event waitEvent(std::optional<std::int64_t> deadline) {
    Desktop& d = desktop();
    // Stops at the first event, leaving later actions for later waits. With the clock at 1000000,
    // a deadline of 1000500 and an action at 1000200 that queues an event, the wait returns that
    // event at 1000200 and records no sleep. Without a deadline, each action counts as due.
    while (d.events.empty() && !d.timedActions.empty() &&
           (!deadline || d.timedActions.front().at <= *deadline)) {
        // Taken off the queue before it runs, as the action may itself add timed actions.
        scripted::TimedAction next = std::move(d.timedActions.front());
        d.timedActions.pop_front();
        // An action whose moment has already passed runs late and doesn't turn the clock back.
        d.clock = std::max(d.clock, next.at);
        next.act();
    }
    if (d.events.empty()) {
        d.sleeps.push_back(deadline);
        if (deadline && *deadline > d.clock)
            d.clock = *deadline;
        // A default event tells the loop that nothing came before the deadline.
        return Event{};
    }
    Event e = d.events.front();
    d.events.pop_front();
    return e;
}

Point pointerOverMainWindow() {
    return desktop().pointer;
}

void reportUnsavedWork(bool unsaved) {
    desktop().unsavedWork = unsaved;
    ++desktop().unsavedWorkReports;
}

bool openMainWindow(const MainWindowSpec& spec) {
    if (desktop().failMainWindow)
        return false;
    desktop().mainWindow = spec;
    desktop().mainWindowOpen = true;
    return true;
}

bool createMenuBar(std::span<const MenuSpec> menus) {
    desktop().menus.assign(menus.begin(), menus.end());
    return true;
}

void bindShortcuts(std::span<const ShortcutSpec> shortcuts) {
    desktop().shortcuts.assign(shortcuts.begin(), shortcuts.end());
}

bool createToolbar(std::span<const ToolbarButtonSpec> buttons, int) {
    desktop().toolbar.assign(buttons.begin(), buttons.end());
    return true;
}

bool createStatusBar(const StatusBarSpec& spec) {
    desktop().statusBar = spec;
    // The field starts with the selected entry's text, as gadgetText() reads it; at() throws when
    // the selection is outside the entries.
    desktop().gadgetTexts[kOnionCombo] =
        spec.comboEntries.at(static_cast<std::size_t>(spec.comboSelected));
    return true;
}

void setStatusFieldText(int field, std::string_view text) {
    desktop().statusFields[field] = std::string(text);
    desktop().statusWrites += 1;
}

void createCanvas(int gadget, int, Rect rect, CanvasFocus) {
    desktop().canvases[gadget] = rect;
}

void presentCanvas(int gadget, const Image& image) {
    Desktop& d = desktop();
    std::lock_guard guard(d.presentMutex);
    d.presented[gadget] = image;
    d.presentCount[gadget] += 1;
}

int createScrollBar(int, int canvas, Rect rect, int, int maximum, int pageLength) {
    // Handles run 100, 101 and so on, since bars are not removed before a reset.
    const int handle = 100 + static_cast<int>(desktop().scrollBars.size());
    desktop().scrollBars[handle] = {maximum, pageLength, 0, 0, canvas, rect};
    return handle;
}

void setScrollBar(int handle, int maximum, int pageLength, int position) {
    // With a maximum of 10 and a page of 4 the last position is 6, so 8 is kept as 6; a page
    // longer than the maximum leaves only 0.
    scripted::ScrollBar& bar = desktop().scrollBars[handle];
    // As a real bar does, it keeps the position inside the range it was given.
    const int last = std::max(0, maximum - std::max(pageLength, 0));
    // The new value is built in full from the old bar before it is assigned, so the count, canvas
    // and rectangle carry over.
    bar = {maximum,          pageLength, std::clamp(position, 0, last),
           bar.settings + 1, bar.canvas, bar.rect};
}

int scrollBarPosition(int handle) {
    return desktop().scrollBars[handle].position;
}

std::string gadgetText(int gadget) {
    auto it = desktop().gadgetTexts.find(gadget);
    return it == desktop().gadgetTexts.end() ? std::string() : it->second;
}

int sliderPosition(int) {
    return desktop().sliderPosition;
}

void setSliderRange(int, int minimum, int maximum) {
    desktop().sliderMinimum = minimum;
    desktop().sliderMaximum = maximum;
    // One slider serves every gadget number. The upper bound is raised to the minimum because
    // clamp needs ordered bounds: a range of 0 to -1 holds the position at 0.
    desktop().sliderPosition =
        std::clamp(desktop().sliderPosition, minimum, std::max(minimum, maximum));
}

void setSliderPosition(int, int position) {
    desktop().sliderPosition =
        std::clamp(position, desktop().sliderMinimum,
                   std::max(desktop().sliderMinimum, desktop().sliderMaximum));
}

bool isToggleDown(int) {
    return desktop().toggleDown;
}
void setToggleDown(int, bool down) {
    desktop().toggleDown = down;
}

bool openPreviewWindow(const PreviewWindowSpec& spec) {
    Desktop& d = desktop();
    d.previewWindow = spec;
    d.previewOpen = true;
    d.previewOpenCount += 1;
    d.gadgetTexts[kFpsField] = spec.fpsText;
    d.sliderMinimum = spec.sliderMin;
    d.sliderMaximum = spec.sliderMax;
    d.sliderPosition = 0;
    d.toggleDown = false;
    return true;
}

void closeWindow(int window) {
    if (window == kPreviewWindow) {
        desktop().previewOpen = false;
        // From here gadgetText() gives an empty string for the field, until a new preview or typed
        // text fills it.
        desktop().gadgetTexts.erase(kFpsField);
    }
    if (window == kMainWindow)
        desktop().mainWindowOpen = false;
}

bool isWindowOpen(int window) {
    return window == kPreviewWindow ? desktop().previewOpen : desktop().mainWindowOpen;
}

Answer askYesNoCancel(std::string_view caption, std::string_view text) {
    desktop().questions.push_back({std::string(caption), std::string(text)});
    // The question is recorded first and its answer taken last, so either hook can read the
    // question and queue the answer to it.
    if (desktop().onQuestion)
        desktop().onQuestion();
    scripted::showModal(scripted::Modal::Question);
    return scripted::takeFront(desktop().questionAnswers, Answer::Cancel);
}

void showInfo(std::string_view caption, std::string_view text) {
    desktop().infos.push_back({std::string(caption), std::string(text)});
    scripted::showModal(scripted::Modal::Info);
}

void showError(std::string_view caption, std::string_view text) {
    desktop().errors.push_back({std::string(caption), std::string(text)});
    scripted::showModal(scripted::Modal::Error);
}

std::string inputBox(std::string_view title, std::string_view, std::string_view preset) {
    desktop().dialogTitles.emplace_back(title);
    scripted::showModal(scripted::Modal::Input, preset);
    return scripted::takeFront(desktop().inputAnswers, std::string());
}

std::string saveFileDialog(std::string_view title, const FileFilter& filter) {
    desktop().dialogTitles.emplace_back(title);
    desktop().dialogFilters.push_back(filter);
    scripted::showModal(scripted::Modal::SaveFile);
    return scripted::takeFront(desktop().saveAnswers, std::string());
}

std::string openFileDialog(std::string_view title, const FileFilter& filter) {
    desktop().dialogTitles.emplace_back(title);
    desktop().dialogFilters.push_back(filter);
    scripted::showModal(scripted::Modal::OpenFile);
    return scripted::takeFront(desktop().openAnswers, std::string());
}

void beginProgress(std::string_view, std::string_view, std::int64_t maximum) {
    desktop().progressBegun += 1;
    desktop().progressMaximum = maximum;
}

bool progressStep(std::int64_t done) {
    // With cancelProgressAt at 3, step 2 goes on and step 3 stops; a negative value never cancels.
    return desktop().cancelProgressAt < 0 || done < desktop().cancelProgressAt;
}

void endProgress() {
    desktop().progressEnded += 1;
}

void drawText(Image& target, int x, int y, std::string_view text, Colour colour) {
    // Cells are counted per byte, so a character of two bytes takes two. Each box is one pixel
    // narrower than its cell, which leaves a gap: at x = 10, "ab" fills columns 10 to 14 and 16 to
    // 20.
    for (std::size_t i = 0; i < text.size(); ++i) {
        fillBox(target, x + static_cast<int>(i) * scripted::kGlyphWidth, y,
                scripted::kGlyphWidth - 1, scripted::kGlyphHeight, colour);
    }
}

// Must agree with drawText's cells; the width includes the gap after the last one, so "abc"
// measures 18 by 10.
Point measureText(std::string_view text) {
    return {static_cast<int>(text.size()) * scripted::kGlyphWidth, scripted::kGlyphHeight};
}

Colour hotlightColour() {
    return rgb(0, 102, 204);
}

}  // namespace kelvaro::platform
