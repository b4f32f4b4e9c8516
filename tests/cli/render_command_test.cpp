/*
 * Runs the command line's exports inside the test process, on projects mostly saved through a
 * scripted window, and checks files, pixels, timing, exit status and messages. The window's own
 * export and error texts serve as the reference for the command, and the BMP files in turn for PNG
 * and GIF. Arguments pass through the parser into a run whose status and captured text come back
 * as one result. The scripted desktop, the injected file faults and the standard output descriptor
 * outlive a single call, so answers are queued before the commands run, and faults and the
 * descriptor are reset afterwards.
 */
#include "cli/render_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QImage>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "figure/pose.h"
#include "image_decoding.h"
#include "platform/files_testing.h"
#include "platform/ids.h"
#include "preview/preview.h"
#include "project/bone_fields.h"
#include "project/group_key_file.h"
#include "support/app_fixture.h"
#include "support/file_contents.h"
#include "support/scripted_platform.h"
#include "support/text.h"

namespace kelvaro {
namespace {

namespace fs = std::filesystem;

// The status of -1 stands until a run fills it in. A redirecting helper whose own ASSERT fails
// returns before its work, and the caller's check of the status then fails as well.
struct Outcome {
    int status = -1;
    std::string messages;
};

// The command line as the program's main() runs it when it needs no window, messages caught
// instead of printed.
Outcome runWithoutWindow(const std::vector<std::string>& arguments, bool progressLine = false) {
    const cli::CommandLine line = cli::parseCommandLine(arguments, DesktopOptions{});
    Outcome run;
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* messages = open_memstream(&text, &size);
    run.status = cli::runWithoutWindow(line, DesktopOptions{}, messages, progressLine);
    // The buffer and size that open_memstream reports are final only after a flush or close, so
    // the text is copied after fclose. The buffer comes from malloc and is the caller's to free.
    std::fclose(messages);
    run.messages.assign(text, size);
    std::free(text);
    return run;
}

// A render command; the arguments must make one.
Outcome runCommand(const std::vector<std::string>& arguments, bool progressLine = false) {
    // Parsed here only to check the action; the run below parses the arguments again. A call that
    // is no render command is reported with its usage error and still run, since EXPECT does not
    // stop.
    const cli::CommandLine line = cli::parseCommandLine(arguments, DesktopOptions{});
    EXPECT_EQ(line.action, cli::Action::Render) << line.usageError;
    return runWithoutWindow(arguments, progressLine);
}

// Runs `work` with the process's standard output going to `path` (opened for writing, so a
// file, a pipe or a device), and puts it back afterwards.
void withStandardOutputTo(const std::string& path, const std::function<void()>& work) {
    // Text already buffered belongs to the old output and has to leave before the descriptor
    // changes, or it would end up at the new target.
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ASSERT_GE(saved, 0);
    const int target = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(target, 0) << path;
    ::dup2(target, STDOUT_FILENO);
    ::close(target);
    // The work must flush what it prints through stdio: text still buffered when the descriptor is
    // put back would go to the old output.
    work();
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
}

Image decodeBmp(const std::vector<std::uint8_t>& bytes) {
    QImage decoded;
    // Bytes that are no BMP fail the test here, and the null QImage then converts to an image of
    // width and height 0, so callers go on without pixels.
    EXPECT_TRUE(decoded.loadFromData(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<qsizetype>(bytes.size())),
                                     "BMP"));
    const QImage converted = decoded.convertToFormat(QImage::Format_RGB888);
    Image image(converted.width(), converted.height());
    for (int y = 0; y < converted.height(); ++y) {
        const uchar* from = converted.constScanLine(y);
        for (int x = 0; x < converted.width(); ++x, from += 3)
            image.setPixel(x, y, rgb(from[0], from[1], from[2]));
    }
    return image;
}

// Values a hand-edited or damaged file may hold: limbs far off the canvas, negative lengths.
std::string hostileProject(int groups, unsigned seed) {
    // The strings touch both ends of the 32-bit range, go beyond it with 99999999999999 and
    // include one that is no number, mixed with ordinary values.
    const char* values[] = {"2147483647",  "-2147483648", "99999999999999",
                            "-2000000000", "-7",          "0",
                            "360000",      "x",           "45",
                            "130",         "-90",         "200"};
    // The standard fixes the sequence of mt19937, and the remainder is used instead of a
    // distribution, whose results may differ between libraries. A seed thus names the same file on
    // each run and platform.
    std::mt19937 random(seed);
    std::string text;
    for (int g = 0; g < groups; ++g) {
        text += "[Image" + std::to_string(g) + "]\n";
        for (int bone = 0; bone < kBoneCount; ++bone) {
            for (const BoneField& field : kBoneFields) {
                text += boneKey(field, bone) + " = " + values[random() % std::size(values)] + "\n";
            }
        }
    }
    return text;
}

// Keeps the files of a test in one temporary folder and drives the window by queueing dialog
// answers and commands, then running the queue. An ASSERT in a helper ends only that helper, so
// the test itself goes on after a failed save or export.
class RenderCommandTest : public AppTest {
protected:
    // A project of several posed frames and an in-between series, saved by the window.
    std::string posedProject() {
        const std::string path = dir.path("posed.kvr");
        // The tests count on six frames in the saved project: "Bild 7" is the first one out of
        // range, and the progress text reads "von 6". Changing the frames added here or the answer
        // for the series shifts all those figures.
        addFrames(3);
        setBonePose(doc().frames.at(1).bones, 3, 200, 40);
        setBonePose(doc().frames.at(2).bones, 8, 120, 150);
        setBonePose(doc().frames.at(3).bones, 0, 300, 90);
        // The poses above are set on the document at once, while this command waits for the queue
        // that save() runs. The series therefore sees the finished poses, and the save queued
        // after it sees the series.
        scripted::desktop().inputAnswers.push_back("2");
        scripted::pushCommand(kCmdCreateSeries);
        save(path);
        return path;
    }
    void save(const std::string& path) {
        // The dialog's answer must be waiting before runQueued handles the command that asks for
        // it.
        scripted::desktop().saveAnswers.push_back(path);
        scripted::pushCommand(kCmdSaveProject);
        ASSERT_TRUE(runQueued());
        ASSERT_TRUE(fs::exists(path));
    }
    // "Projekt laden" then "Bilder exportieren" in the window.
    void exportInWindow(const std::string& project, const std::string& base) {
        // Load and export go into one queue and are handled in that order, so the export takes the
        // project just loaded and not the document the window held before.
        scripted::desktop().openAnswers.push_back(project);
        scripted::pushCommand(kCmdLoadProject);
        scripted::desktop().saveAnswers.push_back(base);
        scripted::pushCommand(kCmdExportImages);
        ASSERT_TRUE(runQueued());
        ASSERT_TRUE(scripted::desktop().errors.empty());
    }
    // The posed project comes first, since it builds on the document the window starts with; only
    // then does the new-project command replace that document for the fresh file.
    std::vector<std::string> projects() {
        std::vector<std::string> paths = {posedProject()};
        const std::string fresh = dir.path("fresh.kvr");
        scripted::pushCommand(kCmdNew);
        EXPECT_TRUE(runQueued());
        save(fresh);
        paths.push_back(fresh);
        // These files are written straight to disk, so their values reach the loader as they stand
        // instead of as the window would save them.
        for (unsigned seed = 1; seed <= 2; ++seed) {
            paths.push_back(dir.path("hostile" + std::to_string(seed) + ".kvr"));
            writeFile(paths.back(), hostileProject(3, seed));
        }
        return paths;
    }
    std::string makeFolder(const std::string& name) {
        fs::create_directories(dir.path(name));
        return dir.path(name);
    }

