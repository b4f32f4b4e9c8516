#include "project/project_io.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "edit/frame_operations.h"
#include "figure/pose.h"
#include "platform/files_testing.h"
#include "platform/ids.h"
#include "project/allocation_meter.h"
#include "raster/image_testing.h"
#include "support/app_fixture.h"
#include "support/file_contents.h"
#include "support/scripted_platform.h"
#include "support/system_features.h"
#include "support/text.h"

namespace kelvaro {
namespace {

namespace fs = std::filesystem;

// One bone as a project file stores it: the seven values in the order of its key lines.
struct StoredBone {
    // The fields share one type, so a row of the table with two values swapped would still
    // compile. Their order has to stay that of the rows below.
    std::int32_t length;
    std::int32_t maxLength;
    std::int32_t angle;
    std::int32_t x;
    std::int32_t y;
    std::int32_t anchorX;
    std::int32_t anchorY;
};

// The default pose as the file of a fresh project holds it, taken from the documented pose
// table and the documented rounded offsets, not from the program.
constexpr StoredBone kDefaultPose[kBoneCount] = {
    {70, 70, 190, -12, 69, 200, 90}, {65, 65, 185, -6, 65, 188, 159},
    {70, 70, 170, 12, 69, 200, 90},  {65, 65, 175, 6, 65, 212, 159},
    {75, 75, 175, 7, 75, 200, 220},  {70, 70, 178, 2, 70, 207, 295},
    {75, 75, 185, -7, 75, 200, 220}, {70, 70, 182, -2, 70, 193, 295},
    {130, 0, 180, 0, 130, 200, 90},  {130, 0, 0, 0, -130, 200, 220},
    {65, 0, 0, 0, -65, 200, 90},
};

// The bone number follows the key without a space, so line("X", 8, 0) gives "X8 = 0" and a
// carriage return and line feed.
std::string line(const std::string& key, int bone, std::int32_t value) {
    return key + std::to_string(bone) + " = " + std::to_string(value) + "\r\n";
}

// Taking the array by reference keeps its length in the type, so a table with another number of
// bones does not compile. One group is a header and seven lines for each of 11 bones, 78 lines in
// all.
std::string groupText(const std::string& name, const StoredBone (&bones)[kBoneCount]) {
    std::string text = "[" + name + "]\r\n";
    for (int i = 0; i < kBoneCount; ++i) {
        const StoredBone& b = bones[i];
        // The umlaut is the single byte E4, as in Latin-1, not the two bytes of UTF-8. The escape
        // ends at the "n" because that is no hex digit; a letter from a to f there would be
        // swallowed by it.
        text += line("L\xE4nge", i, b.length);
        text += line("MaxL\xE4nge", i, b.maxLength);
        text += line("Winkel", i, b.angle);
        text += line("X", i, b.x);
        text += line("Y", i, b.y);
        text += line("X_Fest", i, b.anchorX);
        text += line("Y_Fest", i, b.anchorY);
    }
    return text;
}

// A figure whose first bone alone has the given length: enough to tell frames apart.
Figure figureWithLength(std::int32_t length) {
    // The braces zero the remaining fields, which is also what a load gives for keys a group
    // lacks, so whole figures can be compared.
    Figure figure{};
    figure[0].length = length;
    return figure;
}

// What a load must leave alone when it refuses or is cancelled.
struct ProjectSnapshot {
    std::vector<Figure> figures;
    std::vector<Figure> pictured;
    std::vector<Figure> stripPoses;
    int current = 0;
    int selectedIndex = 0;
    bool projectSaved = false;
};

class ProjectFiles : public AppTest {
protected:
    void save(const std::string& answer) {
        scripted::desktop().saveAnswers.push_back(answer);
        scripted::pushCommand(kCmdSaveProject);
        ASSERT_TRUE(runQueued());
    }
    // Dispatched without a pass of the loop after it, whose editor drawing would select the
    // highlighted frame again and hide where the load itself left the cursor. Unsaved work is
    // offered for saving first: answered No here, and that question taken off the record, so
    // that what a test sees is the load's own.
    void load(const std::string& answer) {
        const bool asks = !doc().projectSaved;
        const std::size_t asked = scripted::desktop().questions.size();
        if (asks)
            scripted::desktop().questionAnswers.push_back(Answer::No);
        scripted::desktop().openAnswers.push_back(answer);
        dispatchCommand(state, kCmdLoadProject);
        ASSERT_EQ(scripted::desktop().questions.size(), asked + (asks ? 1 : 0));
        if (asks)
            scripted::desktop().questions.pop_back();
    }

