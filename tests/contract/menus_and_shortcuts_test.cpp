/*
 * Plays the user's choices in the menus, on the toolbar and on the keyboard, then compares the
 * commands that reach the event loop with the ids in the specs the window was built from. Input is
 * made first and drained afterwards, so a wrong order, a lost command and a doubled one all show
 * in the resulting list. The shortcut tests also read the focused field's text, because one key
 * press must act on the window or on the field, not on both.
 */
#include <vector>

#include "tests/contract/seam_fixture.h"

namespace kelvaro::contract {
namespace {

// Keeps the order and any duplicates and drops other event types, so a change reported by a field
// does not disturb a comparison of commands.
std::vector<int> commandsOf(const std::vector<Event>& events) {
    std::vector<int> commands;
    for (const Event& event : events) {
        if (event.type == EventType::Command) {
            commands.push_back(event.command);
        }
    }
    return commands;
}

using Menus = SeamTest;

// The loop acts on commands in the order the user gave them, a close box in between included.
TEST_F(Menus, EveryItemDeliversItsCommandInTheOrderChosen) {
    std::vector<int> chosen;
    for (const MenuSpec& menu : menuSpecs()) {
        for (const MenuItemSpec& item : menu.items) {
            if (item.kind == MenuItemSpec::Kind::Item) {
                chooseMenuItem(item.command);
                chosen.push_back(item.command);
            }
        }
    }
    // Without this count an empty or shortened spec would leave the loops below with little or
    // nothing to compare.
    ASSERT_EQ(chosen.size(), 10u);
    requestClose(kMainWindow);
    const std::vector<Event> events = drainEvents();
    ASSERT_EQ(events.size(), chosen.size() + 1);
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].type, EventType::Command);
        EXPECT_EQ(events[i].command, chosen[i]);
    }
    EXPECT_EQ(events.back().type, EventType::CloseRequest);
    EXPECT_EQ(events.back().window, kMainWindow);
    // The close box only asks: the window must still be open after its request was delivered.
    EXPECT_TRUE(platform::isWindowOpen(kMainWindow));
}

using Toolbar = SeamTest;

TEST_F(Toolbar, EveryButtonDeliversItsCommandOnceInTheOrderClicked) {
    std::vector<int> clicked;
    for (const ToolbarButtonSpec& button : toolbarSpecs()) {
        if (!button.separator) {
            clickToolbarButton(button.command);
            clicked.push_back(button.command);
        }
    }
    ASSERT_EQ(clicked.size(), 8u);
    const std::vector<Event> events = drainEvents();
    EXPECT_EQ(events.size(), clicked.size());
    EXPECT_EQ(commandsOf(events), clicked);
}

struct KeyCase {
    const char* name;
    int key;
    Modifiers modifiers;
    int command;
};

constexpr int kDelete = static_cast<int>(Key::Delete);
constexpr Modifiers kCtrlShift = static_cast<Modifiers>(static_cast<unsigned>(Modifiers::Ctrl) |
                                                        static_cast<unsigned>(Modifiers::Shift));

using Shortcuts = SeamTest;

// A shortcut pressed while the onion field has the focus is the window's: the field must not
// take the letter (or lose its text to Delete) as well.
TEST_F(Shortcuts, DeliverOneCommandEachBeforeTheFocusedFieldSeesThem) {
    // Delete and Shift+E share one command, so the list is matched by key and not by command.
    const KeyCase cases[] = {
        {"Ctrl+N", 'N', Modifiers::Ctrl, kCmdNew},
        {"Ctrl+O", 'O', Modifiers::Ctrl, kCmdLoadProject},
        {"Ctrl+S", 'S', Modifiers::Ctrl, kCmdSaveProject},
        {"Shift+N", 'N', Modifiers::Shift, kCmdNewFrame},
        {"Shift+B", 'B', Modifiers::Shift, kCmdCreateSeries},
        {"Shift+E", 'E', Modifiers::Shift, kCmdRemoveFrame},
        {"Delete", kDelete, Modifiers::None, kCmdRemoveFrame},
        {"Ctrl+V", 'V', Modifiers::Ctrl, kCmdPreview},
        {"Ctrl+E", 'E', Modifiers::Ctrl, kCmdExportImages},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        pressKeyInField(kOnionCombo, c.key, c.modifiers);
        EXPECT_EQ(commandsOf(drainEvents()), std::vector<int>{c.command});
        // The key lands with the cursor before the 5, so a Delete that also reached the field
        // would leave it empty, and a letter would stand in front of the digit.
        EXPECT_EQ(platform::gadgetText(kOnionCombo), "5");
    }
}

TEST_F(Shortcuts, MatchOnlyTheirExactModifiers) {
    const KeyCase cases[] = {
        {"Ctrl+Shift+N", 'N', kCtrlShift, -1},
        {"Shift+Delete", kDelete, Modifiers::Shift, -1},
        {"Ctrl+Delete", kDelete, Modifiers::Ctrl, -1},
        {"Ctrl+B", 'B', Modifiers::Ctrl, -1},
        {"Shift+S", 'S', Modifiers::Shift, -1},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        pressKeyInField(kOnionCombo, c.key, c.modifiers);
        EXPECT_TRUE(commandsOf(drainEvents()).empty());
    }
    // The unmatched keys above may have edited the field, so it is set back to "5" and the events
    // from that are discarded.
    clearField(kOnionCombo);
    typeIntoField(kOnionCombo, "5");
    drainEvents();
    // A plain letter is the field's.
    pressKeyInField(kOnionCombo, 'N', Modifiers::None);
    EXPECT_TRUE(commandsOf(drainEvents()).empty());
    // The letter goes in at the cursor, before the 5, and in lower case because Shift is not held.
    EXPECT_EQ(platform::gadgetText(kOnionCombo), "n5");
}

// The preview window's keys are its own: Delete there edits the speed, it removes no frame.
TEST_F(Shortcuts, RestWhileThePreviewWindowIsActive) {
    ASSERT_TRUE(platform::openPreviewWindow(previewWindowSpec()));
    windowsShown();
    drainEvents();
    pressKeyInField(kFpsField, kDelete, Modifiers::None);
    pressKeyInField(kFpsField, 'N', Modifiers::Ctrl);
    EXPECT_TRUE(commandsOf(drainEvents()).empty());
    // Delete took the character at the cursor and left "0"; Ctrl+N added nothing.
    EXPECT_EQ(platform::gadgetText(kFpsField), "0");
}

}  // namespace
}  // namespace kelvaro::contract
