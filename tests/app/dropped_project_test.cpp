#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/application.h"
#include "platform/events.h"
#include "platform/ids.h"
#include "support/app_fixture.h"
#include "support/scripted_platform.h"
#include "support/text.h"

namespace kelvaro {
namespace {

namespace fs = std::filesystem;

// A project file dropped from a file manager onto the main window.
class DroppedProjectTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Three frames on disk, then back to a fresh start.
        addFrames(2);
        scripted::desktop().saveAnswers.push_back(project);
        scripted::pushCommand(kCmdSaveProject);
        ASSERT_TRUE(runQueued());
        scripted::pushCommand(kCmdNew);
        ASSERT_TRUE(runQueued());
        ASSERT_EQ(doc().frames.size(), 1);
        scripted::desktop().dialogTitles.clear();
    }

    void drop(const std::string& path) {
        scripted::desktop().events.push_back(openFileEvent(kMainWindow, path));
        ASSERT_TRUE(runQueued());
    }

    // The message "Projekt laden" gives for the same file through its dialog, after its
    // question about unsaved work is answered No and taken off the record.
    std::string dialogMessage(const std::string& path) {
        const bool asks = !doc().projectSaved;
        if (asks)
            scripted::desktop().questionAnswers.push_back(Answer::No);
        scripted::desktop().openAnswers.push_back(path);
        scripted::pushCommand(kCmdLoadProject);
        EXPECT_TRUE(runQueued());
        if (asks && !scripted::desktop().questions.empty())
            scripted::desktop().questions.pop_back();
        const std::string text =
            scripted::desktop().errors.empty() ? "" : scripted::desktop().errors[0].text;
        scripted::desktop().errors.clear();
        scripted::desktop().dialogTitles.clear();
        return text;
    }

    TempDir dir;
    const std::string project = dir.path("walk.kvr");
};

TEST_F(DroppedProjectTest, UnsavedWorkIsAskedAboutBeforeTheDropReplacesIt) {
    struct Case {
        const char* name;
        bool unsaved;
        std::optional<Answer> answer;  // nothing: no question expected
        const char* saveAs = nullptr;  // Yes: the save dialog's answer; nullptr cancels it
        bool loaded;
    } cases[] = {
        {"nothing unsaved: no question", false, std::nullopt, nullptr, true},
        {"Cancel keeps the work", true, Answer::Cancel, nullptr, false},
        {"No discards it", true, Answer::No, nullptr, true},
        {"Yes saves it first", true, Answer::Yes, "kept.kvr", true},
        {"Yes with the save cancelled keeps it", true, Answer::Yes, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!doc().projectSaved)
            scripted::desktop().questionAnswers.push_back(Answer::No);
        scripted::pushCommand(kCmdNew);
        ASSERT_TRUE(runQueued());
        scripted::desktop().questions.clear();
        if (c.unsaved)
            addFrames(1);
        const int framesBefore = doc().frames.size();
        if (c.answer)
            scripted::desktop().questionAnswers.push_back(*c.answer);
        if (c.saveAs != nullptr)
            scripted::desktop().saveAnswers.push_back(dir.path(c.saveAs));

        drop(project);

        EXPECT_EQ(scripted::desktop().questions.size(), c.answer ? 1u : 0u);
        EXPECT_TRUE(scripted::desktop().questionAnswers.empty());
        EXPECT_TRUE(scripted::desktop().errors.empty());
        // The file itself is taken as dropped: no open dialog.
        for (const std::string& title : scripted::desktop().dialogTitles) {
            EXPECT_NE(title, "Projekt laden");
        }
        if (c.saveAs != nullptr) {
            EXPECT_TRUE(fs::exists(dir.path(c.saveAs)));
        }
        if (c.loaded) {
            EXPECT_EQ(doc().frames.size(), 3);
            EXPECT_EQ(strip().items.size(), 3);
            EXPECT_EQ(strip().selectedIndex, 2);
            EXPECT_TRUE(doc().projectSaved);
        } else {
            EXPECT_EQ(doc().frames.size(), framesBefore);
            EXPECT_EQ(strip().items.size(), framesBefore);
            EXPECT_FALSE(doc().projectSaved);
        }
        scripted::desktop().questions.clear();
        scripted::desktop().dialogTitles.clear();
    }
}

// Discarding the work and then finding the file unfit must not lose the work either.
TEST_F(DroppedProjectTest, RefusedFileKeepsTheProjectAndGivesTheLoadsMessage) {
    struct Case {
        const char* name;
        const char* content;  // nullptr: a folder
    } cases[] = {
        {"no group", "; nothing\r\nL\xE4nge0 = 5\r\n"},
        {"empty", ""},
        {"folder", nullptr},
    };
    addFrames(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path(std::string(c.name) + ".kvr");
        if (c.content == nullptr) {
            fs::create_directory(path);
        } else {
            std::ofstream(path, std::ios::binary) << c.content;
        }
        const std::string expected = dialogMessage(path);
        ASSERT_FALSE(expected.empty());

        scripted::desktop().questionAnswers.push_back(Answer::No);
        drop(path);
        ASSERT_EQ(scripted::desktop().errors.size(), 1u);
        EXPECT_EQ(scripted::desktop().errors[0].caption, "Projekt laden");
        EXPECT_EQ(scripted::desktop().errors[0].text, expected);
        EXPECT_EQ(doc().frames.size(), 2);
        EXPECT_EQ(strip().items.size(), 2);
        EXPECT_FALSE(doc().projectSaved);
        scripted::desktop().errors.clear();
    }
}

// The file can be gone by the time the drop is handled; unlike the open dialog's way, the user
// did not just pick it, so the drop says so.
TEST_F(DroppedProjectTest, FileGoneBeforeTheDropIsHandledIsNamed) {
    fs::remove(project);
    drop(project);
    ASSERT_EQ(scripted::desktop().errors.size(), 1u);
    const std::string& text = scripted::desktop().errors[0].text;
    EXPECT_TRUE(contains(text, "„" + project + "“")) << text;
    EXPECT_TRUE(contains(text, "nicht gefunden")) << text;
    EXPECT_EQ(doc().frames.size(), 1);
    EXPECT_TRUE(doc().projectSaved);
}

}  // namespace
}  // namespace kelvaro