    ProjectSnapshot snapshot() {
        ProjectSnapshot s;
        doc().frames.forEach([&s](const Frame& frame) {
            s.figures.push_back(frame.bones);
            s.pictured.push_back(frame.pictured);
        });
        strip().items.forEach([&s](const StripItem& item) { s.stripPoses.push_back(item.pose); });
        s.current = current();
        s.selectedIndex = strip().selectedIndex;
        s.projectSaved = doc().projectSaved;
        return s;
    }
    void expectUnchanged(const ProjectSnapshot& before, const std::string& name) {
        const ProjectSnapshot after = snapshot();
        EXPECT_EQ(after.figures, before.figures) << name;
        EXPECT_EQ(after.pictured, before.pictured) << name;
        EXPECT_EQ(after.stripPoses, before.stripPoses) << name;
        EXPECT_EQ(after.current, before.current) << name;
        EXPECT_EQ(after.selectedIndex, before.selectedIndex) << name;
        EXPECT_EQ(after.projectSaved, before.projectSaved) << name;
    }
    // A project file of `size` bytes, all but its first group a hole that takes no disk, is
    // refused for its size before a byte is read, and nothing changes.
    void expectRefusedAsTooLarge(const std::string& name, std::uintmax_t size) {
        const std::string path = dir.path(name + ".kvr");
        writeFile(path, "[Image0]\r\n");
        fs::resize_file(path, size);
        const ProjectSnapshot before = snapshot();
        load(path);
        expectUnchanged(before, name);
        ASSERT_EQ(scripted::desktop().errors.size(), 1u) << name;
        EXPECT_TRUE(contains(scripted::desktop().errors[0].text, "zu gro\xC3\x9F"))
            << scripted::desktop().errors[0].text;
    }
    // Each loaded frame shows its pose, and the strip a row of each.
    void expectStripFollowsFrames() {
        ASSERT_EQ(strip().items.size(), doc().frames.size());
        for (int i = 0; i < doc().frames.size(); ++i) {
            const Frame& frame = doc().frames.at(i);
            EXPECT_EQ(frame.pictured, frame.bones) << i;
            EXPECT_EQ(strip().items.at(i).pose, frame.pictured) << i;
        }
    }

    TempDir dir;
};

// Just the end of the name decides, with its dot: "walkkvr" and "kvr" get the extension, ".kvr"
// alone does not. A folder ending in .kvr does not count, and an extension already there keeps its
// letter case.
TEST(ProjectExtension, AddedUnlessTheNameEndsInKvrInAnyCase) {
    struct Case {
        const char* chosen;
        const char* used;
    } cases[] = {
        {"walk", "walk.kvr"},       {"walk.kvr", "walk.kvr"},
        {"walk.KVR", "walk.KVR"},   {"walk.kVr", "walk.kVr"},
        {"walk.kv", "walk.kv.kvr"}, {"walk.kvr.bak", "walk.kvr.bak.kvr"},
        {"walkkvr", "walkkvr.kvr"}, {"kvr", "kvr.kvr"},
        {".kvr", ".kvr"},           {"/tmp/a.kvr/walk", "/tmp/a.kvr/walk.kvr"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withProjectExtension(c.chosen), c.used) << c.chosen;
}

TEST_F(ProjectFiles, SavingCreatesTheFileWithTheProjectExtension) {
    struct Case {
        const char* chosen;
        const char* written;
    } cases[] = {
        {"walk", "walk.kvr"},
        {"walk.kvr", "walk.kvr"},
        {"walk.KVR", "walk.KVR"},
        {"walk.kv", "walk.kv.kvr"},
        {"walk.kvr.bak", "walk.kvr.bak.kvr"},
    };
    for (const Case& c : cases) {
        // A new folder for each case makes the listing exact: one entry with the expected name,
        // and no helper file left beside it.
        TempDir folder;
        scripted::desktop().saveAnswers.push_back(folder.path(c.chosen));
        scripted::pushCommand(kCmdSaveProject);
        ASSERT_TRUE(runQueued());
        EXPECT_EQ(folderContents(folder.root()), std::vector<std::string>{c.written}) << c.chosen;
    }
}

TEST_F(ProjectFiles, ProjectSavedAfterStartUpIsTheDocumentedDefaultFile) {
    const std::string expected = groupText("Image0", kDefaultPose);
    // The table itself is checked against the documented size before it judges the writer.
    ASSERT_EQ(expected.size(), 1019u);
    // 78 is one header line plus 11 bones times seven keys.
    ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), 78);

    // An older file of that name is replaced without a question.
    writeFile(dir.path("walk.kvr"), "an older project that is much longer than nothing at all");
    // Cleared so that finding it true at the end proves the save set it.
    doc().projectSaved = false;
    // The name is given without its extension, so this also shows that the existing walk.kvr is
    // the file replaced.
    save(dir.path("walk"));

