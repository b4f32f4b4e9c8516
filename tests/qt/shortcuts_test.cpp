/*
 * Sends key presses to text boxes in the Qt windows and reads the queued events back, to check
 * which key combinations become commands. A key case first puts the onion field into a known
 * state, then clicks the key and drains the queue, so its events cannot be counted in the next
 * case. The last test makes the preview window active instead, where the same kind of key press
 * must give no command.
 */
#include <QComboBox>
#include <QLineEdit>

#include "tests/qt/main_window_fixture.h"

namespace kelvaro::platform::qt {
namespace {

class ShortcutTest : public MainWindowTest {
protected:
    // The onion field's text box has the focus, the place where a stray key would do harm.
    QLineEdit* focusOnionField() {
        // The combo box has to be editable: lineEdit() returns null for one that is not, and the
        // field is used at once.
        auto* combo = qobject_cast<QComboBox*>(gadgetWidget(kOnionCombo));
        QLineEdit* field = combo->lineEdit();
        field->setText(QStringLiteral("5"));
        field->setFocus();
        // With the cursor before the 5, a Delete that slips through empties the field and a typed
        // N gives N5, so either shows in the text.
        field->setCursorPosition(0);
        QCoreApplication::processEvents();
        return field;
    }
};

struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int command;  // -1: no command
};

TEST_F(ShortcutTest, EachCombinationDeliversOneCommandBeforeTheTextBoxSeesIt) {
    const KeyCase cases[] = {
        {"Ctrl+N", Qt::Key_N, Qt::ControlModifier, kCmdNew},
        {"Ctrl+O", Qt::Key_O, Qt::ControlModifier, kCmdLoadProject},
        {"Ctrl+S", Qt::Key_S, Qt::ControlModifier, kCmdSaveProject},
        {"Shift+N", Qt::Key_N, Qt::ShiftModifier, kCmdNewFrame},
        {"Shift+B", Qt::Key_B, Qt::ShiftModifier, kCmdCreateSeries},
        {"Shift+E", Qt::Key_E, Qt::ShiftModifier, kCmdRemoveFrame},
        {"Delete", Qt::Key_Delete, Qt::NoModifier, kCmdRemoveFrame},
        {"keypad Delete", Qt::Key_Delete, Qt::KeypadModifier, kCmdRemoveFrame},
        {"Ctrl+V", Qt::Key_V, Qt::ControlModifier, kCmdPreview},
        {"Ctrl+E", Qt::Key_E, Qt::ControlModifier, kCmdExportImages},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        QLineEdit* field = focusOnionField();
        QTest::keyClick(field, c.key, c.modifiers);
        const std::vector<Event> events = drainEvents();
        // Ends the test on an empty queue, because events[0] is read next.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, EventType::Command);
        EXPECT_EQ(events[0].command, c.command);
        EXPECT_EQ(field->text(), QStringLiteral("5"));
    }
}

TEST_F(ShortcutTest, OtherModifierSetsMatchNothing) {
    const KeyCase cases[] = {
        {"Ctrl+Shift+N", Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier, -1},
        {"Alt+N", Qt::Key_N, Qt::AltModifier, -1},
        {"Ctrl+Alt+S", Qt::Key_S, Qt::ControlModifier | Qt::AltModifier, -1},
        {"plain N", Qt::Key_N, Qt::NoModifier, -1},
        {"Shift+Delete", Qt::Key_Delete, Qt::ShiftModifier, -1},
        {"Ctrl+Delete", Qt::Key_Delete, Qt::ControlModifier, -1},
        {"Ctrl+B", Qt::Key_B, Qt::ControlModifier, -1},
        {"Shift+S", Qt::Key_S, Qt::ShiftModifier, -1},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::keyClick(focusOnionField(), c.key, c.modifiers);
        // Unlike the test above, this one leaves the text unchecked: a plain N is ordinary typing
        // for a line edit.
        EXPECT_TRUE(besidesChangesOf(kOnionCombo, drainEvents()).empty());
    }
}

TEST_F(ShortcutTest, ShortcutsRestWhileThePreviewWindowIsActive) {
    ASSERT_TRUE(openPreviewWindow(previewWindowSpec()));
    QWidget* preview = previewWindowWidget();
    preview->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(preview));
    // Drops whatever opening and activating the window queued, so that the check below concerns
    // the two key presses alone.
    drainEvents();

    auto* fps = qobject_cast<QLineEdit*>(gadgetWidget(kFpsField));
    fps->setFocus();
    // Delete acts on the character to the right of the cursor, here the first one.
    fps->setCursorPosition(0);
    QTest::keyClick(fps, Qt::Key_Delete);
    QTest::keyClick(fps, Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(besidesChangesOf(kFpsField, drainEvents()).empty());
    EXPECT_EQ(fps->text(), QStringLiteral("0"));
    closeWindow(kPreviewWindow);
}

}  // namespace
}  // namespace kelvaro::platform::qt
