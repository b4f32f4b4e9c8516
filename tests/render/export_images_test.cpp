/*
 * Checks the export of a project's frames as pairs of 400 by 400 bitmap files, one as drawn and
 * one mirrored. File naming and mirroring are tested by direct calls; the rest drives the
 * application through a scripted desktop. There, the answers to dialogs are queued first, then a
 * command is pushed and the queue is run, after which the test reads the folder and the boxes the
 * desktop recorded. That record and the injected file faults are shared state, so tests that loop
 * over cases reset what they count or arm. File contents are decoded by helpers here that work
 * from raw byte offsets.
 */
#include "render/export_images.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files_testing.h"
#include "platform/ids.h"
#include "render/draw_frame.h"
#include "support/app_fixture.h"
#include "support/file_contents.h"
#include "support/scripted_platform.h"
#include "support/text.h"

namespace kelvaro {
namespace {

namespace fs = std::filesystem;

// This is the 54-byte header plus 400 rows of 1,200 bytes.
constexpr std::size_t kBmpFileSize = 480'054;
constexpr std::size_t kPixelDataOffset = 54;
// Three bytes for each of 400 pixels. The result is already a multiple of four, so the row padding
// that the format calls for is zero bytes here.
constexpr std::size_t kRowBytes = 1'200;

// The pair of files of frames [0, frames), sorted as a folder listing is.
std::vector<std::string> exportedNames(const std::string& base, int frames) {
    std::vector<std::string> names;
    for (int p = 0; p < frames; ++p) {
        names.push_back(base + std::to_string(p) + "l.bmp");
        names.push_back(base + std::to_string(p) + "r.bmp");
    }
    // The order is that of strings, not numbers: with twelve frames, walk10l.bmp comes before
    // walk1l.bmp because '0' sorts before 'l'.
    std::sort(names.begin(), names.end());
    return names;
}

// Reads size bytes, at most four, with the lowest byte first. The bytes 36 53 07 00 in hexadecimal
// give 0x00075336, which is 480,054.
std::uint32_t littleEndian(const std::string& bytes, std::size_t offset, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        // The loop starts at the highest byte and shifts it up as lower ones arrive. The cast to
        // an unsigned byte matters where char is signed: a byte of 0x80 or more would otherwise
        // extend its sign over the bits already gathered.
        value =
            (value << 8) | static_cast<std::uint8_t>(bytes[offset + static_cast<std::size_t>(i)]);
    }
    return value;
}

// Reads the pixels by the documented layout: rows bottom-up, blue, green, red.
Image pixelsOf(const std::string& bmp) {
    // The string must hold the full 480,054 bytes, since the indexing isn't checked. Image row 0
    // starts at 54 + 399 * 1,200 = 478,854 and its last pixel ends on the file's last byte; image
    // row 399 starts at 54.
    Image image(400, 400);
    for (int y = 0; y < 400; ++y) {
        const std::size_t row = kPixelDataOffset + static_cast<std::size_t>(399 - y) * kRowBytes;
        for (int x = 0; x < 400; ++x) {
            const std::size_t at = row + static_cast<std::size_t>(x) * 3;
            image.setPixel(
                x, y,
                rgb(static_cast<std::uint8_t>(bmp[at + 2]), static_cast<std::uint8_t>(bmp[at + 1]),
                    static_cast<std::uint8_t>(bmp[at])));
        }
    }
    return image;
}

bool isBoneColour(Colour c) {
    // Red alone varies, over eleven values. Swapping red and blue therefore fails this test for
    // each of them except 0x30, where the channels are equal.
    return greenOf(c) == 0x30 && blueOf(c) == 0x30 && redOf(c) >= 0x30 && redOf(c) <= 0x3A;
}

// The base is used as it stands: an ending of .bmp is kept and gets the position and side after
// it, and an empty base leaves just those two and the extension.
TEST(ExportFileName, BaseThenPositionWithoutLeadingZerosThenSide) {
    struct Case {
        const char* base;
        int position;
        char side;
        const char* name;
    } cases[] = {
        {"/out/walk", 0, 'l', "/out/walk0l.bmp"}, {"/out/walk", 0, 'r', "/out/walk0r.bmp"},
        {"walk", 11, 'r', "walk11r.bmp"},         {"walk", 100, 'l', "walk100l.bmp"},
        {"walk.bmp", 0, 'l', "walk.bmp0l.bmp"},   {"", 3, 'r', "3r.bmp"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(exportFileName(c.base, c.position, c.side), c.name)
            << c.base << " " << c.position;
    }
}

// An asymmetric image whose channels differ, so a swapped channel, a flipped row or a column
// off by one all show.
Image asymmetricImage() {
    Image image(400, 400);
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 400; ++x) {
            // The casts wrap at 256, so column 300 has the same bytes as column 44. Mirroring
            // still shows everywhere, because x and 399 - x differ by an odd number and so never
            // share a red value.
            image.setPixel(x, y,
                           rgb(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                               static_cast<std::uint8_t>(x * 7 + y * 3 + 1)));
        }
    }
    return image;
}