    const std::string written = contentsOf(dir.path("walk.kvr"));
    EXPECT_EQ(written, expected);
    // Written as plain byte values, this check does not rest on groupText(), so a mistake shared
    // by that helper and the writer would still show.
    const std::string firstLines =
        "\x5B\x49\x6D\x61\x67\x65\x30\x5D\x0D\x0A"
        "\x4C\xE4\x6E\x67\x65\x30\x20\x3D\x20\x37\x30\x0D\x0A";
    EXPECT_EQ(written.substr(0, firstLines.size()), firstLines);
    EXPECT_TRUE(contains(written, "\r\nX8 = 0\r\n"));
    // A tiny negative offset must not be written as a negative zero. Values such as -10 do not
    // match, because the minus has to stand directly before the 0.
    EXPECT_FALSE(contains(written, "-0\r\n"));

    const auto& d = scripted::desktop();
    EXPECT_EQ(d.dialogTitles, std::vector<std::string>{"Projekt speichern"});
    ASSERT_EQ(d.dialogFilters.size(), 1u);
    EXPECT_EQ(d.dialogFilters[0].label, "Kelvaro Projekt");
    EXPECT_EQ(d.dialogFilters[0].pattern, "*.kvr");
    EXPECT_TRUE(d.questions.empty());
    EXPECT_TRUE(d.errors.empty());
    EXPECT_TRUE(doc().projectSaved);
    EXPECT_EQ(folderContents(dir.root()), std::vector<std::string>{"walk.kvr"});
}

TEST_F(ProjectFiles, SavingKeepsTheSelectedFrameCurrent) {
    addFrames(3);
    // Neither the first nor the last frame, so a save that walks the frames and leaves the cursor
    // at either end is noticed.
    selectFrame(1);
    scripted::desktop().saveAnswers.push_back(dir.path("walk"));
    // No pass after it: the editor drawing would select the highlighted frame anyway.
    dispatchCommand(state, kCmdSaveProject);
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(strip().selectedIndex, 1);
    // The second group starts right after the 78 lines of the first.
    const std::string written = contentsOf(dir.path("walk.kvr"));
    std::size_t lineStart = 0;
    // Each pass finds the end of a line and steps over its two bytes, so after 78 passes lineStart
    // is at the header of the second group.
    for (int i = 0; i < 78; ++i)
        lineStart = written.find("\r\n", lineStart) + 2;
    EXPECT_EQ(written.compare(lineStart, 10, "[Image1]\r\n"), 0);
    // The frame a project starts with and the three added ones make four groups.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 4 * 78);
}

// Rounding happens once: after the load the offsets are whole numbers, which a second save must
// write unchanged. A load that worked them out again from angle and length could give other
// numbers.
TEST_F(ProjectFiles, SaveLoadSaveGivesTheSameBytes) {
    addFrames(2);
    // Offsets with fractions, as a drag leaves them, so the first save has to round.
    setBonePose(doc().frames.at(1).bones, 0, 123, 61);
    setBonePose(doc().frames.at(2).bones, 4, 97, 33);
    save(dir.path("first"));
    load(dir.path("first.kvr"));
    save(dir.path("second"));
    const std::string first = contentsOf(dir.path("first.kvr"));
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 3 * 78);
    EXPECT_EQ(contentsOf(dir.path("second.kvr")), first);
}

