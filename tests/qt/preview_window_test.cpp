/*
 * Checks the preview window, a fixed-size dialog owned by the main window. The fixture opens it on
 * top of the main window's fixture and closes it first when a test ends. The tests compare the
 * window and its gadgets with the expected layout, then cover closing, the return of the keyboard
 * focus and opening the window a second time.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QWindow>

#include "tests/qt/main_window_fixture.h"

namespace kelvaro::platform::qt {
namespace {

class PreviewWindowTest : public MainWindowTest {
protected:
    // The main window must exist first, as it becomes the preview's parent. Draining afterwards
    // throws away what opening reported, so a test starts with an empty queue.
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(openPreviewWindow(previewWindowSpec()));
        drainEvents();
    }
    // Runs in the reverse order of SetUp, so the owned window goes before its owner. Some tests
    // have closed the preview already, so closeWindow must accept a window that is no longer open.
    void TearDown() override {
        closeWindow(kPreviewWindow);
        MainWindowTest::TearDown();
    }
};

TEST_F(PreviewWindowTest, IsAFixedOwnedWindowWithCloseBoxOnly) {
    QWidget* window = previewWindowWidget();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(isWindowOpen(kPreviewWindow));
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->parentWidget(), mainWindowWidget());
    // Owned on the desktop too, so a window manager keeps it in front of the main window. On X11
    // only dialog-type windows carry their owner as WM_TRANSIENT_FOR.
    ASSERT_NE(window->windowHandle(), nullptr);
    EXPECT_EQ(window->windowHandle()->transientParent(), mainWindowWidget()->windowHandle());
    EXPECT_EQ(window->windowType(), Qt::Dialog);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vorschau"));
    EXPECT_EQ(window->size(), QSize(400, 455));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_GE(window->x(), 0);
    EXPECT_GE(window->y(), 0);
}

TEST_F(PreviewWindowTest, GadgetsSitWhereTheLayoutPutsThem) {
    EXPECT_EQ(gadgetWidget(kPreviewCanvas)->geometry(), QRect(0, 0, 400, 400));

    auto* slider = qobject_cast<QSlider*>(gadgetWidget(kPreviewSlider));
    ASSERT_NE(slider, nullptr);
    // The rows stack up: canvas to 400, slider to 430, then the controls, 20 pixels high, which
    // leave 5 of the window's 455 pixels free.
    EXPECT_EQ(slider->geometry(), QRect(0, 400, 400, 30));
    EXPECT_EQ(slider->orientation(), Qt::Horizontal);
    EXPECT_EQ(slider->tickPosition(), QSlider::NoTicks);
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 10);

    auto* play = qobject_cast<QPushButton*>(gadgetWidget(kPlayButton));
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->geometry(), QRect(5, 430, 30, 20));
    EXPECT_EQ(play->text(), QStringLiteral("Play"));
    EXPECT_TRUE(play->isCheckable());
    EXPECT_FALSE(isToggleDown(kPlayButton));

    auto* fps = qobject_cast<QLineEdit*>(gadgetWidget(kFpsField));
    ASSERT_NE(fps, nullptr);
    EXPECT_EQ(fps->geometry(), QRect(90, 430, 40, 20));
    EXPECT_TRUE(fps->hasFrame());
    EXPECT_EQ(gadgetText(kFpsField), "20");

    const QList<QLabel*> labels = previewWindowWidget()->findChildren<QLabel*>();
    // The search covers nested children too, so a second label anywhere in the window fails here.
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("FPS:"));
    // The label spans columns 60 to 89 and so ends right where the field begins.
    EXPECT_EQ(labels[0]->geometry(), QRect(60, 433, 30, 15));
}

// The reports of the slider, the play button and the close box are the contract's; Qt has to
// refuse the close event, so that the window stays shown, and take the gadgets' widgets when the
// program closes it.
TEST_F(PreviewWindowTest, CloseBoxLeavesTheWindowShownAndClosingTakesTheGadgetsWidgets) {
    QWidget* window = previewWindowWidget();
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    drainEvents();

    closeWindow(kPreviewWindow);
    for (int gadget : {kPreviewCanvas, kPreviewSlider, kPlayButton, kFpsField}) {
        EXPECT_EQ(gadgetWidget(gadget), nullptr) << gadget;
    }
}

TEST_F(PreviewWindowTest, TakesTheKeyboardAndHandsItBackToTheMainWindowWhenClosed) {
    // Activation is asynchronous, so this handles events until the window is active or a timeout
    // passes.
    EXPECT_TRUE(QTest::qWaitForWindowActive(previewWindowWidget()));
    closeWindow(kPreviewWindow);
    EXPECT_TRUE(QTest::qWaitForWindowActive(mainWindowWidget()));
}

TEST_F(PreviewWindowTest, OpeningAgainBuildsAFreshWindow) {
    // Both gadgets are moved away from their starting values, so finding "20" and a raised button
    // afterwards proves that the gadgets were built anew and not kept.
    qobject_cast<QLineEdit*>(gadgetWidget(kFpsField))->setText(QStringLiteral("7"));
    setToggleDown(kPlayButton, true);
    ASSERT_TRUE(openPreviewWindow(previewWindowSpec()));
    EXPECT_EQ(gadgetText(kFpsField), "20");
    EXPECT_FALSE(isToggleDown(kPlayButton));
    int ownedWindows = 0;
    for (QWidget* child :
         mainWindowWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // The main window's direct children include plain widgets as well, so only those that are
        // windows count. A total of 2 would mean that the earlier preview was left behind, or was
        // only marked for later deletion.
        ownedWindows += child->isWindow() ? 1 : 0;
    }
    EXPECT_EQ(ownedWindows, 1);
}

}  // namespace
}  // namespace kelvaro::platform::qt