TEST(MirrorImage, ColumnXIsSourceColumn399MinusXAndRowsStay) {
    ImageTable images;
    // The local image stays outside the table as the expected value, both for the mirrored pixels
    // and for the check that the source was left unchanged.
    const Image sourceImage = asymmetricImage();
    const ImageHandle source = images.adopt(sourceImage);
    const ImageHandle mirrored = mirrorImage(images, source);
    ASSERT_TRUE(images.isLive(mirrored));
    ASSERT_NE(mirrored, source);
    const Image& result = *images.get(mirrored);
    ASSERT_EQ(result.width(), 400);
    ASSERT_EQ(result.height(), 400);
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 400; ++x) {
            ASSERT_EQ(result.pixel(x, y), sourceImage.pixel(399 - x, y)) << x << "," << y;
        }
    }
    EXPECT_EQ(*images.get(source), sourceImage);

    // Mirroring twice must restore the source, as 399 - (399 - x) is x. This also shows that an
    // image made by mirrorImage can serve as a source itself.
    const ImageHandle twice = mirrorImage(images, mirrored);
    ASSERT_TRUE(images.isLive(twice));
    EXPECT_EQ(*images.get(twice), sourceImage);
}

// A handle that was freed must be treated like no handle at all, and the final count shows that
// neither failed call left an image in the table.
TEST(MirrorImage, NoImageWithoutALiveSource) {
    ImageTable images;
    const ImageHandle freed = images.create(400, 400);
    ASSERT_TRUE(images.free(freed));
    EXPECT_EQ(mirrorImage(images, kNoImage), kNoImage);
    EXPECT_EQ(mirrorImage(images, freed), kNoImage);
    EXPECT_EQ(images.liveCount(), 0u);
}

// Googletest builds a new fixture for each test, so dir starts fresh every time. Tests that loop
// over cases make their own folder inside the loop, which keeps the files of one case out of the
// next listing.
class ExportTest : public AppTest {
protected:
    // A new project of `frames` frames, each a copy of the default pose.
    void startProject(int frames) {
        // The answer is queued before the command runs, so that a question put by the New command
        // finds a reply waiting.
        scripted::desktop().questionAnswers.push_back(Answer::No);
        scripted::pushCommand(kCmdNew);
        // Counting starts at 1 because the new project already brings its first frame; one frame
        // needs no further command.
        for (int i = 1; i < frames; ++i)
            scripted::pushCommand(kCmdNewFrame);
        ASSERT_TRUE(runQueued());
        ASSERT_EQ(doc().frames.size(), frames);
    }
    // The answer takes the place of the path chosen in the save dialog, and an empty one stands
    // for cancelling. It must be queued before the command is run.
    void exportAs(const std::string& answer) {
        scripted::desktop().saveAnswers.push_back(answer);
        scripted::pushCommand(kCmdExportImages);
        ASSERT_TRUE(runQueued());
    }
    // The frame as the picture renderer draws it.
    Image rendered(int position) {
        // Drawing straight from the bones gives a picture that hasn't passed through a file, so a
        // decoded export can be compared with it.
        Image image;
        renderPicture(image, doc().frames.at(position).bones);
        return image;
    }

    TempDir dir;
};