    TempDir dir;
};

// Both sides use the base name "w" in folders of their own, so the lists of names can be compared
// directly. The damaged projects have to export with status 0 and no message too.
TEST_F(RenderCommandTest, PicturesAreByteForByteTheWindowsExport) {
    for (const std::string& project : projects()) {
        const std::string stem = fs::path(project).stem().string();
        const std::string window = makeFolder("window-" + stem);
        const std::string command = makeFolder("command-" + stem);
        exportInWindow(project, window + "/w");
        const Outcome run = runCommand({"--export", command + "/w", project});
        ASSERT_EQ(run.status, 0) << stem << ": " << run.messages;
        EXPECT_EQ(run.messages, "") << stem;
        const std::vector<std::string> names = folderContents(window);
        // Without this check, two exports that wrote nothing would count as equal.
        ASSERT_FALSE(names.empty()) << stem;
        ASSERT_EQ(folderContents(command), names) << stem;
        for (const std::string& name : names) {
            EXPECT_EQ(fileBytes(command + "/" + name), fileBytes(window + "/" + name))
                << stem << ": " << name;
        }
    }
}

TEST_F(RenderCommandTest, PngFilesDecodeToTheBmpPixels) {
    const std::string project = posedProject();
    const std::string bmp = makeFolder("bmp");
    const std::string png = makeFolder("png");
    ASSERT_EQ(runCommand({"--export", bmp + "/w", project}).status, 0);
    const Outcome run = runCommand({"--export", png + "/w", "--format", "png", project});
    ASSERT_EQ(run.status, 0) << run.messages;
    const std::vector<std::string> bmpNames = folderContents(bmp);
    ASSERT_EQ(folderContents(png).size(), bmpNames.size());
    for (const std::string& name : bmpNames) {
        // Dropping the four characters of ".bmp" turns "w0l.bmp" into "w0l.png". With the equal
        // counts above, each BMP must have its PNG partner.
        const std::string pngName = name.substr(0, name.size() - 4) + ".png";
        const Image pixels = cli::testing::decodePng(fileBytes(png + "/" + pngName));
        // decodePng answers undecodable bytes with an empty image, so the width is checked first
        // to tell a failed load from a difference in pixels.
        ASSERT_EQ(pixels.width(), 400) << pngName;
        EXPECT_EQ(pixels, decodeBmp(fileBytes(bmp + "/" + name))) << pngName;
    }
}

TEST_F(RenderCommandTest, GifHoldsEveryPictureInOrderWithThePreviewsTiming) {
    const std::string project = posedProject();
    const std::string bmp = makeFolder("bmp");
    ASSERT_EQ(runCommand({"--export", bmp + "/w", project}).status, 0);
    // Each frame gives two files, one ending in l and one in r, so six frames show as twelve
    // names.
    const int frames = static_cast<int>(folderContents(bmp).size() / 2);
    ASSERT_EQ(frames, 6);
    struct Case {
        const char* name;
        std::vector<std::string> options;
        char side;
        int fps;
    } cases[] = {
        {"default", {}, 'l', 20},
        {"mirrored at 30 fps", {"--mirror", "--fps", "30"}, 'r', 30},
        {"7 fps", {"--fps", "7"}, 'l', 7},
    };
    for (const Case& c : cases) {
        // Side and rate make the file name, so walk-l20.gif, walk-r30.gif and walk-l7.gif do not
        // overwrite each other.
        const std::string gif =
            dir.path(std::string("walk-") + c.side + std::to_string(c.fps) + ".gif");
        std::vector<std::string> arguments = {"--gif", gif, project};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const Outcome run = runCommand(arguments);
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.messages;
        const cli::testing::DecodedGif decoded = cli::testing::decodeGif(fileBytes(gif));
        // Has to stop the test on a mismatch, because the loop below indexes frames and delays by
        // the expected count.
        ASSERT_EQ(decoded.frames.size(), static_cast<std::size_t>(frames)) << c.name;
        EXPECT_TRUE(decoded.loopsForever) << c.name;
        int totalMs = 0;
        for (int k = 0; k < frames; ++k) {
            // Files count from 0 and the side picks the mirrored picture: with --mirror, frame 2
            // of the loop is compared with w2r.bmp, otherwise with w2l.bmp.
            const std::string bmpName = bmp + "/w" + std::to_string(k) + c.side + ".bmp";
            EXPECT_EQ(decoded.frames[static_cast<std::size_t>(k)], decodeBmp(fileBytes(bmpName)))
                << c.name << ", frame " << k;
            totalMs += decoded.delaysMs[static_cast<std::size_t>(k)];
        }
        // GIF delays are whole hundredths of a second, so the sum may be off by one such step, 10
        // ms, for the whole animation. If a 33 ms interval were cut to 30 on each frame, six
        // frames would lose 18 ms and fail.
        const std::int64_t previewMs = playbackInterval(c.fps) * frames;
        EXPECT_LE(std::llabs(totalMs - previewMs), 10) << c.name << ": " << totalMs;
    }
}

TEST_F(RenderCommandTest, FromAndToPickFramesAsTheStripCountsThem) {
    const std::string project = posedProject();
    const std::string all = makeFolder("all");
    const std::string some = makeFolder("some");
    ASSERT_EQ(runCommand({"--export", all + "/w", project}).status, 0);
    const Outcome run = runCommand({"--export", some + "/w", "--from", "2", "--to", "3", project});
    ASSERT_EQ(run.status, 0) << run.messages;
    // The options count from 1 and the files from 0, so frames 2 and 3 are w1 and w2. The numbers
    // keep the place in the whole project and do not restart for a partial export.
    const std::vector<std::string> names = {"w1l.bmp", "w1r.bmp", "w2l.bmp", "w2r.bmp"};
    ASSERT_EQ(folderContents(some), names);
    for (const std::string& name : names)
        EXPECT_EQ(fileBytes(some + "/" + name), fileBytes(all + "/" + name)) << name;

    const std::string gif = dir.path("last.gif");
    // Without --to the range runs to the last frame, so --from 6 leaves exactly one picture, the
    // one exported as w5l.bmp.
    ASSERT_EQ(runCommand({"--gif", gif, "--from", "6", project}).status, 0);
    const cli::testing::DecodedGif decoded = cli::testing::decodeGif(fileBytes(gif));
    ASSERT_EQ(decoded.frames.size(), 1u);
    EXPECT_EQ(decoded.frames[0], decodeBmp(fileBytes(all + "/w5l.bmp")));
}

TEST_F(RenderCommandTest, FramesOutsideTheProjectAreAUsageErrorAndWriteNothing) {
    const std::string project = posedProject();
    const std::string out = makeFolder("out");
    struct Case {
        std::vector<std::string> range;
        const char* says;
    } cases[] = {
        {{"--to", "7"}, "Bild 7 gibt es nicht"},
        {{"--from", "7"}, "Bild 7 gibt es nicht"},
        {{"--from", "9", "--to", "12"}, "Bild 9 gibt es nicht"},
    };
    for (const Case& c : cases) {
        for (const std::string form : {"--export", "--gif"}) {
            std::vector<std::string> arguments = {
                form, form == "--gif" ? out + "/w.gif" : out + "/w", project};
            arguments.insert(arguments.end(), c.range.begin(), c.range.end());
            const Outcome run = runCommand(arguments);
            EXPECT_EQ(run.status, 2) << c.says;
            // rfind with a start of 0 can match only at the very beginning, so this demands the
            // prefix instead of finding it somewhere in the text.
            EXPECT_EQ(run.messages.rfind("kelvaro: ", 0), 0u) << run.messages;
            EXPECT_TRUE(contains(run.messages, c.says)) << run.messages;
            EXPECT_TRUE(contains(run.messages, "kelvaro --help")) << run.messages;
            EXPECT_TRUE(contains(run.messages, "6 Bilder")) << run.messages;
            EXPECT_TRUE(contains(run.messages, project)) << run.messages;
        }
    }
    // "--to 7" covers six frames that do exist, yet none of them may be written: the range has to
    // be refused before the first file.
    EXPECT_TRUE(folderContents(out).empty());
}

// Each refused project is first loaded in the window, and the text of its error box becomes the
// exact text expected from the command. Only a fragment with the reason is spelled out here, so
// the wording can change as long as both sides change together.
TEST_F(RenderCommandTest, RefusedProjectsGiveTheWindowsMessageAndNoFiles) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string content;
        bool folder;
        int readFault;  // 0: none injected
        const char* reason;
    } cases[] = {
        {"empty", "", false, 0, "keine Bilder"},
        {"nogroup", "; by hand\r\nL\xE4nge0 = 5\r\n", false, 0, "keine Bilder"},
        {"binary", "\x01\x02\xFF\xFE garbage \x00 more"s, false, 0, "keine Bilder"},
        {"folder", "", true, 0, "Ordner"},
        {"locked", "[Image0]\r\nL\xE4nge0 = 5\r\n", false, EACCES, "Zugriff verweigert"},
        {"huge", "[Image0]\r\nL\xE4nge0 = 5\r\n", false, ENOMEM, "Arbeitsspeicher"},
    };
    const std::string out = makeFolder("out");
    for (const Case& c : cases) {
        const std::string path = dir.path(std::string(c.name) + ".kvr");
        if (c.folder) {
            fs::create_directory(path);
        } else {
            writeFile(path, c.content);
        }
        // Errors pile up across cases, so they are cleared to let the count of exactly one below
        // speak for this load alone.
        scripted::desktop().errors.clear();
        if (c.readFault != 0)
            files::testing::failNext(files::testing::Step::Read, c.readFault);
        scripted::desktop().openAnswers.push_back(path);
        scripted::pushCommand(kCmdLoadProject);
        ASSERT_TRUE(runQueued());
        ASSERT_EQ(scripted::desktop().errors.size(), 1u) << c.name;
        const std::string windowMessage = scripted::desktop().errors[0].text;
        EXPECT_TRUE(contains(windowMessage, c.reason)) << c.name << ": " << windowMessage;

        for (const std::string form : {"--export", "--gif"}) {
            // The fault is armed before each read that should fail: once for the window above and
            // once for either form of the command here.
            if (c.readFault != 0)
                files::testing::failNext(files::testing::Step::Read, c.readFault);
            const Outcome run =
                runCommand({form, form == "--gif" ? out + "/w.gif" : out + "/w", path});
            EXPECT_EQ(run.status, 1) << c.name;
            EXPECT_EQ(run.messages, windowMessage + "\n") << c.name;
        }
        // A fault that no read has used up must not reach the next case.
        files::testing::clearFaults();
    }
    EXPECT_TRUE(folderContents(out).empty());
}

