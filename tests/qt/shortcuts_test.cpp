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

// The shortcuts themselves are the contract's; here, the keys only Qt tells apart: the keypad's
// Delete, and Alt, which the shortcuts never hold.
TEST_F(ShortcutTest, KeypadDeleteRemovesAFrameAsDeleteDoes) {
    QLineEdit* field = focusOnionField();
    QTest::keyClick(field, Qt::Key_Delete, Qt::KeypadModifier);
    const std::vector<Event> events = drainEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, EventType::Command);
    EXPECT_EQ(events[0].command, kCmdRemoveFrame);
    EXPECT_EQ(field->text(), QStringLiteral("5"));
}

TEST_F(ShortcutTest, CombinationsWithAltMatchNothing) {
    const KeyCase cases[] = {
        {"Alt+N", Qt::Key_N, Qt::AltModifier, -1},
        {"Ctrl+Alt+S", Qt::Key_S, Qt::ControlModifier | Qt::AltModifier, -1},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::keyClick(focusOnionField(), c.key, c.modifiers);
        EXPECT_TRUE(besidesChangesOf(kOnionCombo, drainEvents()).empty());
    }
}

}  // namespace
}  // namespace kelvaro::platform::qt