TEST_F(ExportTest, FileNamesForOneAndTwelveFramesAndABaseEndingInBmp) {
    struct Case {
        const char* name;
        int frames;
        const char* base;
        std::vector<std::string> files;
    } cases[] = {
        {"one frame", 1, "walk", {"walk0l.bmp", "walk0r.bmp"}},
        {"base ending in .bmp", 1, "walk.bmp", {"walk.bmp0l.bmp", "walk.bmp0r.bmp"}},
        {"twelve frames", 12, "walk", exportedNames("walk", 12)},
    };
    for (const Case& c : cases) {
        TempDir folder;
        startProject(c.frames);
        // The desktop keeps adding to these lists, so they are emptied for each case; otherwise
        // the second export would find two titles and two filters.
        scripted::desktop().dialogTitles.clear();
        scripted::desktop().dialogFilters.clear();
        exportAs(folder.path(c.base));
        EXPECT_EQ(folderContents(folder.root()), c.files) << c.name;
        EXPECT_EQ(scripted::desktop().dialogTitles, std::vector<std::string>{"Bilder exportieren"})
            << c.name;
        ASSERT_EQ(scripted::desktop().dialogFilters.size(), 1u) << c.name;
        EXPECT_EQ(scripted::desktop().dialogFilters[0].label, "") << c.name;
        EXPECT_EQ(scripted::desktop().dialogFilters[0].pattern, "") << c.name;
        EXPECT_TRUE(scripted::desktop().errors.empty()) << c.name;
    }
    // The last project has twelve frames; its extreme names spelled out without the helper.
    TempDir folder;
    // This relies on the twelve-frame case being last in the table, since no new project is
    // started here.
    exportAs(folder.path("walk"));
    EXPECT_TRUE(fs::exists(folder.path("walk11l.bmp")));
    EXPECT_TRUE(fs::exists(folder.path("walk11r.bmp")));
    EXPECT_FALSE(fs::exists(folder.path("walk01l.bmp")));
}

// Shows that the files hold the right bytes in the right places, from three sides: each header
// field, the decoded pixels against a fresh drawing, and single pixels at computed offsets.
TEST_F(ExportTest, EveryFileIsA400By400BottomUpBmpWithTheDocumentedHeader) {
    startProject(2);
    // Move the second figure so the two frames differ.
    for (Bone& bone : doc().frames.at(1).bones)
        bone.anchorX -= 60;
    // An older file of the same name is replaced without a question.
    {
        // The inner block closes the stream, so the old contents are on disk before the export
        // begins.
        std::ofstream old(dir.path("walk0l.bmp"), std::ios::binary);
        old << "not a picture";
    }
    exportAs(dir.path("walk"));
    EXPECT_TRUE(scripted::desktop().questions.empty());

    // The fields follow one another without a gap, each offset plus size giving the next offset,
    // up to 50 + 4 = 54. The whole header is therefore compared. A positive height is what marks
    // the rows as stored bottom-up.
    struct Field {
        const char* name;
        std::size_t offset;
        int size;
        std::uint32_t value;
    } header[] = {
        {"signature", 0, 2, 0x4D42},
        {"file size", 2, 4, 480'054},
        {"reserved 1", 6, 2, 0},
        {"reserved 2", 8, 2, 0},
        {"pixel data offset", 10, 4, 54},
        {"header size", 14, 4, 40},
        {"width", 18, 4, 400},
        {"height, bottom-up", 22, 4, 400},
        {"planes", 26, 2, 1},
        {"bits per pixel", 28, 2, 24},
        {"compression", 30, 4, 0},
        {"pixel data size", 34, 4, 480'000},
        {"horizontal resolution", 38, 4, 0},
        {"vertical resolution", 42, 4, 0},
        {"colours used", 46, 4, 0},
        {"important colours", 50, 4, 0},
    };
    for (const std::string& name : exportedNames("walk", 2)) {
        const std::string bytes = contentsOf(dir.path(name));
        // The size is asserted before anything is decoded, because the reads below index into the
        // string unchecked.
        ASSERT_EQ(bytes.size(), kBmpFileSize) << name;
        EXPECT_EQ(bytes.substr(0, 2), "BM") << name;
        for (const Field& f : header) {
            EXPECT_EQ(littleEndian(bytes, f.offset, f.size), f.value) << name << ": " << f.name;
        }
    }

    for (int p = 0; p < 2; ++p) {
        const std::string bytes = contentsOf(dir.path("walk" + std::to_string(p) + "l.bmp"));
        // The second figure was moved by editing its bones directly, so this match also requires
        // the export to draw the bones as they now stand.
        EXPECT_EQ(pixelsOf(bytes), rendered(p)) << p;
    }
    // The torso of the first figure at (200, 120) is a bone colour, stored blue, green, red in
    // row 399 - 120 of the file; the same column 120 rows above the bottom, between the legs,
    // is white. A top-down or red/blue-swapped file fails one of the two.
    const std::string first = contentsOf(dir.path("walk0l.bmp"));
    const auto storedColour = [&first](int x, int y) {
        // For (200, 120) this is 54 + 279 * 1,200 + 600 = 335,454. The row for y = 279 is file row
        // 120, which is where a top-down file would have put the torso.
        const std::size_t at = kPixelDataOffset + static_cast<std::size_t>(399 - y) * kRowBytes +
                               static_cast<std::size_t>(x) * 3;
        return rgb(static_cast<std::uint8_t>(first[at + 2]),
                   static_cast<std::uint8_t>(first[at + 1]), static_cast<std::uint8_t>(first[at]));
    };
    EXPECT_TRUE(isBoneColour(storedColour(200, 120)));
    EXPECT_EQ(storedColour(200, 279), kWhite);
    // These two corners are the first pixel of the file's last row and the last pixel of its first
    // row, at offsets 478,854 and 1,251.
    EXPECT_EQ(storedColour(0, 0), kWhite);
    EXPECT_EQ(storedColour(399, 399), kWhite);
}

TEST_F(ExportTest, MirroredFileIsTheExactLeftRightMirrorOfTheDrawnOne) {
    startProject(1);
    // The figure well left of the centre, so the mirror cannot equal the original.
    for (Bone& bone : doc().frames.at(current()).bones)
        bone.anchorX -= 120;
    exportAs(dir.path("walk"));
    const Image drawn = pixelsOf(contentsOf(dir.path("walk0l.bmp")));
    const Image mirrored = pixelsOf(contentsOf(dir.path("walk0r.bmp")));
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 400; ++x) {
            // This compares the two files with each other and not with a drawing, so two blank
            // pictures would pass too. The fixed points after the loop rule that out.
            ASSERT_EQ(mirrored.pixel(x, y), drawn.pixel(399 - x, y)) << x << "," << y;
        }
    }
    // The torso moves from column 200 to column 80, and its mirror column is 399 - 80 = 319. Each
    // column must be coloured in one file and white in the other.
    EXPECT_TRUE(isBoneColour(drawn.pixel(80, 120)));
    EXPECT_EQ(drawn.pixel(319, 120), kWhite);
    EXPECT_TRUE(isBoneColour(mirrored.pixel(319, 120)));
    EXPECT_EQ(mirrored.pixel(80, 120), kWhite);
    // The exported picture shows no handles, whatever the editor shows.
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 400; ++x)
            ASSERT_NE(drawn.pixel(x, y), kHandleColour) << x << "," << y;
    }
}