TEST_F(RenderCommandTest, MissingProjectIsNamedWithTheReason) {
    const std::string path = dir.path("nowhere.kvr");
    const Outcome run = runCommand({"--export", dir.path("w"), path});
    // The call is well formed and only the file is missing, which is status 1; wrong calls end
    // with 2.
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.messages, "„" + path + "“")) << run.messages;
    EXPECT_TRUE(contains(run.messages, "nicht gefunden")) << run.messages;
}

TEST_F(RenderCommandTest, OutputThatCannotBeWrittenIsNamedWithTheReasonAndLeavesNoTemporary) {
    const std::string project = posedProject();
    // The step matters only where a fault is given. In the first case the folder really does not
    // exist, so nothing is injected and its step is ignored.
    struct Case {
        const char* name;
        std::string target;  // relative to the test folder
        files::testing::Step step;
        int fault;  // 0: none injected; the target itself is the problem
        const char* reason;
    } cases[] = {
        {"missing folder", "missing/w", files::testing::Step::Create, 0, "nicht gefunden"},
        {"read-only folder", "out/w", files::testing::Step::Create, EACCES, "Zugriff verweigert"},
        {"full disk", "out/w", files::testing::Step::Write, ENOSPC, "Kein Speicherplatz"},
        {"failing sync", "out/w", files::testing::Step::Sync, EIO, "Ein-/Ausgabefehler"},
    };
    const std::string out = makeFolder("out");
    for (const Case& c : cases) {
        for (const std::string form : {"--export", "--gif"}) {
            // --export takes a base name that it extends itself, while --gif takes the full file
            // name, hence the ending added for that form only.
            const std::string target = dir.path(c.target) + (form == "--gif" ? ".gif" : "");
            if (c.fault != 0)
                files::testing::failNext(c.step, c.fault);
            const Outcome run = runCommand({form, target, project});
            // Cleared before the checks, so that a fault left over cannot disturb them or the next
            // run.
            files::testing::clearFaults();
            EXPECT_EQ(run.status, 1) << c.name << " " << form;
            EXPECT_TRUE(contains(run.messages, c.reason)) << c.name << ": " << run.messages;
            // Only the opening quote is matched, because the named path goes on after the target:
            // "w0l.bmp" for an export, "w.gif" for the animation.
            EXPECT_TRUE(contains(run.messages, "„" + dir.path(c.target)))
                << c.name << ": " << run.messages;
            // A temporary file is recognised by the leading dot of its name.
            for (const std::string& name : folderContents(out))
                EXPECT_NE(name[0], '.') << c.name << " left " << name;
            if (form == "--gif") {
                EXPECT_FALSE(fs::exists(target)) << c.name;
            }
            // Each form and case starts with an empty folder; a file from an earlier run would
            // blur what the next one left behind.
            fs::remove_all(out);
            fs::create_directory(out);
        }
    }
}