TEST_F(ProjectFiles, EveryFieldComesBackAndOffsetsAsTheStoredIntegers) {
    // Each offset and the integer the file holds for it.
    struct Offset {
        float value;
        std::int32_t stored;
    };
    // Rounding goes to the nearest integer and halves go to the even neighbour: 32.5 gives 32 but
    // 33.5 gives 34, and -2.5 gives -2 but -1.5 gives -2 as well. Rounding halves away from zero
    // would fail on 32.5, 0.5 and 2.5.
    constexpr Offset kOffsets[] = {
        {32.5f, 32},         {33.5f, 34}, {-2.5f, -2}, {-0.0000114f, 0}, {7.49f, 7},
        {-7.51f, -8},        {0.5f, 0},   {1.5f, 2},   {-0.5f, 0},       {-65.0f, -65},
        {123456.0f, 123456}, {-1.5f, -2}, {2.5f, 2},
    };
    constexpr int kOffsetCount = static_cast<int>(std::size(kOffsets));
    constexpr int kFrames = 3;
    auto offsetFor = [&](int frame, int bone, int shift) {
        // Steps through the 13 offsets with a running bone number. Three frames have 33 bones, so
        // each offset is used for both X and Y, and the shift of 5 keeps the two apart. Frame 0,
        // bone 0 takes entry 0 for X, stored as 32, and entry 5 for Y, -7.51 stored as -8.
        return kOffsets[(frame * kBoneCount + bone + shift) % kOffsetCount];
    };

    // A project starts with one frame, so one fewer is added.
    addFrames(kFrames - 1);
    std::vector<Figure> expected(kFrames);
    for (int f = 0; f < kFrames; ++f) {
        Figure& bones = doc().frames.at(f).bones;
        for (int i = 0; i < kBoneCount; ++i) {
            // Values no pose editing would make: negative lengths, angles past 360, anchors
            // far off the canvas. A load takes them as they are.
            // The bone is made whole and then stored in both places. Storing its fields one by
            // one and then copying it is miscompiled by GCC 12.2 at -O3: loop distribution
            // (-ftree-loop-distribution) moves the stores of the anchors, angle and maximum
            // length below the copy, so the copy held the previous pose.
            const Bone b{
                .offsetX = offsetFor(f, i, 0).value,
                .offsetY = offsetFor(f, i, 5).value,
                .anchorX = -5000 + 37 * f + i,
                .anchorY = 9000 - 11 * f * i,
                .angle = 400 + 360 * f - 7 * i,
                .maxLength = 1000 * f + 3 * i,
                .length = -40 + 100 * f + i,
            };
            bones[i] = b;
            expected[f][i] = b;
            // The expected offsets are the integers from the table, not the fractions put into the
            // document. They are small enough for a float to hold exactly, so comparing for
            // equality is sound.
            expected[f][i].offsetX = static_cast<float>(offsetFor(f, i, 0).stored);
            expected[f][i].offsetY = static_cast<float>(offsetFor(f, i, 5).stored);
        }
    }
    // The smallest value is the hard one to read back: its digits without the sign, 2147483648, do
    // not fit into 32 bits, so reading them as a positive number and negating afterwards would
    // overflow.
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    // One statement sets the document and the expectation, so the two cannot drift apart.
    doc().frames.at(2).bones[10].length = expected[2][10].length = kMin;
    doc().frames.at(2).bones[10].anchorY = expected[2][10].anchorY = kMax;

    save(dir.path("walk.kvr"));
    const std::string written = contentsOf(dir.path("walk.kvr"));
    EXPECT_TRUE(contains(written,
                         "[Image0]\r\nL\xE4nge0 = -40\r\nMaxL\xE4nge0 = 0\r\n"
                         "Winkel0 = 400\r\nX0 = 32\r\nY0 = -8\r\n"
                         "X_Fest0 = -5000\r\nY_Fest0 = 9000\r\n"));
    EXPECT_TRUE(contains(written, "\r\nL\xE4nge10 = -2147483648\r\n"));
    EXPECT_FALSE(contains(written, "= -0\r\n"));

    // Something unsaved and different, so the load has to replace it.
    addFrames(2);
    ASSERT_FALSE(doc().projectSaved);
    load(dir.path("walk.kvr"));

    // Has to be fatal: the loops below index kFrames frames.
    ASSERT_EQ(doc().frames.size(), kFrames);
    for (int f = 0; f < kFrames; ++f) {
        for (int i = 0; i < kBoneCount; ++i) {
            EXPECT_EQ(doc().frames.at(f).bones[i], expected[f][i])
                << "frame " << f << " bone " << i;
        }
    }
    EXPECT_EQ(current(), kFrames - 1);
    EXPECT_EQ(strip().selectedIndex, kFrames - 1);
    EXPECT_TRUE(doc().projectSaved);
    expectStripFollowsFrames();

    // Drawing the editor does not turn the stored offsets back into angle and length.
    ASSERT_TRUE(runQueued(3));
    for (int f = 0; f < kFrames; ++f)
        EXPECT_EQ(doc().frames.at(f).bones, expected[f]) << f;
}

// A header starts a new frame whatever it says, so repeated names are not merged and numbers in
// names do not sort. Two of the texts end their lines with a bare line feed, which must be
// accepted too. In the last case "X = 3" has no bone number, so it is not the key X0 and leaves
// the bone at zero.
TEST_F(ProjectFiles, LoadTakesEveryGroupInFileOrderWhateverItsName) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<Figure> figures;
    } cases[] = {
        {"groups named b, Image7, a",
         "[b]\r\nL\xE4nge0 = 1\r\n[Image7]\r\nL\xE4nge0 = 2\r\n[a]\r\nL\xE4nge0 = 3\r\n",
         {figureWithLength(1), figureWithLength(2), figureWithLength(3)}},
        {"two groups of the same name",
         "[Image0]\nL\xE4nge0 = 4\n[Image0]\nL\xE4nge0 = 5\n",
         {figureWithLength(4), figureWithLength(5)}},
        {"groups without keys give all-zero bones", "[x]\r\n\r\n[y]\r\n", {Figure{}, Figure{}}},
        {"keys of another kind of file are zero",
         "[Fenster]\r\nBreite = 640\r\nX = 3\r\n",
         {Figure{}}},
    };
    for (const Case& c : cases) {
        const std::string path = dir.path(std::string(c.name) + ".kvr");
        writeFile(path, c.text);
        // The project from the case before is still loaded; the extra frame makes it unsaved, so
        // the load has to replace it and mark it saved again.
        addFrames(1);
        load(path);
        std::vector<Figure> loaded;
        doc().frames.forEach([&loaded](const Frame& frame) { loaded.push_back(frame.bones); });
        EXPECT_EQ(loaded, c.figures) << c.name;
        const int last = static_cast<int>(c.figures.size()) - 1;
        EXPECT_EQ(current(), last) << c.name;
        EXPECT_EQ(strip().selectedIndex, last) << c.name;
        EXPECT_TRUE(doc().projectSaved) << c.name;
        expectStripFollowsFrames();
        EXPECT_TRUE(scripted::desktop().errors.empty()) << c.name;
    }
}