TEST_F(ExportTest, CancelledDialogWritesNothing) {
    // Twelve frames are enough for an export to show its progress box, so a count of zero below
    // means that the cancelled export never got that far.
    startProject(12);
    const int selected = current();
    exportAs("");
    EXPECT_TRUE(folderContents(dir.root()).empty());
    EXPECT_TRUE(scripted::desktop().errors.empty());
    EXPECT_EQ(scripted::desktop().progressBegun, 0);
    EXPECT_EQ(current(), selected);
}

// The cancel position counts finished frames. Cancelling at 1 still leaves both files of the first
// frame, so a pair is never split, and cancelling at 12 of 12 loses nothing.
TEST_F(ExportTest, ProgressBoxFromTenFramesCancelsBetweenFrames) {
    struct Case {
        const char* name;
        int frames;
        int cancelAt;  // -1: never
        bool progressShown;
        int framesWritten;
    } cases[] = {
        {"nine frames need no progress box", 9, -1, false, 9},
        {"ten frames show it", 10, -1, true, 10},
        {"cancelled after the first frame", 12, 1, true, 1},
        {"cancelled after the fifth frame", 12, 5, true, 5},
        {"cancelled after the last frame", 12, 12, true, 12},
    };
    for (const Case& c : cases) {
        TempDir folder;
        startProject(c.frames);
        scripted::Desktop& d = scripted::desktop();
        // The counters run on from one case to the next, and a case without a progress box would
        // otherwise see the maximum of an earlier one.
        d.progressBegun = 0;
        d.progressEnded = 0;
        d.progressMaximum = 0;
        d.cancelProgressAt = c.cancelAt;
        exportAs(folder.path("walk"));
        // Switched off at once, so that the commands that start the next project run without a
        // pending cancel.
        d.cancelProgressAt = -1;
        EXPECT_EQ(folderContents(folder.root()), exportedNames("walk", c.framesWritten)) << c.name;
        EXPECT_EQ(d.progressBegun, c.progressShown ? 1 : 0) << c.name;
        // The box must be closed after a cancel as well as after a full run.
        EXPECT_EQ(d.progressEnded, d.progressBegun) << c.name;
        if (c.progressShown) {
            // Progress is measured in frames, not files: twelve frames give 12, although 24 files
            // are written.
            EXPECT_EQ(d.progressMaximum, c.frames) << c.name;
        }
        // A cancel by the user isn't reported as an error.
        EXPECT_TRUE(d.errors.empty()) << c.name;
    }
}