TEST_F(RenderCommandTest, ReadOnlyFolderIsRefusedWithoutInjectedFaults) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root; the injected fault covers it";
    const std::string project = posedProject();
    const std::string out = makeFolder("locked");
    // Read and execute still let the folder be listed and entered; without the write permission no
    // file can be created in it.
    fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec);
    const Outcome run = runCommand({"--export", out + "/w", project});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.messages, "Zugriff verweigert")) << run.messages;
}

// "--gif -" writes the animation to standard output: the same bytes the file gets.
TEST_F(RenderCommandTest, GifToStandardOutputIsTheSameBytesAsTheFile) {
    const std::string project = posedProject();
    const std::string gif = dir.path("walk.gif");
    // Rate and mirroring are the same in both runs, since a difference in either would change the
    // bytes and make the comparison meaningless.
    ASSERT_EQ(runCommand({"--gif", gif, "--fps", "12", "--mirror", project}).status, 0);
    const std::string caught = dir.path("caught");
    Outcome run;
    withStandardOutputTo(caught, [&] {
        run = runCommand({"--gif", "-", "--fps", "12", "--mirror", project});
    });
    ASSERT_EQ(run.status, 0) << run.messages;
    // With the GIF on standard output, anything the command has to say goes to the separate
    // message stream, which stays empty on success.
    EXPECT_EQ(run.messages, "");
    EXPECT_EQ(fileBytes(caught), fileBytes(gif));
    EXPECT_FALSE(fs::exists(dir.path("-")));
}

