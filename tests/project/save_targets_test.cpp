/*
 * Drives the save command through scripted dialogs against real files and symbolic links, then
 * checks the bytes on disk, the unsaved state and the error box. Both tests share one save helper
 * and a temporary folder, and add a frame before each save so that a refused save can be told from
 * a successful one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/app_fixture.h"

namespace kelvaro {
namespace {

namespace fs = std::filesystem;

std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class SaveTargets : public AppTest {
protected:
    void save(const std::string& chosen) {
        // Errors from an earlier save are dropped, so a test's count of one belongs to this save
        // alone.
        scripted::desktop().errors.clear();
        scripted::desktop().saveAnswers.push_back(chosen);
        scripted::pushCommand(kCmdSaveProject);
        ASSERT_TRUE(runQueued());
    }

    TempDir dir;
};

TEST_F(SaveTargets, WriteProtectedFileIsRefusedWithAMessageAndKeptAsItWas) {
    const std::string target = dir.path("walk.kvr");
    std::ofstream(target, std::ios::binary) << "old";
    // Only the file loses its write permission. The folder stays writable, so a rename over the
    // file would still be permitted.
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    addFrames(1);
    ASSERT_FALSE(doc().projectSaved);

    save(dir.path("walk"));
    EXPECT_EQ(contentsOf(target), "old");
    // An exact listing also catches a leftover temporary file.
    EXPECT_EQ(folderContents(dir.root()), std::vector<std::string>{"walk.kvr"});
    EXPECT_FALSE(doc().projectSaved);
    ASSERT_EQ(scripted::desktop().errors.size(), 1u);
    const scripted::Box& box = scripted::desktop().errors[0];
    EXPECT_EQ(box.caption, "Projekt speichern");
    EXPECT_TRUE(contains(box.text, target)) << box.text;
    EXPECT_TRUE(contains(box.text, "schreibgeschützt")) << box.text;
}

TEST_F(SaveTargets, LinkIsFollowedAndALoopOfLinksIsRefused) {
    // The relative target resolves beside the link and does not exist yet, so the save has to
    // create it.
    fs::create_symlink("real.kvr", dir.path("link.kvr"));
    addFrames(1);
    save(dir.path("link"));
    EXPECT_TRUE(scripted::desktop().errors.empty());
    EXPECT_TRUE(doc().projectSaved);
    EXPECT_TRUE(fs::is_symlink(dir.path("link.kvr")));
    EXPECT_TRUE(contains(contentsOf(dir.path("real.kvr")), "[Image1]\r\n"));

    // A link naming itself never resolves to a file.
    fs::create_symlink("loop.kvr", dir.path("loop.kvr"));
    addFrames(1);
    save(dir.path("loop"));
    EXPECT_FALSE(doc().projectSaved);
    EXPECT_TRUE(fs::is_symlink(dir.path("loop.kvr")));
    ASSERT_EQ(scripted::desktop().errors.size(), 1u);
    const std::string& text = scripted::desktop().errors[0].text;
    EXPECT_TRUE(contains(text, dir.path("loop.kvr"))) << text;
    EXPECT_TRUE(contains(text, "Zu viele Ebenen symbolischer Links")) << text;
}

}  // namespace
}  // namespace kelvaro