// A failure in one file must not stop the export. The fault hits the first file, walk0l.bmp, at
// one of four stages of writing, and the other three files must still appear in full.
TEST_F(ExportTest, FailedFileIsReportedOnceAfterTheWalkAndTheOthersAreWritten) {
    using files::testing::Step;
    struct Case {
        const char* name;
        Step step;
        int errnoValue;
        const char* reason;
    } cases[] = {
        {"file cannot be created", Step::Create, EACCES, "Zugriff verweigert"},
        {"device fills up while writing", Step::Write, ENOSPC, "Speicherplatz"},
        {"flush to disk fails", Step::Sync, EIO, "Ein-/Ausgabefehler"},
        {"rename fails", Step::Rename, EIO, "Ein-/Ausgabefehler"},
    };
    // One project serves all the cases, since exporting leaves it unchanged; only the folder and
    // the recorded errors start afresh.
    startProject(2);
    std::vector<std::string> others = exportedNames("walk", 2);
    // The name must be in the list, as erasing at the end position isn't allowed; exportedNames
    // puts it there for any project with a frame.
    others.erase(std::find(others.begin(), others.end(), "walk0l.bmp"));
    for (const Case& c : cases) {
        TempDir folder;
        scripted::desktop().errors.clear();
        files::testing::failNext(c.step, c.errnoValue);
        exportAs(folder.path("walk"));
        // Disarms a fault that the export didn't reach, so that it can't strike in a later case.
        files::testing::clearFaults();

        // No partial file and no temporary is left behind.
        EXPECT_EQ(folderContents(folder.root()), others) << c.name;
        ASSERT_EQ(scripted::desktop().errors.size(), 1u) << c.name;
        const scripted::Box& box = scripted::desktop().errors[0];
        EXPECT_EQ(box.caption, "Bilder exportieren") << c.name;
        EXPECT_TRUE(contains(box.text, folder.path("walk0l.bmp"))) << c.name << ": " << box.text;
        // The trailing space matters: without it the singular would also match inside the plural
        // "1 Dateien".
        EXPECT_TRUE(contains(box.text, "1 Datei ")) << c.name << ": " << box.text;
        EXPECT_TRUE(contains(box.text, c.reason)) << c.name << ": " << box.text;
        for (const std::string& name : others) {
            EXPECT_EQ(fs::file_size(folder.path(name)), kBmpFileSize) << c.name << ": " << name;
        }
    }
}

// When all four files of two frames fail, the errors are gathered into one box that gives their
// number and names the first file.
TEST_F(ExportTest, ReadOnlyFolderGivesOneErrorBoxAndNoFiles) {
    startProject(2);
    files::testing::denyWritesIn(dir.root().string());
    exportAs(dir.path("walk"));
    // Cleared ahead of the checks, because a failing ASSERT returns at once and would leave the
    // folder denied for later tests.
    files::testing::clearFaults();
    EXPECT_TRUE(folderContents(dir.root()).empty());
    ASSERT_EQ(scripted::desktop().errors.size(), 1u);
    const std::string& text = scripted::desktop().errors[0].text;
    EXPECT_TRUE(contains(text, "4 Dateien")) << text;
    EXPECT_TRUE(contains(text, dir.path("walk0l.bmp"))) << text;
}

TEST_F(ExportTest, LeavesTheSelectedFrameCurrent) {
    startProject(3);
    selectFrame(0);
    // The flag is read before the export and compared afterwards, so the test holds whether or not
    // the project counted as saved.
    const bool saved = doc().projectSaved;
    scripted::desktop().saveAnswers.push_back(dir.path("walk"));
    // The command is dispatched directly instead of being queued, so the selection can be checked
    // as soon as the export returns. The later run of the queue shows that nothing the export left
    // pending changes it.
    dispatchCommand(state, kCmdExportImages);
    EXPECT_EQ(folderContents(dir.root()), exportedNames("walk", 3));
    EXPECT_EQ(current(), 0);
    EXPECT_EQ(strip().selectedIndex, 0);
    // The export changes nothing that needs saving.
    EXPECT_EQ(doc().projectSaved, saved);
    ASSERT_TRUE(runQueued());
    EXPECT_EQ(current(), 0);
    EXPECT_EQ(strip().selectedIndex, 0);
}

}  // namespace
}  // namespace kelvaro
