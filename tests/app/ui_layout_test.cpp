#include "app/ui_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "figure/pose.h"
#include "platform/ids.h"

namespace kelvaro {
namespace {

// Every platform builds the toolbar from this list alone, so a button's icon, place and
// separators are decided here and nowhere else.
TEST(ToolbarLayout, ButtonsInMenuOrderEachWithItsOwnIconAndSeparatorsBetweenGroups) {
    struct Case {
        bool separator;
        int command;
        const char* icon;
        const char* tooltip;
    };
    const Case expected[] = {
        {false, kCmdNew, "new", "Neu"},
        {false, kCmdLoadProject, "open", "Projekt laden"},
        {false, kCmdSaveProject, "save", "Projekt speichern"},
        {true, -1, "", ""},
        {false, kCmdNewFrame, "new_frame", "Neues Bild erstellen"},
        {false, kCmdCreateSeries, "series", "Bilderserie erstellen"},
        {false, kCmdRemoveFrame, "remove_frame", "Bild entfernen"},
        {true, -1, "", ""},
        {false, kCmdPreview, "preview", "Vorschau"},
        {true, -1, "", ""},
        {false, kCmdExportImages, "export", "Bilder exportieren"},
    };
    const std::vector<ToolbarButtonSpec> buttons = toolbarSpecs();
    ASSERT_EQ(buttons.size(), std::size(expected));
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(std::to_string(i) + ": " + expected[i].tooltip);
        EXPECT_EQ(buttons[i].separator, expected[i].separator);
        EXPECT_EQ(buttons[i].command, expected[i].command);
        EXPECT_EQ(buttons[i].icon, expected[i].icon);
        EXPECT_EQ(buttons[i].tooltip, expected[i].tooltip);
    }
}

// The status bar of at least 18 pixels must fit below the canvases even where the menu bar
// takes its height out of the client area.
TEST(MainWindowLayout, CanvasesEndAt440AndAStatusBarFitsBelowThemUnderACompactMenuBar) {
    const MainWindowSpec spec = mainWindowSpec();
    EXPECT_EQ(spec.canvasBottom, kCanvasTop + kCanvasSize);
    EXPECT_EQ(spec.canvasBottom, 440);
    EXPECT_EQ(spec.menuBarHeight, 22);
    EXPECT_EQ(statusBarSpec().minimumHeight, 18);
    EXPECT_GE(spec.clientHeight - spec.menuBarHeight - spec.canvasBottom,
              statusBarSpec().minimumHeight);
}

// Every desktop reads the toolbar's room from the window's description: it ends where the
// canvases begin.
TEST(MainWindowLayout, TheToolbarHasTheRoomAboveTheCanvases) {
    EXPECT_EQ(mainWindowSpec().toolbarHeight, 40);
    EXPECT_EQ(mainWindowGadgets().editorCanvas.y, mainWindowSpec().toolbarHeight);
    EXPECT_EQ(mainWindowGadgets().strip.y, mainWindowSpec().toolbarHeight);
}

TEST(MainWindowLayout, TheStripSitsRightOfTheEditorWithItsScrollBarAlongItsRightEdge) {
    const MainWindowGadgets gadgets = mainWindowGadgets();
    EXPECT_EQ(gadgets.editorCanvas, (Rect{0, kCanvasTop, kCanvasSize, kCanvasSize}));
    const Rect& strip = gadgets.strip;
    EXPECT_GT(strip.x, gadgets.editorCanvas.x + gadgets.editorCanvas.width);
    EXPECT_LE(strip.x + strip.width, kMainClientWidth);
    EXPECT_EQ(strip.y + strip.height, mainWindowSpec().canvasBottom);
    // The canvas and the bar share the strip without a gap, the bar at the right.
    EXPECT_EQ(gadgets.stripCanvas, (Rect{strip.x, strip.y, strip.width - 20, strip.height}));
    EXPECT_EQ(gadgets.stripScrollBar,
              (Rect{strip.x + strip.width - 20, strip.y, 20, strip.height}));
}

TEST(MainWindowLayout, WindowPointsReachTheEditorCanvasBelowTheToolbar) {
    Figure figure{};
    applyDefaultPose(figure);
    recomputeOffsets(figure);
    EXPECT_EQ(canvasPointFromWindow({200, 130}), (Point{200, 90}));
    EXPECT_EQ(pickBoneAt(figure, canvasPointFromWindow({200, 90 + 40})), 9);
    // The pointer outside the window reads as (-1, -1): nothing is near it.
    EXPECT_EQ(pickBoneAt(figure, canvasPointFromWindow({-1, -1})), -1);
}

}  // namespace
}  // namespace kelvaro