// The selection before the load is index 4 of eight frames. A file with one group makes that index
// invalid, one with eight keeps it valid but wrong, and one with twelve puts the right answer
// beyond the old end.
TEST_F(ProjectFiles, LoadSelectsTheLastLoadedFrameWhateverWasSelectedBefore) {
    struct Case {
        const char* name;
        int groups;
    } cases[] = {{"fewer groups than the selected position", 1},
                 {"as many groups as frames before", 8},
                 {"more groups than frames before", 12}};
    for (const Case& c : cases) {
        std::string text;
        for (int g = 0; g < c.groups; ++g)
            text += groupText("Image" + std::to_string(g), kDefaultPose);
        const std::string path = dir.path(std::string(c.name) + ".kvr");
        writeFile(path, text);

        // Answers the question New may ask about the unsaved work left from the case before.
        scripted::desktop().questionAnswers.push_back(Answer::No);
        scripted::pushCommand(kCmdNew);
        addFrames(7);
        selectFrame(4);
        load(path);
        // Frames and strip are counted separately because they are two lists that the load must
        // keep in step.
        EXPECT_EQ(doc().frames.size(), c.groups) << c.name;
        EXPECT_EQ(strip().items.size(), c.groups) << c.name;
        EXPECT_EQ(strip().selectedIndex, c.groups - 1) << c.name;
        EXPECT_EQ(current(), c.groups - 1) << c.name;
        // The next pass draws the editor from the highlighted frame and keeps it current.
        ASSERT_TRUE(runQueued());
        EXPECT_EQ(current(), c.groups - 1) << c.name;
    }
}

// A cancelled dialog says nothing; a name that names nothing is told, as on the command line.
TEST_F(ProjectFiles, CancelledOrMissingLoadChangesNothing) {
    struct Case {
        const char* name;
        std::string answer;
        bool told;
    } cases[] = {
        {"cancelled dialog", "", false},
        {"file that does not exist", dir.path("nothing.kvr"), true},
        {"folder that does not exist", dir.path("nowhere/walk.kvr"), true},
    };
    addFrames(2);
    selectFrame(1);
    setBonePose(doc().frames.at(1).bones, 2, 45, 50);
    ASSERT_FALSE(doc().projectSaved);
    for (const Case& c : cases) {
        const ProjectSnapshot before = snapshot();
        scripted::desktop().errors.clear();
        load(c.answer);
        expectUnchanged(before, c.name);
        if (c.told) {
            ASSERT_EQ(scripted::desktop().errors.size(), 1u) << c.name;
            EXPECT_EQ(scripted::desktop().errors[0].caption, "Projekt laden");
            EXPECT_TRUE(contains(scripted::desktop().errors[0].text, "„" + c.answer + "“"))
                << scripted::desktop().errors[0].text;
        } else {
            EXPECT_TRUE(scripted::desktop().errors.empty()) << c.name;
        }
        EXPECT_TRUE(scripted::desktop().questions.empty()) << c.name;
    }
    const auto& d = scripted::desktop();
    EXPECT_EQ(d.dialogTitles, std::vector<std::string>(std::size(cases), "Projekt laden"));
    for (const FileFilter& filter : d.dialogFilters) {
        EXPECT_EQ(filter.label, "Kelvaro Projekt");
        EXPECT_EQ(filter.pattern, "*.kvr");
    }
}

