/*
 * Exercises replaceFile, readWholeFile and reasonText against a real temporary folder that each
 * fixture test gets for itself. The usual path is to lay out files with plain streams or system
 * calls, run one save or read, and then compare the bytes, the error and the complete folder
 * listing, so that a forgotten temporary shows up as an extra name. Faults are set through
 * process-wide hooks before the call under test and cleared around each test. Saves are tried in
 * two modes, with an unnamed temporary that is linked into the folder late and with one that has a
 * name from its creation.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files_testing.h"

namespace kelvaro::files {
namespace {

namespace fs = std::filesystem;

// A literal passed here ends at its first zero byte, because the string_view is built from a C
// string.
std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Every byte value and a CR LF that a text-mode write would mangle.
std::vector<std::uint8_t> awkwardBytes(std::size_t size) {
    // 7 shares no factor with 256, so each full block of 256 bytes holds every value once, and i /
    // 256 shifts each block by one against the block before. Byte 0 is 0, byte 1 is 7 and byte 256
    // is 1792 + 1, which is 1 modulo 256. A block written twice or in the wrong place therefore
    // changes the comparison. The pattern repeats only after 65536 bytes.
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    return bytes;
}

class Files : public ::testing::Test {
protected:
    // mkdtemp overwrites the six X in place, so it needs the string's own writable buffer, and
    // folder_ may be set only after the call has filled in the real name.
    void SetUp() override {
        testing::clearFaults();
        std::string pattern = (fs::temp_directory_path() / "kvr-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    // Faults are cleared first so that none outlives its test. The owner's rights are added back
    // because a folder without them could not be listed or emptied by remove_all.
    void TearDown() override {
        testing::clearFaults();
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(folder_);
    }

    std::string pathOf(const std::string& name) const { return (folder_ / name).string(); }

    // Directory iteration has no fixed order, so the names are sorted to be comparable with a
    // literal list. Names that start with a dot are included, which is what makes leftover
    // temporaries visible.
    std::vector<std::string> folderContents() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // A file that is missing or cannot be opened also gives an empty vector, so an expectation of
    // no bytes needs a second check that the file exists.
    static std::vector<std::uint8_t> contentsOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    // Goes past the code under test, so preparing a file neither depends on replaceFile nor uses
    // up a fault set for it. An existing file is truncated and written in place.
    static void writeDirectly(const std::string& path, std::string_view text) {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }

    fs::path folder_;
};

// The mask 07777 keeps the set-user-ID, set-group-ID and sticky bits as well as the nine access
// bits. If stat fails, the test is marked as failed and 0 is returned.
mode_t permissionBits(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

TEST_F(Files, ReplaceFileCreatesANewFileWithExactBytesAndUmaskPermissions) {
    // The umask belongs to the whole process, so it is put back before the first ASSERT, which
    // could leave the test early. A new file starts from 0666, and 0666 without the bits of 027 is
    // the 0640 expected below.
    const mode_t previousMask = ::umask(027);
    const std::vector<std::uint8_t> bytes = awkwardBytes(70000);
    const std::optional<Error> error = replaceFile(pathOf("new.kvr"), bytes);
    ::umask(previousMask);

    ASSERT_EQ(error, std::nullopt);
    EXPECT_EQ(contentsOf(pathOf("new.kvr")), bytes);
    EXPECT_EQ(permissionBits(pathOf("new.kvr")), 0640u);
    EXPECT_EQ(folderContents(), std::vector<std::string>{"new.kvr"});
}

TEST_F(Files, ReplaceFileReplacesAnExistingFileAndKeepsItsPermissions) {
    const std::string path = pathOf("walk.kvr");
    // The old text is longer than the new one, so a save that wrote over it without shortening the
    // file would leave a tail behind.
    writeDirectly(path, "an older and much longer content than the new one");
    // 0604 differs from the 0644 that a new file gets under the common umask 022, so the check
    // below shows the mode was carried over from the old file.
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);

    ASSERT_EQ(replaceFile(path, bytesOf("[A]\r\n")), std::nullopt);
    EXPECT_EQ(contentsOf(path), bytesOf("[A]\r\n"));
    EXPECT_EQ(permissionBits(path), 0604u);

    // Saving no bytes is a valid save. The listing below proves that the file is still there and
    // empty, which contentsOf alone could not tell from a missing file.
    ASSERT_EQ(replaceFile(path, {}), std::nullopt);
    EXPECT_TRUE(contentsOf(path).empty());
    EXPECT_EQ(folderContents(), std::vector<std::string>{"walk.kvr"});
}

TEST_F(Files, ReplaceFileThroughALinkUpdatesTheLinkedFile) {
    writeDirectly(pathOf("real.kvr"), "old");
    fs::create_symlink(pathOf("real.kvr"), pathOf("link.kvr"));

    ASSERT_EQ(replaceFile(pathOf("link.kvr"), bytesOf("new")), std::nullopt);
    // Renaming a temporary onto the given path itself would put a plain file in place of the link,
    // so the link has to be resolved first.
    EXPECT_TRUE(fs::is_symlink(pathOf("link.kvr")));
    EXPECT_EQ(contentsOf(pathOf("real.kvr")), bytesOf("new"));
}

TEST_F(Files, FailureAtAnyStepOfASaveKeepsTheOldFileAndLeavesNoTemporary) {
    struct Case {
        const char* name;
        testing::Step step;
        int errnoValue;
        const char* reason;
    };
    // EDQUOT and ENOSPC share one text, yet the error must still carry the code that really
    // occurred.
    const Case cases[] = {
        {"create", testing::Step::Create, EACCES, "Zugriff verweigert"},
        {"write", testing::Step::Write, ENOSPC, "Kein Speicherplatz mehr auf dem Datenträger"},
        {"writeQuota", testing::Step::Write, EDQUOT, "Kein Speicherplatz mehr auf dem Datenträger"},
        {"sync", testing::Step::Sync, EIO, "Ein-/Ausgabefehler"},
        {"link", testing::Step::Link, ENOSPC, "Kein Speicherplatz mehr auf dem Datenträger"},
        {"close", testing::Step::Close, EIO, "Ein-/Ausgabefehler"},
        {"rename", testing::Step::Rename, EROFS, "Schreibgeschützter Datenträger"},
    };
    const std::string path = pathOf("walk.kvr");
    const std::string oldText = "[Image0]\r\nX0 = 1\r\n";
    const std::vector<std::uint8_t> newBytes = awkwardBytes(100000);
    // Seven cases run with unnamed files and six without, as the link step is left out there.
    for (const bool unnamedFiles : {true, false}) {
        for (const Case& c : cases) {
            // Without unnamed files nothing is linked.
            if (!unnamedFiles && c.step == testing::Step::Link)
                continue;
            SCOPED_TRACE(std::string(c.name) + (unnamedFiles ? ", unnamed" : ", named"));
            // Each round starts without faults and then chooses its mode, so a refusal from an
            // earlier round cannot carry over.
            testing::clearFaults();
            if (!unnamedFiles)
                testing::refuseUnnamedFiles();
            // The round before ended with a successful save of newBytes, so the old text has to be
            // put back.
            writeDirectly(path, oldText);
            testing::failNext(c.step, c.errnoValue);

            const std::optional<Error> error = replaceFile(path, newBytes);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code, c.errnoValue);
            EXPECT_EQ(error->reason, c.reason);
            EXPECT_EQ(contentsOf(path), bytesOf(oldText));
            // Exactly one name may remain, so this catches a temporary that was not removed after
            // the failure.
            EXPECT_EQ(folderContents(), std::vector<std::string>{"walk.kvr"});

            // The fault was used up: the next save goes through.
            ASSERT_EQ(replaceFile(path, newBytes), std::nullopt);
            EXPECT_EQ(contentsOf(path), newBytes);
        }
    }
}

// A save killed at any step leaves the old file complete. An unnamed file vanishes with the
// process; a temporary that already had a name is removed by the next save into the folder
// once it is older than the program that saves.
TEST_F(Files, SaveKilledAtAnyStepLeavesNothingBehindAfterTheNextSave) {
    const testing::Step steps[] = {testing::Step::Create, testing::Step::Write,
                                   testing::Step::Sync,   testing::Step::Link,
                                   testing::Step::Close,  testing::Step::Rename};
    const std::string oldText = "[Image0]\r\nX0 = 1\r\n";
    const std::vector<std::uint8_t> newBytes = awkwardBytes(100000);
    int caseNumber = 0;
    for (const bool unnamedFiles : {true, false}) {
        for (const testing::Step step : steps) {
            if (!unnamedFiles && step == testing::Step::Link)
                continue;
            SCOPED_TRACE("step " + std::to_string(static_cast<int>(step)) +
                         (unnamedFiles ? ", unnamed" : ", named"));
            // A folder of its own: each folder is looked through for leftovers once a run.
            const fs::path caseFolder = folder_ / ("case" + std::to_string(caseNumber++));
            fs::create_directory(caseFolder);
            const std::string path = (caseFolder / "walk.kvr").string();
            writeDirectly(path, oldText);

            // The save runs in a child so that SIGKILL ends only that process and the parent can
            // look at what it left in the folder.
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // Mode and kill are set in the child alone. The parent's hooks stay clear, so its
                // save further down runs normally.
                if (!unnamedFiles)
                    testing::refuseUnnamedFiles();
                testing::killAt(step);
                (void)replaceFile(path, newBytes);
                ::_exit(3);  // the kill never came
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            // A child that got through the save without being killed exits with 3 and fails here,
            // so a step that is never reached cannot pass unnoticed.
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
            EXPECT_EQ(contentsOf(path), bytesOf(oldText));

            const bool hadAName = !unnamedFiles || step == testing::Step::Close ||
                                  step == testing::Step::Rename;
            std::vector<std::string> names;
            for (const fs::directory_entry& entry : fs::directory_iterator(caseFolder))
                names.push_back(entry.path().filename().string());
            // The kill strikes before the step takes effect. An unnamed file has a name only after
            // the link step, so a second entry remains for close and rename but not for link. A
            // named one exists from creation on, so it remains for write, sync, close and rename,
            // while a kill at create leaves walk.kvr alone.
            EXPECT_EQ(names.size(), hadAName && step != testing::Step::Create ? 2u : 1u);

            // As if the program had been started again since.
            const timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
            // The child wrote its temporary after this process had started, so without the older
            // times the next save would take it for a save in progress and keep it. Both access
            // and modification time are set.
            for (const std::string& name : names)
                ASSERT_EQ(::utimensat(AT_FDCWD, (caseFolder / name).c_str(), anHourAgo, 0), 0);

            // This is the parent's first save into this folder, and so the one that looks for
            // leftovers.
            ASSERT_EQ(replaceFile(path, newBytes), std::nullopt);
            EXPECT_EQ(contentsOf(path), newBytes);
            names.clear();
            for (const fs::directory_entry& entry : fs::directory_iterator(caseFolder))
                names.push_back(entry.path().filename().string());
            EXPECT_EQ(names, std::vector<std::string>{"walk.kvr"});
        }
    }
}

TEST_F(Files, OnlyOldTemporariesOfOurOwnAreRemoved) {
    // Only the first two entries fit the whole pattern: a leading dot, a target name, the mark and
    // exactly six characters. Their place at the front matters, because the expected list below
    // skips them by position.
    const std::vector<std::string> old = {
        ".walk.kvr.kelvaro-Ab3dE9",   // a leftover: removed
        ".other.bmp.kelvaro-000000",  // of another target: removed as well
        ".walk.kvr.kelvaro-Ab3dE",    // one letter short
        ".walk.kvr.kelvaro-Ab3dE9x",  // one letter too many
        "walk.kvr.kelvaro-Ab3dE9",    // not hidden
        ".walk.kvr.Ab3dE9",           // someone else's pattern
        ".kelvaro-Ab3dE9",            // no name before the mark
    };
    for (const std::string& name : old) {
        writeDirectly(pathOf(name), "partial");
        const timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, pathOf(name).c_str(), anHourAgo, 0), 0);
    }
    // Newer than the program: a save in progress, of this program or another one.
    writeDirectly(pathOf(".walk.kvr.kelvaro-Zz9Zz9"), "in progress");
    // A folder whose name fits the pattern has to stay as well.
    fs::create_directory(folder_ / ".dir.kvr.kelvaro-Ab3dE9");

    ASSERT_EQ(replaceFile(pathOf("walk.kvr"), bytesOf("new")), std::nullopt);
    // Starts at the third entry, since the first two are the leftovers that the save removes.
    std::vector<std::string> expected(old.begin() + 2, old.end());
    expected.push_back(".walk.kvr.kelvaro-Zz9Zz9");
    expected.push_back(".dir.kvr.kelvaro-Ab3dE9");
    expected.push_back("walk.kvr");
    // folderContents returns sorted names, so the expected list needs the same order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folderContents(), expected);
}

TEST_F(Files, WriteProtectedFileIsNotReplaced) {
    // Root is not stopped by the permission bits; the protection holds for it all the same.
    const std::string path = pathOf("walk.kvr");
    writeDirectly(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // The relative target is resolved from the folder that holds the link, so it names the
    // protected file beside it.
    fs::create_symlink("walk.kvr", pathOf("link.kvr"));

    // Both ways to the file must be refused. A rename needs write permission on the folder, not on
    // the file it replaces, so the system alone would let the save through and replaceFile has to
    // check the file's mode itself.
    for (const std::string& chosen : {path, pathOf("link.kvr")}) {
        SCOPED_TRACE(chosen);
        const std::optional<Error> error = replaceFile(chosen, bytesOf("new"));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, EACCES);
        // The code is EACCES, but the text names the write protection instead of the general
        // wording that reasonText gives for that code.
        EXPECT_EQ(error->reason, "Die Datei ist schreibgeschützt");
        EXPECT_EQ(contentsOf(path), bytesOf("old"));
        EXPECT_EQ(permissionBits(path), 0444u);
    }
    EXPECT_EQ(folderContents(), (std::vector<std::string>{"link.kvr", "walk.kvr"}));

    // Once writable again, the save goes through.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    EXPECT_EQ(replaceFile(path, bytesOf("new")), std::nullopt);
    EXPECT_EQ(contentsOf(path), bytesOf("new"));
}

TEST_F(Files, LinksAreFollowedToTheFileTheyFinallyName) {
    fs::create_directory(folder_ / "sub");
    // A chain through a relative and an absolute link, ending in a name not yet there.
    fs::create_symlink("sub/middle.kvr", pathOf("first.kvr"));
    fs::create_symlink(pathOf("sub/last.kvr"), pathOf("sub/middle.kvr"));
    // The last link names a file that does not exist yet, in a folder that does, so the save
    // creates sub/last.kvr and must leave both links as they are.
    ASSERT_EQ(replaceFile(pathOf("first.kvr"), bytesOf("new")), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(pathOf("first.kvr")));
    EXPECT_TRUE(fs::is_symlink(pathOf("sub/middle.kvr")));
    EXPECT_EQ(contentsOf(pathOf("sub/last.kvr")), bytesOf("new"));

    // The second save replaces the file the links now reach.
    ASSERT_EQ(replaceFile(pathOf("first.kvr"), bytesOf("newer")), std::nullopt);
    EXPECT_EQ(contentsOf(pathOf("sub/last.kvr")), bytesOf("newer"));
    // The listing covers only the top folder, where the save must have left nothing beside the
    // first link.
    EXPECT_EQ(folderContents(), (std::vector<std::string>{"first.kvr", "sub"}));
}

TEST_F(Files, LinksThatLeadNowhereAreRefused) {
    fs::create_symlink("loop-b.kvr", pathOf("loop-a.kvr"));
    fs::create_symlink("loop-a.kvr", pathOf("loop-b.kvr"));
    fs::create_symlink("self.kvr", pathOf("self.kvr"));
    // Here the folder of the target is missing too, so no file can be created at the end of the
    // link, unlike a link to a new name in an existing folder.
    fs::create_symlink("missing/walk.kvr", pathOf("dangling.kvr"));
    struct Case {
        const char* name;
        int errnoValue;
        const char* reason;
    } cases[] = {
        {"loop-a.kvr", ELOOP, "Zu viele Ebenen symbolischer Links"},
        {"self.kvr", ELOOP, "Zu viele Ebenen symbolischer Links"},
        {"dangling.kvr", ENOENT, "Datei oder Ordner nicht gefunden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Error> error = replaceFile(pathOf(c.name), bytesOf("new"));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, c.errnoValue);
        EXPECT_EQ(error->reason, c.reason);
    }
    EXPECT_TRUE(fs::is_symlink(pathOf("loop-a.kvr")));
    EXPECT_TRUE(fs::is_symlink(pathOf("self.kvr")));
    // The refused saves must neither create a file nor turn a link into one.
    EXPECT_EQ(folderContents(),
              (std::vector<std::string>{"dangling.kvr", "loop-a.kvr", "loop-b.kvr", "self.kvr"}));
}

// A save replaces the name it was given; the file's other hard links keep the old bytes, as
// they would after any save that never half-writes the file.
TEST_F(Files, OtherHardLinksKeepTheOldBytes) {
    writeDirectly(pathOf("walk.kvr"), "old");
    fs::create_hard_link(pathOf("walk.kvr"), pathOf("copy.kvr"));
    ASSERT_EQ(replaceFile(pathOf("walk.kvr"), bytesOf("new")), std::nullopt);
    EXPECT_EQ(contentsOf(pathOf("walk.kvr")), bytesOf("new"));
    EXPECT_EQ(contentsOf(pathOf("copy.kvr")), bytesOf("old"));
    // The count was 2 before the save. Replacing walk.kvr gives that name a new file, so only
    // copy.kvr still refers to the old one.
    EXPECT_EQ(fs::hard_link_count(pathOf("copy.kvr")), 1u);
}

TEST_F(Files, ReplaceFileRefusesTargetsThatCannotBeFiles) {
    fs::create_directory(folder_ / "sub");
    writeDirectly(pathOf("plain"), "x");
    struct Case {
        const char* name;
        std::string path;
        int errnoValue;
    };
    // The name of 300 characters is beyond the 255 bytes that common Linux file systems allow. The
    // path with a trailing slash has no last name to write to and must be reported as a folder.
    const Case cases[] = {
        {"missingFolder", pathOf("nowhere/walk.kvr"), ENOENT},
        {"emptyPath", "", ENOENT},
        {"targetIsAFolder", pathOf("sub"), EISDIR},
        {"trailingSlash", pathOf("sub") + "/", EISDIR},
        {"fileUsedAsFolder", pathOf("plain/walk.kvr"), ENOTDIR},
        {"nameTooLong", pathOf(std::string(300, 'n')), ENAMETOOLONG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Error> error = replaceFile(c.path, bytesOf("data"));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, c.errnoValue);
        // The wording itself is pinned in the table of the last test; here it only has to match
        // the code.
        EXPECT_EQ(error->reason, reasonText(c.errnoValue));
    }
    // A temporary wrongly placed inside the folder that was given as the target would show here.
    EXPECT_TRUE(fs::is_empty(folder_ / "sub"));
    EXPECT_EQ(folderContents(), (std::vector<std::string>{"plain", "sub"}));
}

TEST_F(Files, ReplaceFileInAReadOnlyFolderIsRefused) {
    const std::string path = pathOf("walk.kvr");
    writeDirectly(path, "old");
    for (const bool unnamedFiles : {true, false}) {
        SCOPED_TRACE(unnamedFiles ? "unnamed" : "named");
        // Clearing also drops the denial of the round before, so it is set again in each round.
        testing::clearFaults();
        if (!unnamedFiles)
            testing::refuseUnnamedFiles();
        // The denial comes from the hooks because permission bits on the folder would not stop a
        // test run as root.
        testing::denyWritesIn(folder_.string());

        const std::optional<Error> error = replaceFile(path, bytesOf("new"));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, EACCES);
        EXPECT_EQ(error->reason, "Zugriff verweigert");
        EXPECT_EQ(contentsOf(path), bytesOf("old"));
        EXPECT_EQ(folderContents(), std::vector<std::string>{"walk.kvr"});
    }
}

TEST_F(Files, ReadWholeFileReportsWhatCannotBeRead) {
    writeDirectly(pathOf("empty"), "");
    fs::create_directory(folder_ / "sub");
    // Nothing ever writes to it: a read that waited for a writer would hang the test.
    ASSERT_EQ(::mkfifo(pathOf("pipe.kvr").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string path;
        int errnoValue;
        const char* reason;
    };
    // The two devices fail in opposite ways if they are read: /dev/zero never reaches an end,
    // while /dev/null ends at once and would pass for an empty file. Both must be turned away by
    // their kind, not by their content.
    const Case cases[] = {
        {"missing", pathOf("missing.kvr"), ENOENT, "Datei oder Ordner nicht gefunden"},
        {"namedPipe", pathOf("pipe.kvr"), EINVAL, "Keine gewöhnliche Datei"},
        {"endlessDevice", "/dev/zero", EINVAL, "Keine gewöhnliche Datei"},
        {"emptyPath", "", ENOENT, "Datei oder Ordner nicht gefunden"},
        {"folder", pathOf("sub"), EISDIR, "Ist ein Ordner"},
        {"fileUsedAsFolder", pathOf("empty/x"), ENOTDIR, "Ein Teil des Pfades ist kein Ordner"},
        {"device", "/dev/null", EINVAL, "Keine gewöhnliche Datei"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult result = readWholeFile(c.path);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->code, c.errnoValue);
        EXPECT_EQ(result.error->reason, c.reason);
        // On failure the caller must get no bytes, not even a part.
        EXPECT_TRUE(result.bytes.empty());
    }
}

TEST_F(Files, ReadWholeFileReturnsEveryByte) {
    writeDirectly(pathOf("empty"), "");
    const ReadResult empty = readWholeFile(pathOf("empty"));
    // An empty file is a success. It gives the same empty bytes as a failed read, so only the
    // error tells the two apart.
    EXPECT_FALSE(empty.error);
    EXPECT_TRUE(empty.bytes.empty());

    // 300000 bytes run through the pattern more than four times, and replaceFile writes them, so
    // this is a round trip through both functions.
    const std::vector<std::uint8_t> bytes = awkwardBytes(300000);
    ASSERT_EQ(replaceFile(pathOf("data"), bytes), std::nullopt);
    const ReadResult full = readWholeFile(pathOf("data"));
    EXPECT_FALSE(full.error);
    EXPECT_EQ(full.bytes, bytes);
}

TEST_F(Files, ReadFaultGivesAnErrorAndNoBytes) {
    writeDirectly(pathOf("data"), "[A]\r\n");
    testing::failNext(testing::Step::Read, EIO);
    const ReadResult failed = readWholeFile(pathOf("data"));
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->code, EIO);
    EXPECT_EQ(failed.error->reason, "Ein-/Ausgabefehler");
    EXPECT_TRUE(failed.bytes.empty());

    // The fault applied to one read only, so the same file can now be read in full.
    EXPECT_EQ(readWholeFile(pathOf("data")).bytes, bytesOf("[A]\r\n"));
}

TEST(FileErrorReasons, NameTheCauseInGerman) {
    struct Case {
        const char* name;
        int errnoValue;
        std::string reason;
    };
    // Some codes share a text on purpose of this table: EACCES with EPERM, and ENOSPC with EDQUOT.
    const Case cases[] = {
        {"notFound", ENOENT, "Datei oder Ordner nicht gefunden"},
        {"access", EACCES, "Zugriff verweigert"},
        {"permission", EPERM, "Zugriff verweigert"},
        {"diskFull", ENOSPC, "Kein Speicherplatz mehr auf dem Datenträger"},
        {"quota", EDQUOT, "Kein Speicherplatz mehr auf dem Datenträger"},
        {"readOnly", EROFS, "Schreibgeschützter Datenträger"},
        {"folder", EISDIR, "Ist ein Ordner"},
        {"notFolder", ENOTDIR, "Ein Teil des Pfades ist kein Ordner"},
        {"tooLong", ENAMETOOLONG, "Dateiname zu lang"},
        {"io", EIO, "Ein-/Ausgabefehler"},
        {"memory", ENOMEM, "Nicht genug Arbeitsspeicher"},
        {"linkLoop", ELOOP, "Zu viele Ebenen symbolischer Links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reasonText(c.errnoValue), c.reason);
    }
    // EBUSY has no entry in the table above, so it shows the form used for other codes.
    const std::string other = reasonText(EBUSY);
    // rfind with position 0 can match only at the very start, so this tests for a prefix. The next
    // check asks for more than the eight characters of the prefix, so that some detail must follow
    // it.
    EXPECT_EQ(other.rfind("Fehler", 0), 0u) << other;
    EXPECT_GT(other.size(), std::string("Fehler: ").size());
}

}  // namespace
}  // namespace kelvaro::files
