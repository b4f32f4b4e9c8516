/*
 * Checks that a project handed to openProjectFile or runApplication ends up as it would through
 * the load dialog. The fixture saves a project to load back, or takes the dialog's message for a
 * bad file as the expected text, then opens the same path directly and compares. After a refusal
 * the document must still be the single default frame. The last test runs the whole program from
 * start to close.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/application.h"
#include "figure/pose.h"
#include "platform/files_testing.h"
#include "platform/ids.h"
#include "support/app_fixture.h"
#include "support/scripted_platform.h"
#include "support/text.h"

namespace kelvaro {
namespace {

namespace fs = std::filesystem;

// Opening a project named on the command line, the way a file manager's double click starts
// the program: the same load as "Projekt laden", every refusal included.
class OpenArgumentTest : public AppTest {
protected:
    // Expects the one-frame document of a fresh start: for 3 frames it adds 2 and poses the last,
    // at index 2. That pose is what later tells the loaded project from default frames. The checks
    // are EXPECT because ASSERT needs a function returning void.
    std::string savedProject(int frames) {
        const std::string path = dir.path("walk.kvr");
        addFrames(frames - 1);
        setBonePose(doc().frames.at(frames - 1).bones, 3, 200, 40);
        scripted::desktop().saveAnswers.push_back(path);
        scripted::pushCommand(kCmdSaveProject);
        EXPECT_TRUE(runQueued());
        // Back to a fresh start, as the program is when it opens the argument.
        scripted::pushCommand(kCmdNew);
        EXPECT_TRUE(runQueued());
        return path;
    }
    // The message the open dialog's way gives for the same file, or "" when it gives none.
    std::string dialogMessage(const std::string& path) {
        // Cleared before the load so that errors[0] belongs to it, and again afterwards so that
        // callers can count their own errors from zero.
        scripted::desktop().errors.clear();
        scripted::desktop().openAnswers.push_back(path);
        scripted::pushCommand(kCmdLoadProject);
        EXPECT_TRUE(runQueued());
        const std::string text =
            scripted::desktop().errors.empty() ? "" : scripted::desktop().errors[0].text;
        scripted::desktop().errors.clear();
        return text;
    }
    // The expected figure is built anew by the default pose and its offsets, not copied from the
    // document. A failed ASSERT leaves only this helper, and the calling test goes on.
    void expectDefaultProject(const char* name) {
        ASSERT_EQ(doc().frames.size(), 1) << name;
        Figure fresh{};
        applyDefaultPose(fresh);
        recomputeOffsets(fresh);
        EXPECT_EQ(doc().frames.at(0).bones, fresh) << name;
        EXPECT_EQ(strip().items.size(), 1) << name;
        EXPECT_TRUE(doc().projectSaved) << name;
    }

    TempDir dir;
};

TEST_F(OpenArgumentTest, ProjectIsLoadedAsProjektLadenLoadsIt) {
    const std::string path = savedProject(3);
    openProjectFile(state, path);
    ASSERT_TRUE(runQueued());
    EXPECT_TRUE(scripted::desktop().errors.empty());
    ASSERT_EQ(doc().frames.size(), 3);
    EXPECT_EQ(strip().items.size(), 3);
    EXPECT_TRUE(doc().projectSaved);
    Figure posed{};
    applyDefaultPose(posed);
    recomputeOffsets(posed);
    EXPECT_NE(doc().frames.at(2).bones, posed);
}

TEST_F(OpenArgumentTest, RefusedFileGivesTheDialogsMessageAndLeavesTheDefaultProject) {
    // readFault is the errno value the read is made to fail with, 0 for none. The unreadable file
    // does hold a group, so it differs from the first case in more than the fault.
    struct Case {
        const char* name;
        const char* content;  // nullptr: a folder
        int readFault;
    } cases[] = {
        {"no group", "; nothing\r\nL\xE4nge0 = 5\r\n", 0},
        {"empty", "", 0},
        {"folder", nullptr, 0},
        {"unreadable", "[Image0]\r\n", EACCES},
    };
    for (const Case& c : cases) {
        const std::string path = dir.path(std::string(c.name) + ".kvr");
        if (c.content == nullptr) {
            fs::create_directory(path);
        } else {
            std::ofstream(path, std::ios::binary) << c.content;
        }
        if (c.readFault != 0)
            files::testing::failNext(files::testing::Step::Read, c.readFault);
        const std::string expected = dialogMessage(path);
        ASSERT_FALSE(expected.empty()) << c.name;

        // Armed a second time, so that the direct load meets the same failure as the dialog's load
        // did.
        if (c.readFault != 0)
            files::testing::failNext(files::testing::Step::Read, c.readFault);
        openProjectFile(state, path);
        ASSERT_TRUE(runQueued());
        ASSERT_EQ(scripted::desktop().errors.size(), 1u) << c.name;
        EXPECT_EQ(scripted::desktop().errors[0].caption, "Projekt laden") << c.name;
        EXPECT_EQ(scripted::desktop().errors[0].text, expected) << c.name;
        // Both loads have run by now, so this shows that neither of them changed the document.
        expectDefaultProject(c.name);
        scripted::desktop().errors.clear();
    }
}

// A name typed into the open dialog that names nothing gets the same box as on the command line.
TEST_F(OpenArgumentTest, NameThatNamesNothingIsRefusedWithItsNameFromEitherWay) {
    const std::string path = dir.path("nowhere.kvr");
    const std::string fromDialog = dialogMessage(path);
    EXPECT_TRUE(contains(fromDialog, "„" + path + "“")) << fromDialog;
    openProjectFile(state, path);
    ASSERT_TRUE(runQueued());
    ASSERT_EQ(scripted::desktop().errors.size(), 1u);
    EXPECT_EQ(scripted::desktop().errors[0].caption, "Projekt laden");
    const std::string& text = scripted::desktop().errors[0].text;
    EXPECT_EQ(text, fromDialog);
    EXPECT_TRUE(contains(text, "nicht gefunden")) << text;
    expectDefaultProject("missing");
}

TEST(RunApplication, StartsWithTheNamedProjectOrItsRefusalAndEndsNormally) {
    TempDir dir;
    const std::string path = dir.path("broken.kvr");
    std::ofstream(path, std::ios::binary) << "no project at all";
    scripted::reset();
    // Queued before the program starts, so that its loop finds the close and runApplication
    // returns. The refused file must not change the exit code.
    scripted::pushClose(kMainWindow);
    EXPECT_EQ(runApplication(path), 0);
    ASSERT_EQ(scripted::desktop().errors.size(), 1u);
    EXPECT_TRUE(contains(scripted::desktop().errors[0].text, path));
    EXPECT_TRUE(contains(scripted::desktop().errors[0].text, "keine Bilder"));
    EXPECT_FALSE(scripted::desktop().mainWindowOpen);
}

}  // namespace
}  // namespace kelvaro