TEST_F(ProjectFiles, FileThatIsNoProjectIsRefusedWithAMessageAndNothingChanges) {
    struct Case {
        const char* name;
        const char* fileName;
        const char* content;  // nullptr: a folder of that name
        // Without an error number the step is ignored, so Step::Read in the first three rows is
        // just a filler.
        files::testing::Step faultStep;
        int faultErrno;  // 0: no fault injected
        // A part of the German message that tells this cause from the others; the whole wording is
        // not fixed here.
        const char* reason;
    } cases[] = {
        {"empty file", "empty.kvr", "", files::testing::Step::Read, 0, "keine Bilder"},
        {"text without a group", "nogroup.kvr",
         "; saved by hand\r\nL\xE4nge0 = 5\r\n   X0 = 3\r\n  \t\r\n", files::testing::Step::Read, 0,
         "keine Bilder"},
        {"folder", "folder.kvr", nullptr, files::testing::Step::Read, 0, "Ordner"},
        {"file that cannot be read", "locked.kvr", "[Image0]\r\nL\xE4nge0 = 5\r\n",
         files::testing::Step::Read, EACCES, "Zugriff verweigert"},
        {"file larger than the memory", "huge.kvr", "[Image0]\r\nL\xE4nge0 = 5\r\n",
         files::testing::Step::Read, ENOMEM, "Arbeitsspeicher"},
    };
    addFrames(2);
    setBonePose(doc().frames.at(2).bones, 3, 200, 40);
    ASSERT_FALSE(doc().projectSaved);
    for (const Case& c : cases) {
        const std::string path = dir.path(c.fileName);
        if (c.content == nullptr) {
            fs::create_directory(path);
        } else {
            writeFile(path, c.content);
        }
        if (c.faultErrno != 0)
            files::testing::failNext(c.faultStep, c.faultErrno);
        // Errors pile up over the cases, so the count of one below needs an empty list first.
        scripted::desktop().errors.clear();
        const ProjectSnapshot before = snapshot();
        load(path);
        files::testing::clearFaults();

        expectUnchanged(before, c.name);
        ASSERT_EQ(scripted::desktop().errors.size(), 1u) << c.name;
        const scripted::Box& box = scripted::desktop().errors[0];
        EXPECT_EQ(box.caption, "Projekt laden") << c.name;
        // The message must name the chosen file as well as the reason.
        EXPECT_TRUE(contains(box.text, path)) << c.name << ": " << box.text;
        EXPECT_TRUE(contains(box.text, c.reason)) << c.name << ": " << box.text;
        EXPECT_TRUE(scripted::desktop().questions.empty()) << c.name;
    }
}

TEST_F(ProjectFiles, FileWithoutReadPermissionIsRefusedWithAMessage) {
    const std::string path = dir.path("locked.kvr");
    // The content is a valid project, so the refusal can come only from the denied reading.
    writeFile(path, groupText("Image0", kDefaultPose));
    files::testing::denyReading(path);
    addFrames(1);
    const ProjectSnapshot before = snapshot();
    load(path);
    files::testing::clearFaults();
    expectUnchanged(before, "unreadable file");
    ASSERT_EQ(scripted::desktop().errors.size(), 1u);
    EXPECT_TRUE(contains(scripted::desktop().errors[0].text, path));
}

TEST_F(ProjectFiles, LoadingLeavesNothingToSaveAndTheFileAsItWas) {
    const std::string path = dir.path("walk.kvr");
    writeFile(path, groupText("Image0", kDefaultPose) + groupText("Image1", kDefaultPose));
    addFrames(3);
    ASSERT_FALSE(doc().projectSaved);
    load(path);
    EXPECT_TRUE(scripted::desktop().questions.empty());
    EXPECT_TRUE(doc().projectSaved);
    EXPECT_EQ(doc().frames.size(), 2);
    // The file is only read.
    EXPECT_EQ(contentsOf(path),
              groupText("Image0", kDefaultPose) + groupText("Image1", kDefaultPose));
    scripted::pushCommand(kCmdQuit);
    EXPECT_FALSE(runQueued());
    EXPECT_TRUE(scripted::desktop().questions.empty());
}

TEST_F(ProjectFiles, CancelledSaveWritesNothingAndKeepsTheUnsavedState) {
    addFrames(1);
    save("");
    EXPECT_TRUE(folderContents(dir.root()).empty());
    EXPECT_FALSE(doc().projectSaved);
    EXPECT_TRUE(scripted::desktop().errors.empty());
}

