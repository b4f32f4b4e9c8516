/*
 * Plays the user's mouse presses, wheel turns and close-box clicks through the contract driver,
 * then checks which events come back through the platform seam, in what order and with which
 * values. Events pile up in one pending queue, so nearly each check drains it whole and compares
 * the count first; a stray or missing event then fails in the case that caused it. The canvas
 * tests run the same table on the editor canvas and the strip canvas, holding both to identical
 * reports. The close-box test also needs the preview window opened and shown before it acts.
 */
#include "tests/contract/seam_fixture.h"

namespace kelvaro::contract {
namespace {

// Only the kind and y are listed, since the gadget is the same for a whole sequence; x is not
// compared.
struct Expected {
    GadgetEventKind kind;
    int y;
};

// Draining comes before the count check, so the queue is empty for the next case even when this
// one fails. The ASSERT leaves only this helper, which keeps events[i] in range, while the calling
// test goes on.
void expectGadgetEvents(int gadget, const std::vector<Expected>& expected) {
    const std::vector<Event> events = drainEvents();
    ASSERT_EQ(events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].type, EventType::Gadget);
        EXPECT_EQ(events[i].gadget, gadget);
        EXPECT_EQ(events[i].kind, expected[i].kind);
        EXPECT_EQ(events[i].y, expected[i].y);
    }
}

using CanvasEvents = SeamTest;

TEST_F(CanvasEvents, PressAndDoubleClickYieldTwoEventsEachInOrder) {
    struct Case {
        const char* name;
        Button button;
        // All four share one type and the cases fill them by position, so a swapped pair would
        // still compile.
        GadgetEventKind down, click, doubleClick, up;
    };
    const Case cases[] = {
        {"left", Button::Left, GadgetEventKind::LeftButtonDown, GadgetEventKind::LeftClick,
         GadgetEventKind::LeftDoubleClick, GadgetEventKind::LeftButtonUp},
        {"right", Button::Right, GadgetEventKind::RightButtonDown, GadgetEventKind::RightClick,
         GadgetEventKind::RightDoubleClick, GadgetEventKind::RightButtonUp},
    };
    for (const int canvas : {kEditorCanvas, kStripCanvas}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(canvas);
            // Each action has its own y, so an event shows which action it came from. The click
            // carries 130, the y of the press, and comes before the release at 131: it is reported
            // on the press, not on letting go.
            pressButton(canvas, c.button, {17, 130});
            releaseButton(canvas, c.button, {17, 131});
            pressButton(canvas, c.button, {18, 132}, Press::SecondOfDouble);
            releaseButton(canvas, c.button, {18, 133});
            expectGadgetEvents(canvas, {{c.down, 130},
                                        {c.click, 130},
                                        {c.up, 131},
                                        {c.down, 132},
                                        {c.doubleClick, 132},
                                        {c.up, 133}});
        }
    }
}

// The canvas holds the mouse while a button is down: a drag that ends beyond its edge still
// ends on it.
TEST_F(CanvasEvents, ReleaseOutsideTheCanvasStillReachesIt) {
    struct Case {
        const char* name;
        Point release;
    };
    // The release's y is expected as it was given, not clamped to the canvas: letting go at -12
    // reports -12. In the far right case only the arrival and y 200 are checked.
    const Case cases[] = {
        {"below and left", {-30, 450}},
        {"above", {40, -12}},
        {"far right", {480, 200}},
    };
    for (const int canvas : {kEditorCanvas, kStripCanvas}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(canvas);
            pressButton(canvas, Button::Left, {10, 10});
            releaseButton(canvas, Button::Left, c.release);
            expectGadgetEvents(canvas, {{GadgetEventKind::LeftButtonDown, 10},
                                        {GadgetEventKind::LeftClick, 10},
                                        {GadgetEventKind::LeftButtonUp, c.release.y}});
        }
    }
}