TEST_F(RenderCommandTest, WrongCallsAreStatusTwoAndSayWhat) {
    const std::string project = posedProject();
    struct Case {
        std::vector<std::string> arguments;
        const char* says;
    } cases[] = {
        {{"--export", "-", project}, "„-“ gilt nur mit --gif"},
        {{"--gif", dir.path("w.gif"), "--fps", "51", project}, "höchstens 50 Bilder pro Sekunde"},
        {{"--gif", dir.path("w.gif"), "--fps", "60", project}, "--export"},
        {{"--foo"}, "Unbekannte Option „--foo“"},
        {{"a.kvr", "b.kvr"}, "Nur eine Projektdatei"},
    };
    for (const Case& c : cases) {
        // Called without the check for a render action, which these arguments are not meant to
        // pass.
        const Outcome run = runWithoutWindow(c.arguments);
        EXPECT_EQ(run.status, 2) << c.says;
        EXPECT_EQ(run.messages.rfind("kelvaro: ", 0), 0u) << run.messages;
        EXPECT_TRUE(contains(run.messages, c.says)) << run.messages;
        EXPECT_TRUE(contains(run.messages, "kelvaro --help")) << run.messages;
    }
    EXPECT_FALSE(fs::exists(dir.path("w.gif")));
    EXPECT_FALSE(fs::exists(dir.path("-")));
}

