#include <string>

#include "tests/contract/seam_fixture.h"

namespace kelvaro::contract {
namespace {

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
        const std::vector<Event> events = drainEvents();
        EXPECT_EQ(events.size(), c.edits);
        for (const Event& event : events) {
            EXPECT_EQ(event.type, EventType::Gadget);
            EXPECT_EQ(event.gadget, c.gadget);
            EXPECT_EQ(event.kind, GadgetEventKind::Changed);
        }
    }
}

TEST_F(FieldEdits, ProgrammaticChangesReportNothing) {
    EXPECT_EQ(platform::gadgetText(kOnionCombo), "5");
    EXPECT_EQ(platform::gadgetText(kFpsField), "20");
    platform::setSliderRange(kPreviewSlider, 0, 4);
    platform::setSliderPosition(kPreviewSlider, 3);
    platform::setSliderRange(kPreviewSlider, 0, 1);  // clamps the position
    platform::setToggleDown(kPlayButton, true);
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