TEST_F(CanvasEvents, WheelReportsWholeNotchesTruncatedTowardZero) {
    struct Case {
        int angleDelta;
        int notches;
    };
    // Rounding down would turn -239 into -2 notches; truncation gives -1. Turns of 119 and 0 give
    // zero notches but still report one event.
    const Case cases[] = {{120, 1},   {240, 2}, {-120, -1}, {119, 0},
                          {-239, -1}, {0, 0},   {360, 3},   {-360, -3}};
    for (const int canvas : {kEditorCanvas, kStripCanvas}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.angleDelta);
            SCOPED_TRACE(canvas);
            turnWheel(canvas, {20, 77}, c.angleDelta);
            const std::vector<Event> events = drainEvents();
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].type, EventType::Gadget);
            EXPECT_EQ(events[0].gadget, canvas);
            EXPECT_EQ(events[0].kind, GadgetEventKind::Wheel);
            EXPECT_EQ(events[0].y, 77);
            EXPECT_EQ(events[0].wheelNotches, c.notches);
        }
    }
}

// The bar scrolls the strip's content, so the wheel over it scrolls as it does over the strip.
TEST_F(CanvasEvents, WheelOverTheStripsScrollBarIsTheStripsWheel) {
    const MainWindowGadgets gadgets = mainWindowGadgets();
    // Turns a y in the bar's coordinates into one in the canvas's. With a bar starting 10 below
    // the canvas's top, 77 would be reported as 87.
    const int barToCanvas = gadgets.stripScrollBar.y - gadgets.stripCanvas.y;
    for (const int angleDelta : {120, -360}) {
        SCOPED_TRACE(angleDelta);
        turnWheelOverScrollBar(stripScrollBar, {5, 77}, angleDelta);
        const std::vector<Event> events = drainEvents();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, EventType::Gadget);
        EXPECT_EQ(events[0].gadget, kStripCanvas);
        EXPECT_EQ(events[0].kind, GadgetEventKind::Wheel);
        EXPECT_EQ(events[0].y, 77 + barToCanvas);
        EXPECT_EQ(events[0].wheelNotches, angleDelta / 120);
    }
    EXPECT_EQ(platform::scrollBarPosition(stripScrollBar), 0) << "the bar itself stays";
}

// The loop takes one event a pass, so a click is seen over three passes, in order.
TEST_F(CanvasEvents, EachWaitTakesOneEventInTheOrderTheyHappened) {
    // All input is queued before the first wait. The press yields two events, the release and the
    // wheel one each, so four waits empty the queue and the fifth gets None.
    pressButton(kEditorCanvas, Button::Left, {5, 6});
    releaseButton(kEditorCanvas, Button::Left, {5, 7});
    turnWheel(kStripCanvas, {5, 8}, -240);
    const Event down = platform::waitEvent(0);
    EXPECT_EQ(down.gadget, kEditorCanvas);
    EXPECT_EQ(down.kind, GadgetEventKind::LeftButtonDown);
    EXPECT_EQ(platform::waitEvent(0).kind, GadgetEventKind::LeftClick);
    EXPECT_EQ(platform::waitEvent(0).kind, GadgetEventKind::LeftButtonUp);
    const Event wheel = platform::waitEvent(0);
    EXPECT_EQ(wheel.gadget, kStripCanvas);
    EXPECT_EQ(wheel.kind, GadgetEventKind::Wheel);
    EXPECT_EQ(wheel.wheelNotches, -2);
    EXPECT_EQ(platform::waitEvent(0).type, EventType::None);
}

using CloseBoxes = SeamTest;

// The close box only asks; the window stays until the loop closes it.
TEST_F(CloseBoxes, OnlyRequestTheWindowsClosing) {
    ASSERT_TRUE(platform::openPreviewWindow(previewWindowSpec()));
    windowsShown();
    // Drops whatever opening the preview reported, so that each close request below can be counted
    // as exactly one event.
    drainEvents();
    for (const int window : {kPreviewWindow, kMainWindow}) {
        SCOPED_TRACE(window);
        requestClose(window);
        const std::vector<Event> events = drainEvents();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, EventType::CloseRequest);
        EXPECT_EQ(events[0].window, window);
        EXPECT_TRUE(platform::isWindowOpen(window));
    }
    // No event is taken between the call and the checks, so the window must count as closed as
    // soon as closeWindow returns, with the main window unaffected.
    platform::closeWindow(kPreviewWindow);
    EXPECT_FALSE(platform::isWindowOpen(kPreviewWindow));
    EXPECT_TRUE(platform::isWindowOpen(kMainWindow));
}

}  // namespace
}  // namespace kelvaro::contract
