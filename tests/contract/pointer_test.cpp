/*
 * Moves the pointer to points given relative to a canvas and checks where the platform then
 * reports it relative to the main window's client area. Positions are polled through
 * pointerOverMainWindow, while presses and releases come as events that carry their own row, so
 * the two are checked separately.
 */
#include <vector>

#include "tests/contract/seam_fixture.h"

namespace kelvaro::contract {
namespace {

// Shifts a point on a canvas by the canvas's corner: on a canvas at (0, 40), the point (30, 50)
// becomes (30, 90).
Point inClientArea(Rect canvas, Point at) {
    return {canvas.x + at.x, canvas.y + at.y};
}

using PointerPosition = SeamTest;

// A drag reads the pointer on each pass: in the client area's coordinates below the menu bar,
// (-1, -1) anywhere off it, and a move alone is no event.
TEST_F(PointerPosition, IsReadInClientCoordinatesAndIsNoneOffTheClientArea) {
    const MainWindowGadgets gadgets = mainWindowGadgets();
    const Rect editor = gadgets.editorCanvas;
    const Rect strip = gadgets.stripCanvas;
    struct Case {
        const char* name;
        int canvas;
        Point at;
        Point expected;
    };
    // Negative offsets reach above or left of a canvas. A y of -editor.y is client row 0, still
    // inside, and five less is row -5, on the menu bar. The right and bottom cases land exactly on
    // the client width and height, the first column and row outside.
    const Case cases[] = {
        {"on the editor canvas", kEditorCanvas, {30, 50}, inClientArea(editor, {30, 50})},
        {"the editor's first pixel", kEditorCanvas, {0, 0}, inClientArea(editor, {0, 0})},
        {"the strip's last row",
         kStripCanvas,
         {5, strip.height - 1},
         inClientArea(strip, {5, strip.height - 1})},
        {"over the toolbar", kEditorCanvas, {30, -editor.y}, {30, 0}},
        {"over the menu bar", kEditorCanvas, {30, -editor.y - 5}, {-1, -1}},
        {"left of the window", kEditorCanvas, {-editor.x - 1, 50}, {-1, -1}},
        {"right of the window", kStripCanvas, {kMainClientWidth - strip.x, 50}, {-1, -1}},
        {"below the window", kEditorCanvas, {30, kMainClientHeight - editor.y}, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        movePointer(c.canvas, c.at);
        EXPECT_EQ(platform::pointerOverMainWindow(), c.expected);
        EXPECT_TRUE(drainEvents().empty());
    }
}

TEST_F(PointerPosition, FollowsADragWhoseEventsCarryTheirRows) {
    const Rect editor = mainWindowGadgets().editorCanvas;
    movePointer(kEditorCanvas, {120, 75});
    pressButton(kEditorCanvas, Button::Left, {120, 75});
    movePointer(kEditorCanvas, {160, 210});
    // Read while the button is still held and before any event is drained.
    EXPECT_EQ(platform::pointerOverMainWindow(), inClientArea(editor, {160, 210}));
    releaseButton(kEditorCanvas, Button::Left, {160, 210});
    const std::vector<Event> events = drainEvents();
    // The press yields two events and the release one; the move between them adds none.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, GadgetEventKind::LeftButtonDown);
    EXPECT_EQ(events[0].y, 75);
    EXPECT_EQ(events[1].kind, GadgetEventKind::LeftClick);
    // The click belongs to the press, so it carries row 75 and not the release's 210.
    EXPECT_EQ(events[1].y, 75);
    EXPECT_EQ(events[2].kind, GadgetEventKind::LeftButtonUp);
    EXPECT_EQ(events[2].y, 210);
    for (const Event& event : events) {
        EXPECT_EQ(event.gadget, kEditorCanvas);
    }
}

}  // namespace
}  // namespace kelvaro::contract
