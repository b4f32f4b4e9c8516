#include <optional>
#include <string>
#include <vector>

#include "tests/contract/seam_fixture.h"

namespace kelvaro::contract {
namespace {

// The reports of one gadget among the pending events; a kind only where the loop examines it.
void expectReports(int gadget, std::size_t count,
                   std::optional<GadgetEventKind> kind = std::nullopt) {
    const std::vector<Event> events = drainEvents();
    EXPECT_EQ(events.size(), count);
    for (const Event& event : events) {
        EXPECT_EQ(event.type, EventType::Gadget);
        EXPECT_EQ(event.gadget, gadget);
        if (kind) {
            EXPECT_EQ(event.kind, *kind);
        }
    }
}

class FieldEdits : public SeamTest {
protected:
    void SetUp() override {
        SeamTest::SetUp();
        ASSERT_TRUE(platform::openPreviewWindow(previewWindowSpec()));
        windowsShown();
        drainEvents();
    }
};

// The loop sleeps until something happens and reads the fields itself, so each edit the user
// makes has to wake it with one Changed event.
TEST_F(FieldEdits, EachEditReportsOneChangeAndTheTextReadsBack) {
    struct Case {
        const char* name;
        int gadget;
        const char* typed;
        std::string text;
        std::size_t edits;  // the clearing and one per character the field took
    };
    const Case cases[] = {
        {"onion field", kOnionCombo, "12", "12", 3},
        {"onion field refuses a fourth character", kOnionCombo, "1234", "123", 4},
        {"onion field takes any character", kOnionCombo, "a-", "a-", 3},
        {"rate field", kFpsField, "12", "12", 3},
        {"rate field takes any text", kFpsField, "7 fps", "7 fps", 6},
        {"rate field emptied", kFpsField, "", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearField(c.gadget);
        typeIntoField(c.gadget, c.typed);
        EXPECT_EQ(platform::gadgetText(c.gadget), c.text);
        expectReports(c.gadget, c.edits, GadgetEventKind::Changed);
    }
}

// Typing goes on after what the field shows; the onion field still takes three characters.
TEST_F(FieldEdits, TypingAfterTheTextAppendsToItUpToTheLimit) {
    typeIntoField(kOnionCombo, "12");
    EXPECT_EQ(platform::gadgetText(kOnionCombo), "512");
    expectReports(kOnionCombo, 2, GadgetEventKind::Changed);
    typeIntoField(kOnionCombo, "7");
    EXPECT_EQ(platform::gadgetText(kOnionCombo), "512");
    expectReports(kOnionCombo, 0);
    typeIntoField(kFpsField, "5");
    EXPECT_EQ(platform::gadgetText(kFpsField), "205");
    expectReports(kFpsField, 1, GadgetEventKind::Changed);
}

TEST_F(FieldEdits, ProgrammaticChangesReportNothing) {
    EXPECT_EQ(platform::gadgetText(kOnionCombo), "5");
    EXPECT_EQ(platform::gadgetText(kFpsField), "20");
    platform::setSliderRange(kPreviewSlider, 0, 4);
    platform::setSliderPosition(kPreviewSlider, 3);
    platform::setSliderRange(kPreviewSlider, 0, 1);  // clamps the position
    platform::setToggleDown(kPlayButton, true);
    platform::setScrollBar(stripScrollBar, 300, 400, 50);
    EXPECT_EQ(platform::scrollBarPosition(stripScrollBar), 0) << "a page longer than the range";
    platform::setScrollBar(stripScrollBar, 1000, 400, 700);
    EXPECT_EQ(platform::scrollBarPosition(stripScrollBar), 600) << "the last page ends at 1000";
    platform::setScrollBar(stripScrollBar, 1000, 400, 100);
    platform::setStatusFieldText(kAngleField, "Winkel: 90\u00B0");
    platform::presentCanvas(kEditorCanvas, Image(400, 400, rgb(255, 255, 255)));
    EXPECT_EQ(platform::sliderPosition(kPreviewSlider), 1);
    EXPECT_TRUE(platform::isToggleDown(kPlayButton));
    // A second preview replaces the first with a fresh rate field.
    ASSERT_TRUE(platform::openPreviewWindow(previewWindowSpec()));
    windowsShown();
    EXPECT_TRUE(drainEvents().empty());
    EXPECT_EQ(platform::sliderPosition(kPreviewSlider), 0);
    EXPECT_EQ(platform::scrollBarPosition(stripScrollBar), 100);
    EXPECT_EQ(platform::gadgetText(kFpsField), "20");
}

// Moves the user makes wake the loop as edits do, one report a change, none where nothing
// moved; the loop then reads the new value itself.
TEST_F(FieldEdits, EachUserMoveOfAControlReportsOneChange) {
    platform::setScrollBar(stripScrollBar, 1000, 400, 100);
    platform::setSliderRange(kPreviewSlider, 0, 4);
    platform::setSliderPosition(kPreviewSlider, 3);
    struct Step {
        int position;
        std::size_t reports;
    };
    for (const Step step : {Step{500, 1}, Step{600, 1}, Step{600, 0}}) {
        SCOPED_TRACE(step.position);
        pageScrollBarDown(stripScrollBar);
        expectReports(stripScrollBar, step.reports, GadgetEventKind::Changed);
        EXPECT_EQ(platform::scrollBarPosition(stripScrollBar), step.position);
    }
    platform::setScrollBar(stripScrollBar, 1000, 400, 0);
    for (const Step step : {Step{1, 1}, Step{2, 1}}) {
        SCOPED_TRACE(step.position);
        stepScrollBarDown(stripScrollBar);
        expectReports(stripScrollBar, step.reports, GadgetEventKind::Changed);
        EXPECT_EQ(platform::scrollBarPosition(stripScrollBar), step.position);
    }
    for (const Step step : {Step{600, 1}, Step{600, 0}}) {
        SCOPED_TRACE(step.position);
        scrollBarToEnd(stripScrollBar);
        expectReports(stripScrollBar, step.reports, GadgetEventKind::Changed);
        EXPECT_EQ(platform::scrollBarPosition(stripScrollBar), step.position);
    }
    stepScrollBarDown(stripScrollBar);
    expectReports(stripScrollBar, 0);
    for (const Step step : {Step{4, 1}, Step{4, 0}}) {
        SCOPED_TRACE(step.position);
        stepSliderRight(kPreviewSlider);
        expectReports(kPreviewSlider, step.reports);
        EXPECT_EQ(platform::sliderPosition(kPreviewSlider), step.position);
    }
    // The button has toggled by the time its click is reported.
    for (const bool down : {true, false}) {
        SCOPED_TRACE(down);
        clickToggle(kPlayButton);
        expectReports(kPlayButton, 1);
        EXPECT_EQ(platform::isToggleDown(kPlayButton), down);
    }
}

using GadgetTexts = SeamTest;

TEST_F(GadgetTexts, TextOfAGadgetThatIsNoFieldOrIsGoneIsEmpty) {
    EXPECT_EQ(platform::gadgetText(kFpsField), "");
    EXPECT_EQ(platform::gadgetText(kEditorCanvas), "");
    EXPECT_EQ(platform::gadgetText(42), "");
    ASSERT_TRUE(platform::openPreviewWindow(previewWindowSpec()));
    EXPECT_EQ(platform::gadgetText(kPreviewSlider), "");
    platform::closeWindow(kPreviewWindow);
    EXPECT_EQ(platform::gadgetText(kFpsField), "");
    EXPECT_EQ(platform::gadgetText(kOnionCombo), "5");
}

}  // namespace
}  // namespace kelvaro::contract