// Runs `work` with the process's standard output on a terminal of its own.
void withStandardOutputOnATerminal(const std::function<void()>& work) {
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    // The other end can be opened only after grantpt and unlockpt.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(terminal, STDOUT_FILENO);
    ::close(terminal);
    // The master stays open until the work is done, as closing it would hang up the terminal.
    // Nothing reads from it, so the work may print no more than the terminal's buffer holds.
    work();
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(master);
}

// Binary data would garble a terminal: "--gif -" there is a wrong call, told before the project
// is read, while a file or a pipe as standard output takes the GIF.
TEST_F(RenderCommandTest, GifToStandardOutputOnATerminalIsAWrongCall) {
    const std::string project = posedProject();
    Outcome onTerminal;
    withStandardOutputOnATerminal([&] { onTerminal = runWithoutWindow({"--gif", "-", project}); });
    EXPECT_EQ(onTerminal.status, 2);
    EXPECT_EQ(onTerminal.messages.rfind("kelvaro: --gif - ", 0), 0u) << onTerminal.messages;
    EXPECT_TRUE(contains(onTerminal.messages, "Terminal")) << onTerminal.messages;
    EXPECT_TRUE(contains(onTerminal.messages, "kelvaro --help")) << onTerminal.messages;

    // A missing project alone gives status 1, so status 2 here shows that the terminal is noticed
    // before the file is looked for.
    Outcome missingOnTerminal;
    withStandardOutputOnATerminal([&] {
        missingOnTerminal = runWithoutWindow({"--gif", "-", dir.path("missing.kvr")});
    });
    EXPECT_EQ(missingOnTerminal.status, 2) << missingOnTerminal.messages;

    const std::string caught = dir.path("out.gif");
    Outcome toFile;
    withStandardOutputTo(caught, [&] { toFile = runWithoutWindow({"--gif", "-", project}); });
    EXPECT_EQ(toFile.status, 0) << toFile.messages;
    EXPECT_EQ(cli::testing::decodeGif(fileBytes(caught)).frames.size(), 6u);
}

