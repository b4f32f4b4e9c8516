/*
 * Feeds damaged project files to the load command and checks that the program stays usable. One
 * test fills regular groups with extreme or unreadable values, then drags, extends, exports and
 * saves what was loaded; the other writes random bytes and accepts a refusal as well as a load.
 * Fixed seeds give the same files on each run, so a failure can be repeated.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "project/bone_fields.h"
#include "support/app_fixture.h"
#include "support/file_contents.h"

namespace kelvaro {
namespace {

// Values a hand-edited or damaged file may hold: the int32 limits, far-away anchors, negative
// lengths, text that is no number.
std::string hostileProject(int groups, unsigned seed) {
    const char* values[] = {
        "2147483647", "-2147483648", "99999999999999", "-2000000000", "2000000000",
        "-7",         "0",           "360000",         "x",           "",
        "+4",         "3.5e9"};
    std::mt19937 random(seed);
    std::string text;
    for (int g = 0; g < groups; ++g) {
        text += "[Image" + std::to_string(g) + "]\n";
        for (int bone = 0; bone < 11; ++bone) {
            // Each bone gets a line for each field, so the damage lies in the values and not in
            // missing keys.
            for (const BoneField& field : kBoneFields) {
                text += boneKey(field, bone) + " = " + values[random() % std::size(values)] + "\n";
            }
        }
    }
    return text;
}

TEST_F(AppTest, HostileProjectLoadsDrawsEditsAndExportsWithoutFaults) {
    TempDir dir;
    for (unsigned seed = 1; seed <= 3; ++seed) {
        const std::string path = dir.path("hostile" + std::to_string(seed) + ".kvr");
        writeFile(path, hostileProject(3, seed));
        scripted::desktop().openAnswers.push_back(path);
        scripted::pushCommand(kCmdLoadProject);
        ASSERT_TRUE(runQueued(2));
        ASSERT_EQ(doc().frames.size(), 3);
        ASSERT_TRUE(scripted::desktop().errors.empty());

        // Drag every bone toward a point, as a user would grab whatever is under the pointer.
        for (int bone = 0; bone < 11; ++bone) {
            // Set directly instead of by a press on the canvas, so that a bone whose loaded anchor
            // lies far outside is dragged too.
            state.dragBone = bone;
            scripted::pointAtCanvas(120 + bone, 300 - bone);
            ASSERT_TRUE(runQueued(1));
        }
        scripted::pushGadget(kEditorCanvas, GadgetEventKind::LeftButtonUp);
        scripted::desktop().inputAnswers.push_back("3");
        scripted::pushCommand(kCmdCreateSeries);
        // Save answers are taken in the order queued: this one serves the export, the next one the
        // project.
        scripted::desktop().saveAnswers.push_back(dir.path("frames" + std::to_string(seed) + "-"));
        scripted::pushCommand(kCmdExportImages);
        scripted::desktop().saveAnswers.push_back(dir.path("again" + std::to_string(seed)));
        scripted::pushCommand(kCmdSaveProject);
        ASSERT_TRUE(runQueued(2));
        // The 3 loaded frames and the 3 that the series adds.
        EXPECT_EQ(doc().frames.size(), 6);
        EXPECT_TRUE(scripted::desktop().errors.empty());
        EXPECT_TRUE(std::filesystem::exists(dir.path("again" + std::to_string(seed) + ".kvr")));
    }
}

TEST_F(AppTest, BinaryGarbageIsEitherRefusedOrLoadedAsFrames) {
    TempDir dir;
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        std::string bytes(static_cast<std::size_t>(random() % 4000), '\0');
        for (char& c : bytes)
            c = static_cast<char>(random() % 256);
        // Even rounds hold a group header on a line of its own. The + 1 allows the position after
        // the last byte and keeps the divisor from being 0 when no bytes were drawn.
        if (round % 2 == 0)
            bytes.insert(random() % (bytes.size() + 1), "\n[x]\n");
        const std::string path = dir.path("garbage" + std::to_string(round) + ".kvr");
        writeFile(path, bytes);
        scripted::desktop().errors.clear();
        scripted::desktop().openAnswers.push_back(path);
        scripted::pushCommand(kCmdLoadProject);
        ASSERT_TRUE(runQueued(1));
        // There is always a frame to edit, and the strip shows exactly the frames.
        ASSERT_GE(doc().frames.size(), 1);
        ASSERT_TRUE(doc().frames.contains(current()));
        ASSERT_EQ(strip().items.size(), doc().frames.size());
        EXPECT_LE(scripted::desktop().errors.size(), 1u);
    }
}

}  // namespace
}  // namespace kelvaro