// Whichever step fails, the old file must keep its bytes, which would be lost if new ones went
// straight into it, and no half-written file may stay in the folder. The first row needs no fault
// because its folder really is missing.
TEST_F(ProjectFiles, FailedSaveKeepsThePreviousFileAndTheUnsavedState) {
    using files::testing::Step;
    struct Case {
        const char* name;
        const char* chosen;  // relative to the test folder
        Step faultStep;
        int faultErrno;  // 0: no fault injected
        const char* reason;
    } cases[] = {
        {"folder that does not exist", "missing/walk", Step::Create, 0, "nicht gefunden"},
        {"read-only folder", "walk", Step::Create, EACCES, "Zugriff verweigert"},
        {"device fills up while writing", "walk", Step::Write, ENOSPC, "Speicherplatz"},
        {"flush to disk fails", "walk", Step::Sync, EIO, "Ein-/Ausgabefehler"},
        {"closing fails", "walk", Step::Close, EIO, "Ein-/Ausgabefehler"},
        {"rename over the old file fails", "walk", Step::Rename, EIO, "Ein-/Ausgabefehler"},
    };
    const std::string oldBytes = groupText("Image0", kDefaultPose);
    const std::string target = dir.path("walk.kvr");
    writeFile(target, oldBytes);
    // Three frames against the single group in the old file, so a partly or wholly replaced file
    // cannot pass for the old one.
    addFrames(2);
    for (const Case& c : cases) {
        // A save that wrongly marked the project as saved in the case before would make the later
        // check meaningless.
        ASSERT_FALSE(doc().projectSaved) << c.name;
        const std::string chosen = dir.path(c.chosen);
        if (c.faultErrno != 0)
            files::testing::failNext(c.faultStep, c.faultErrno);
        scripted::desktop().errors.clear();
        save(chosen);
        files::testing::clearFaults();

        EXPECT_EQ(contentsOf(target), oldBytes) << c.name;
        // The listing would also show a temporary file left behind by the failed save.
        EXPECT_EQ(folderContents(dir.root()), std::vector<std::string>{"walk.kvr"}) << c.name;
        EXPECT_FALSE(doc().projectSaved) << c.name;
        ASSERT_EQ(scripted::desktop().errors.size(), 1u) << c.name;
        const scripted::Box& box = scripted::desktop().errors[0];
        EXPECT_EQ(box.caption, "Projekt speichern") << c.name;
        // The error names the path with the extension added, which is the file that would have
        // been written, not the name as chosen.
        EXPECT_TRUE(contains(box.text, chosen + ".kvr")) << c.name << ": " << box.text;
        EXPECT_TRUE(contains(box.text, c.reason)) << c.name << ": " << box.text;
    }
    // The work is still unsaved, so quitting asks.
    scripted::desktop().questionAnswers.push_back(Answer::Cancel);
    scripted::pushCommand(kCmdQuit);
    // True because the answer Cancel stops the quit and the loop goes on.
    EXPECT_TRUE(runQueued());
    EXPECT_EQ(scripted::desktop().questions.size(), 1u);
}

TEST_F(ProjectFiles, SaveIntoAReadOnlyFolderKeepsThePreviousFile) {
    const std::string target = dir.path("walk.kvr");
    writeFile(target, "old");
    // Denies writing in the whole folder, where the table above fails one chosen step.
    files::testing::denyWritesIn(dir.root().string());
    addFrames(1);
    save(dir.path("walk"));
    files::testing::clearFaults();
    EXPECT_EQ(contentsOf(target), "old");
    EXPECT_EQ(folderContents(dir.root()), std::vector<std::string>{"walk.kvr"});
    EXPECT_FALSE(doc().projectSaved);
    ASSERT_EQ(scripted::desktop().errors.size(), 1u);
    EXPECT_TRUE(contains(scripted::desktop().errors[0].text, target));
}

}  // namespace
}  // namespace kelvaro