// Up to 50 frames a second the delays keep the preview's timing, the remainder carried on, and
// none is under the 2 hundredths that viewers play as written.
TEST_F(RenderCommandTest, GifAtFiftyFramesASecondHasNoDelayUnderTwoHundredths) {
    const std::string project = posedProject();
    // At 50 frames a second a frame lasts 20 ms, exactly two hundredths. 47 and 33 give about 21.3
    // and 30.3 ms, which do not fit whole hundredths and so put the carried remainder to the test.
    for (const char* fps : {"50", "47", "33"}) {
        const std::string gif = dir.path(std::string("fast") + fps + ".gif");
        const Outcome run = runCommand({"--gif", gif, "--fps", fps, project});
        ASSERT_EQ(run.status, 0) << run.messages;
        const cli::testing::DecodedGif decoded = cli::testing::decodeGif(fileBytes(gif));
        int totalMs = 0;
        for (const int delayMs : decoded.delaysMs) {
            EXPECT_GE(delayMs, 20) << fps;
            totalMs += delayMs;
        }
        const std::int64_t previewMs =
            playbackInterval(std::stoi(fps)) * static_cast<std::int64_t>(decoded.frames.size());
        EXPECT_LE(std::llabs(totalMs - previewMs), 10) << fps << ": " << totalMs;
    }
}

TEST_F(RenderCommandTest, HelpAndVersionThatCannotBeWrittenEndWithStatusOne) {
    const std::string caught = dir.path("help.txt");
    Outcome help;
    withStandardOutputTo(caught, [&] { help = runWithoutWindow({"--help"}); });
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.messages, "");
    const std::vector<std::uint8_t> text = fileBytes(caught);
    EXPECT_EQ(std::string(text.begin(), text.end()), cli::helpText(DesktopOptions{}));

    // A device of our own that is always full, as /dev/full is.
    const std::string full = dir.path("full");
    // Making a device node needs a privilege ordinary users lack. The checks of the written help
    // above have run by then, so skipping leaves out only the full device.
    if (::mknod(full.c_str(), S_IFCHR | 0666, ::makedev(1, 7)) != 0)
        GTEST_SKIP() << "no device can be made without root";
    for (const char* option : {"--help", "--version"}) {
        Outcome run;
        // The device opens normally and refuses each write with ENOSPC, so the command can learn
        // of the failure only from writing its text out.
        withStandardOutputTo(full, [&] { run = runWithoutWindow({option}); });
        EXPECT_EQ(run.status, 1) << option;
        EXPECT_TRUE(contains(run.messages, "Kein Speicherplatz")) << run.messages;
    }
}

