#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "app/application.h"
#include "frames/frame_strip.h"
#include "tests/qt/main_window_fixture.h"

namespace kelvaro::platform::qt {
namespace {

// Sends the event straight to the widget, in its own coordinates and with the matching global
// ones. The pixel delta stays empty, so the angle is the only measure of the turn; 120 is one
// notch, positive away from the user.
void sendWheel(QWidget* widget, QPoint position, int angleDelta) {
    QWheelEvent wheel(QPointF(position), QPointF(widget->mapToGlobal(position)), QPoint(),
                      QPoint(0, angleDelta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QCoreApplication::sendEvent(widget, &wheel);
}

TEST_F(MainWindowTest, ClickingTheStripGivesItTheFocus) {
    QWidget* canvas = gadgetWidget(kStripCanvas);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(canvas->hasFocus());
}

// The range itself is the desktops' shared arithmetic (tests/desktop), and the user's moves on the
// bar are the contract's; here, that Qt's bar takes the range as Qt counts: its maximum is the
// last position, the page a step of its own.
TEST_F(MainWindowTest, ScrollBarRunsFromZeroToMaximumMinusPage) {
    struct Case {
        const char* name;
        int maximum;
        int page;
        int position;
        int expectedTop;
        int expectedPosition;
    };
    const Case cases[] = {
        {"eighth item scrolls to the end", 490, 400, 480, 90, 90},
        {"negative position", 490, 400, -5, 90, 0},
        {"as created", 100, 400, 0, 0, 0},
    };
    QScrollBar* bar = scrollBarWidget(stripScrollBar);
    ASSERT_NE(bar, nullptr);
    EXPECT_GE(stripScrollBar, 7);  // never one of the fixed gadget numbers
    EXPECT_EQ(bar->orientation(), Qt::Vertical);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setScrollBar(stripScrollBar, c.maximum, c.page, c.position);
        EXPECT_EQ(bar->minimum(), 0);
        EXPECT_EQ(bar->maximum(), c.expectedTop);
        EXPECT_EQ(bar->pageStep(), c.page);
        EXPECT_EQ(bar->singleStep(), 1);
        EXPECT_EQ(scrollBarPosition(stripScrollBar), c.expectedPosition);
    }
    EXPECT_TRUE(drainEvents().empty());
}

// The wheel over the strip's scroll bar goes the way of the wheel over the strip: 40 pixels a
// notch, clamped to the content, through the same dispatch the loop uses.
TEST_F(MainWindowTest, WheelOverTheStripScrollBarScrollsLikeTheStrip) {
    AppState state;
    state.doc.strip = createFrameStrip(kStripCanvas, mainWindowGadgets().strip);
    ASSERT_TRUE(state.doc.strip);
    FrameStrip& strip = *state.doc.strip;
    for (int i = 0; i < 10; ++i) {
        stripInsertItem(&strip, strip.items.size(), Figure{});
    }
    ASSERT_EQ(strip.scrollPosition, 210);  // 10 rows of 60, a margin of 10, a view of 400
    QWidget* bar = scrollBarWidget(strip.scrollBar);
    QWidget* canvas = gadgetWidget(kStripCanvas);
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(canvas, nullptr);

    struct Case {
        const char* name;
        int angleDelta;
        int position;
    };
    const Case cases[] = {
        {"one notch away from the user", 120, 170},
        {"two notches toward the user", -240, 210},  // 250 clamped to the end
        {"less than a notch", 100, 210},
        {"four notches away", 480, 50},
        {"past the top", 240, 0},
    };
    for (QWidget* target : {bar, canvas}) {
        SCOPED_TRACE(target == bar ? "scroll bar" : "canvas");
        setScrollBar(strip.scrollBar, strip.scrollMaximum, strip.pageLength, 210);
        strip.scrollPosition = 210;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            sendWheel(target, QPoint(10, 200), c.angleDelta);
            for (const Event& event : drainEvents()) {
                dispatchGadgetEvent(state, event);
            }
            EXPECT_EQ(strip.scrollPosition, c.position);
            EXPECT_EQ(scrollBarPosition(strip.scrollBar), c.position);
        }
    }
    state.doc.strip.reset();
}

}  // namespace
}  // namespace kelvaro::platform::qt