namespace kelvaro {
namespace {

// Each group stores its own number as the angle of bone 0, so a frame's place in the file can be
// read off after the load: frame 119 must hold 119. The other keys are left out to keep the file
// short.
std::string groupsText(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "[Image" + std::to_string(i) + "]\r\nWinkel0 = " + std::to_string(i) + "\r\n";
    return text;
}

TEST_F(ProjectFiles, LongLoadShowsProgressAndCancellingKeepsTheProject) {
    addFrames(2);
    const std::string path = dir.path("long.kvr");
    writeFile(path, groupsText(120));

    // The file has 120 groups, so the cancel comes while frames are still being made.
    scripted::desktop().cancelProgressAt = 50;
    const ProjectSnapshot before = snapshot();
    load(path);
    expectUnchanged(before, "cancelled");
    EXPECT_EQ(scripted::desktop().progressBegun, 1);
    // The progress display has to be closed on the cancelled path too, so the two counts must
    // agree.
    EXPECT_EQ(scripted::desktop().progressEnded, 1);
    EXPECT_TRUE(scripted::desktop().errors.empty());

    // -1 turns cancelling off; the same file must now load in full.
    scripted::desktop().cancelProgressAt = -1;
    load(path);
    ASSERT_EQ(doc().frames.size(), 120);
    EXPECT_EQ(doc().frames.at(119).bones[0].angle, 119);
    EXPECT_EQ(strip().selectedIndex, 119);
    // The counter runs on from the cancelled attempt, so the second load makes it 2.
    EXPECT_EQ(scripted::desktop().progressBegun, 2);
    expectStripFollowsFrames();
}

TEST_F(ProjectFiles, FileFarLargerThanAnyProjectIsRefusedBeforeReading) {
    KELVARO_SKIP_UNLESS(test::hasHugeFiles(), "a sparse file of 1 TiB");
    expectRefusedAsTooLarge("vast", std::uintmax_t{1} << 40);
}

// Reading is the whole load now: a cancel at any frame must leave the project untouched.
TEST_F(ProjectFiles, LoadCancelledWhileReadingLeavesTheProjectAsItWas) {
    struct Case {
        const char* name;
        std::int64_t cancelAt;
    } cases[] = {
        {"cancelled at the first frame", 1},
        {"cancelled half way", 60},
        {"cancelled after the last frame", 120},
    };
    addFrames(3);
    for (int f = 1; f < 4; ++f)
        setBonePose(doc().frames.at(f).bones, f, 100 + 40 * f, 30 + 5 * f);
    ASSERT_TRUE(runQueued());
    selectFrame(2);
    for (int f = 0; f < 4; ++f)
        refreshFrameImages(doc(), f);
    ASSERT_FALSE(doc().projectSaved);

    for (const Case& c : cases) {
        const std::string path = dir.path(std::string(c.name) + ".kvr");
        std::string text;
        for (int g = 0; g < 120; ++g)
            text += groupText("Image" + std::to_string(g), kDefaultPose);
        writeFile(path, text);
        scripted::desktop().errors.clear();
        scripted::desktop().cancelProgressAt = c.cancelAt;
        const ProjectSnapshot before = snapshot();
        load(path);
        scripted::desktop().cancelProgressAt = -1;

        expectUnchanged(before, c.name);
        EXPECT_TRUE(scripted::desktop().errors.empty()) << c.name;
    }
    // The same file loads once nothing stops it.
    load(dir.path("cancelled half way.kvr"));
    ASSERT_EQ(doc().frames.size(), 120);
    expectStripFollowsFrames();
}

#ifndef _WIN32
// Holds the process to `room` more bytes of data than it has now, as a limit set by whoever
// started it would, and lifts the limit again at the end of the scope.
class DataLimit {
public:
    explicit DataLimit(std::uint64_t room) {
        ::getrlimit(RLIMIT_DATA, &saved_);
        std::ifstream status("/proc/self/status");
        std::uint64_t dataKiB = 0;
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmData:", 0) == 0)
                dataKiB = std::stoull(line.substr(7));
        }
        rlimit held = saved_;
        held.rlim_cur = static_cast<rlim_t>(dataKiB * 1024 + room);
        if (saved_.rlim_max != RLIM_INFINITY && held.rlim_cur > saved_.rlim_max)
            held.rlim_cur = saved_.rlim_max;
        ::setrlimit(RLIMIT_DATA, &held);
    }
    ~DataLimit() { ::setrlimit(RLIMIT_DATA, &saved_); }
    DataLimit(const DataLimit&) = delete;
    DataLimit& operator=(const DataLimit&) = delete;

private:
    rlimit saved_{};
};

// A file's text and its frames are held together while it loads, each about as large as the
// file: a file over half the room is refused before a byte of it is read, however much of the
// machine's memory is free beyond the process's limit.
TEST_F(ProjectFiles, FileThatCannotFitBesideItsFramesIsRefusedBeforeReading) {
    KELVARO_SKIP_UNLESS(test::hasProcessLimits(), "a data limit the process sets itself");
    const DataLimit limit(std::uint64_t{1} << 30);
    expectRefusedAsTooLarge("large", std::uintmax_t{600} << 20);
}

// Two bytes a frame: a file far smaller than the memory its frames would take is refused by
// their count before they are made, and its parse holds little more than the file.
TEST_F(ProjectFiles, FileOfNothingButHeadersIsRefusedWithinFourTimesItsSize) {
    if (!testing::allocationMeterWorks())
        GTEST_SKIP() << "sanitizer builds keep their own allocator";
    // Frames take a kilobyte or so each: 8 million of them would fit on a large machine, not
    // within a gigabyte.
    const DataLimit limit(std::uint64_t{1} << 30);
    constexpr std::size_t kSize = std::size_t{16} << 20;
    const std::string path = dir.path("headers.kvr");
    {
        std::string text;
        text.reserve(kSize);
        while (text.size() < kSize)
            text += "[\n";
        writeFile(path, text);
    }
    const ProjectSnapshot before = snapshot();
    const testing::AllocationMeter meter;
    load(path);
    EXPECT_LE(meter.peakAboveStart(), 4 * kSize);
    expectUnchanged(before, "headers");
    ASSERT_EQ(scripted::desktop().errors.size(), 1u);
    EXPECT_TRUE(contains(scripted::desktop().errors[0].text, std::to_string(kSize / 2) + " Bilder"))
        << scripted::desktop().errors[0].text;
}
#endif

}  // namespace
}  // namespace kelvaro