// The command line's export ends at the first file it cannot write: one message naming that
// file and the reason, and the frames after it are not drawn.
TEST_F(RenderCommandTest, ExportStopsAtTheFirstFileItCannotWrite) {
    const std::string project = posedProject();
    const Outcome missing = runCommand({"--export", dir.path("missing/w"), project}, true);
    EXPECT_EQ(missing.status, 1);
    // The whole text is compared although progress is switched on: since the very first file
    // fails, no progress may appear before the message.
    EXPECT_EQ(missing.messages, "Das Bild „" + dir.path("missing/w0l.bmp") +
                                    "“ konnte nicht geschrieben werden:\n"
                                    "Datei oder Ordner nicht gefunden\n");

    // The third file is a folder: the first frame's two files are written, nothing after.
    const std::string out = makeFolder("out");
    // A folder cannot be replaced by a file, so the export fails here without an injected fault,
    // after w0l.bmp and w0r.bmp.
    fs::create_directory(out + "/w1l.bmp");
    const Outcome blocked = runCommand({"--export", out + "/w", project}, true);
    EXPECT_EQ(blocked.status, 1);
    EXPECT_TRUE(contains(blocked.messages, "Bild 1 von 6")) << blocked.messages;
    EXPECT_FALSE(contains(blocked.messages, "Bild 2 von 6")) << blocked.messages;
    EXPECT_TRUE(contains(blocked.messages, "Das Bild „" + out +
                                               "/w1l.bmp“ konnte nicht geschrieben werden:\n"
                                               "Ist ein Ordner\n"))
        << blocked.messages;
    // The last name is the blocking folder itself. That w1r.bmp is absent shows that the export
    // does not go on with the frame's other side.
    EXPECT_EQ(folderContents(out), (std::vector<std::string>{"w0l.bmp", "w0r.bmp", "w1l.bmp"}));
}

// The command line writes into a named pipe or a device as any program does, and refuses a
// folder or a socket, naming it.
TEST_F(RenderCommandTest, GifIntoAPipeOrADeviceIsWrittenAndFoldersAndSocketsAreRefused) {
    const std::string project = posedProject();
    const std::string file = dir.path("walk.gif");
    ASSERT_EQ(runCommand({"--gif", file, project}).status, 0);

    const std::string pipe = dir.path("pipe.gif");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::vector<std::uint8_t> received;
    // Opening a named pipe waits for the other end, so reader and command need separate threads.
    // The loop ends when the writer closes the pipe, and the received bytes are looked at only
    // after the join.
    std::thread reader([&] {
        const int fd = ::open(pipe.c_str(), O_RDONLY | O_CLOEXEC);
        std::uint8_t chunk[8192];
        ssize_t n = 0;
        while (fd >= 0 && (n = ::read(fd, chunk, sizeof chunk)) > 0)
            received.insert(received.end(), chunk, chunk + n);
        if (fd >= 0)
            ::close(fd);
    });
    const Outcome piped = runCommand({"--gif", pipe, project});
    if (piped.status != 0) {  // release the reader
        // A command that failed before opening the pipe would leave the reader waiting in open,
        // and the join with it. Opening the write end wakes it; O_NONBLOCK makes this call fail
        // instead of waiting when no reader is there.
        const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }
    reader.join();
    EXPECT_EQ(piped.status, 0) << piped.messages;
    EXPECT_EQ(received, fileBytes(file));
    struct stat info {};
    // The GIF has to go into the pipe, not take its place: a file renamed over the path would no
    // longer be a FIFO. lstat looks at the entry itself without following a link.
    ASSERT_EQ(::lstat(pipe.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));

    const std::string folder = makeFolder("folder.gif");
    const std::string socketPath = dir.path("socket.gif");
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The extra byte is the closing zero. The path has to fit into sun_path, which holds 108 bytes
    // on Linux.
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    // Binding creates the socket's entry in the folder, and it stays there after the descriptor is
    // closed, so the command meets a socket that nobody listens on.
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(listening);
    for (const auto& [target, reason] :
         {std::pair{folder, "Ist ein Ordner"}, std::pair{socketPath, "Ist ein Socket"}}) {
        const Outcome run = runCommand({"--gif", target, project});
        EXPECT_EQ(run.status, 1) << target;
        EXPECT_TRUE(contains(run.messages, "„" + target + "“")) << run.messages;
        EXPECT_TRUE(contains(run.messages, reason)) << run.messages;
    }
    // A refusal must leave its target as it was: nothing put into the folder, and the socket not
    // replaced by a file.
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_TRUE(fs::is_socket(socketPath));

    // A null device of our own, never the system's: written into, and still the device after.
    const std::string null = dir.path("null.gif");
    if (::mknod(null.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
        GTEST_SKIP() << "no device can be made without root";
    const Outcome discarded = runCommand({"--gif", null, project});
    EXPECT_EQ(discarded.status, 0) << discarded.messages;
    ASSERT_EQ(::lstat(null.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    // The device number is compared as well, so the entry must still be the same null device and
    // not just some character device.
    EXPECT_EQ(info.st_rdev, ::makedev(1, 3));
}

}  // namespace
}  // namespace kelvaro
