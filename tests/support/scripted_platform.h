#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/geometry.h"
#include "platform/command_options.h"
#include "platform/events.h"
#include "platform/ui_spec.h"
#include "raster/image.h"

// A desktop for tests: events, pointer, clock and dialog answers come from the test; what the
// program shows is recorded. Dialogs without a queued answer behave as cancelled.
namespace kelvaro::scripted {

struct ScrollBar {
    int maximum = 0;
    int pageLength = 0;
    int position = 0;
    int settings = 0;  // how often the program set it
    int canvas = -1;   // the canvas it scrolls
    Rect rect;
};

struct Box {
    std::string caption;
    std::string text;
};

enum class Modal { Question, Info, Error, Input, SaveFile, OpenFile };

// Something the user does at a moment of the clock. A wait that finds no event lives through
// the actions due before its deadline, as a real one would wake for them.
struct TimedAction {
    std::int64_t at = 0;
    std::function<void()> act;
};

struct Desktop {
    std::deque<Event> events;
    Point pointer{-1, -1};
    // What the loop last told about unsaved work, and how often it told it.
    bool unsavedWork = false;
    int unsavedWorkReports = 0;
    // Stands still unless a test moves it, or a wait with a deadline finds no event: that wait
    // moves the clock to its deadline, as a real one would sleep until then.
    std::int64_t clock = 1'000'000;
    // Each wait that found no event, with its deadline; none for a wait that only an event would
    // have ended (the real program sleeps there until the user does something).
    std::vector<std::optional<std::int64_t>> sleeps;
    std::deque<TimedAction> timedActions;  // in the order of `at`

    // The scripted desktop takes no options of its own unless a test gives it some.
    DesktopOptions commandOptions;
    bool failMainWindow = false;
    bool mainWindowOpen = false;
    bool previewOpen = false;
    int previewOpenCount = 0;
    MainWindowSpec mainWindow;
    std::vector<MenuSpec> menus;
    std::vector<ShortcutSpec> shortcuts;
    std::vector<ToolbarButtonSpec> toolbar;
    StatusBarSpec statusBar;
    PreviewWindowSpec previewWindow;

    std::map<int, std::string> statusFields;
    int statusWrites = 0;
    std::map<int, std::string> gadgetTexts;
    std::map<int, Rect> canvases;
    std::map<int, ScrollBar> scrollBars;
    int sliderMinimum = 0;
    int sliderMaximum = 0;
    int sliderPosition = 0;
    bool toggleDown = false;

    std::deque<Answer> questionAnswers;
    std::deque<std::string> inputAnswers;
    std::deque<std::string> saveAnswers;
    std::deque<std::string> openAnswers;
    std::vector<Box> questions;
    std::vector<Box> infos;
    std::vector<Box> errors;
    std::vector<std::string> dialogTitles;
    std::vector<FileFilter> dialogFilters;
    // Called when a question is asked, before its answer is taken.
    std::function<void()> onQuestion;
    // Called once, for the next box or dialog that shows, before its answer is taken; `preset`
    // is the input box's starting text. It may queue the answer, as the user at the box.
    std::function<void(Modal, std::string_view preset)> onNextModal;

    int progressBegun = 0;
    int progressEnded = 0;
    std::int64_t progressMaximum = 0;
    std::int64_t cancelProgressAt = -1;  // progressStep(done) returns false from this value on

    // Written by any thread.
    mutable std::mutex presentMutex;
    std::map<int, Image> presented;
    std::map<int, int> presentCount;
};

Desktop& desktop();
// A fresh desktop for the next test.
void reset();

// Copies of what a gadget shows now, safe while the strip thread presents.
Image presentedImage(int gadget);
int presentCount(int gadget);

// The text the scripted font draws: each character a filled 6 x 10 cell.
constexpr int kGlyphWidth = 6;
constexpr int kGlyphHeight = 10;

// Queue helpers.
void pushCommand(int command);
void pushGadget(int gadget, GadgetEventKind kind, int y = 0, int wheelNotches = 0);
void pushClose(int window);
// The user types a new text into a field (OnionCombo, FpsField): the text, and the event a real
// field reports.
void typeText(int gadget, const std::string& text);
// A left press as the platform reports it: two events.
void pushLeftPress(int gadget, int y = 0);
// The pointer over the main window for a canvas point.
void pointAtCanvas(int x, int y);

}  // namespace kelvaro::scripted
