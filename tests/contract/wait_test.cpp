#include <cstdint>
#include <optional>

#include "tests/contract/seam_fixture.h"
#include "tests/support/system_features.h"

namespace kelvaro::contract {
namespace {

using WaitForEvents = SeamTest;

// A due preview step must be neither missed nor taken early, nor much later.
TEST_F(WaitForEvents, WithoutEventsEndsAtItsDeadlineAndNotBefore) {
    for (const int ms : {0, 1, 2, 7, 30, 70}) {
        SCOPED_TRACE(ms);
        const std::int64_t deadline = platform::monotonicMillis() + ms;
        EXPECT_EQ(platform::waitEvent(deadline).type, EventType::None);
        EXPECT_GE(platform::monotonicMillis(), deadline);
        EXPECT_LT(platform::monotonicMillis(), deadline + 40);
    }
}

// At rest the loop sleeps until the user does something: a wake that brings no event (a moment
// of the desktop's own, a picture of the strip presented) must not end the wait.
TEST_F(WaitForEvents, WithoutADeadlineOnlyAnEventEndsIt) {
    const Image picture(20, 20, rgb(200, 30, 90));
    const std::int64_t start = platform::monotonicMillis();
    actAfter(20, [] {});
    actAfter(30, [&picture] {
        test::onTheStripsThread([&picture] { platform::presentCanvas(kEditorCanvas, picture); });
    });
    actAfter(60, [] { pressButton(kEditorCanvas, Button::Left, {3, 4}); });
    const Event first = platform::waitEvent(std::nullopt);
    EXPECT_GE(platform::monotonicMillis() - start, 60);
    EXPECT_EQ(first.type, EventType::Gadget);
    EXPECT_EQ(first.gadget, kEditorCanvas);
    EXPECT_EQ(first.kind, GadgetEventKind::LeftButtonDown);
    EXPECT_EQ(first.y, 4);
    // The press's second kind was pending with it and waits for the next call.
    EXPECT_EQ(platform::waitEvent(std::nullopt).kind, GadgetEventKind::LeftClick);
    EXPECT_EQ(shownPixels(kEditorCanvas).pixel(19, 19), rgb(200, 30, 90));
}

TEST_F(WaitForEvents, WithoutADeadlineACommandEndsItToo) {
    const std::int64_t start = platform::monotonicMillis();
    actAfter(50, [] { clickToolbarButton(kCmdNew); });
    const Event first = platform::waitEvent(std::nullopt);
    EXPECT_GE(platform::monotonicMillis() - start, 50);
    EXPECT_EQ(first.type, EventType::Command);
    EXPECT_EQ(first.command, kCmdNew);
    EXPECT_EQ(platform::waitEvent(0).type, EventType::None);
}

TEST_F(WaitForEvents, AnEventBeforeTheDeadlineEndsTheWaitAtOnce) {
    const std::int64_t start = platform::monotonicMillis();
    actAfter(10, [] { turnWheel(kStripCanvas, {1, 2}, 120); });
    const Event event = platform::waitEvent(start + 5000);
    EXPECT_LT(platform::monotonicMillis() - start, 5000);
    EXPECT_EQ(event.kind, GadgetEventKind::Wheel);
    EXPECT_EQ(event.wheelNotches, 1);
}

TEST_F(WaitForEvents, ADeadlineAlreadyPastReturnsWhatIsPending) {
    const std::int64_t past = platform::monotonicMillis() - 10;
    EXPECT_EQ(platform::waitEvent(past).type, EventType::None);
    EXPECT_LT(platform::monotonicMillis() - past, 30);

    pressButton(kStripCanvas, Button::Right, {8, 9});
    EXPECT_EQ(platform::waitEvent(past).kind, GadgetEventKind::RightButtonDown);
    EXPECT_EQ(platform::waitEvent(past).kind, GadgetEventKind::RightClick);
    EXPECT_EQ(platform::waitEvent(past).type, EventType::None);
}

}  // namespace
}  // namespace kelvaro::contract
