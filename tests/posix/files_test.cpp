/*
 * Saves and reads real files and checks both the error returned and what is left on disk. Each
 * fixture test works in a temporary folder of its own, and comparing the complete folder listing
 * is how a forgotten temporary file is caught. Faults, kills and refusals are planted through the
 * testing hooks before the call under test; they outlast a single call unless used up, so they are
 * cleared around each test. Pipes need a reader running beside the save, which a thread provides,
 * while kills happen in a forked child so that the parent can inspect the result.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "messages/file_errors.h"
#include "platform/files_testing.h"
#include "support/file_contents.h"

namespace kelvaro::files {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Every byte value and a CR LF that a text-mode write would mangle.
std::vector<std::uint8_t> awkwardBytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    // Since 7 is odd, any 256 bytes in a row within a block cover each value once. The i / 256
    // term shifts each block by one: byte 0 is 0, but byte 256 is 1792 + 1, which is 1 after the
    // cast. A block lost, repeated or swapped therefore changes the content.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    return bytes;
}

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        // Planted faults belong to the process, not to the fixture, so one left by an earlier test
        // would strike in this one.
        testing::clearFaults();
        // mkdtemp writes the chosen letters over the six X in this very string, so it has to be a
        // modifiable string, and it holds the real folder name only after the call.
        std::string pattern = (fs::temp_directory_path() / "kvr-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        testing::clearFaults();
        // remove_all cannot empty a folder its owner may not write to or search, so the owner's
        // rights are given back first.
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(folder_);
    }

    std::string pathOf(const std::string& name) const { return (folder_ / name).string(); }

    // Lists hidden names too, so a temporary starting with a dot shows up in the comparison.
    std::vector<std::string> folderContents() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        // A directory is listed in no particular order; lists compared with this one have to be
        // sorted as well.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder_;
};

mode_t permissionBits(const std::string& path) {
    // stat follows links, so for a link this gives the mode of the file behind it. The mask 07777
    // drops the file type and keeps the permissions with the set-id and sticky bits.
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

TEST_F(Files, ReplaceFileCreatesANewFileWithExactBytesAndUmaskPermissions) {
    // A new file asks for 0666 and the mask takes 027 away, which leaves 0640. The mask holds for
    // the whole process, so it is put back before the first assertion that could leave the test.
    const mode_t previousMask = ::umask(027);
    const std::vector<std::uint8_t> bytes = awkwardBytes(70000);
    const std::optional<Error> error = replaceFile(pathOf("new.kvr"), bytes);
    ::umask(previousMask);

    ASSERT_EQ(error, std::nullopt);
    EXPECT_EQ(fileBytes(pathOf("new.kvr")), bytes);
    EXPECT_EQ(permissionBits(pathOf("new.kvr")), 0640u);
    EXPECT_EQ(folderContents(), std::vector<std::string>{"new.kvr"});
}

TEST_F(Files, ReplaceFileReplacesAnExistingFileAndKeepsItsPermissions) {
    const std::string path = pathOf("walk.kvr");
    writeFile(path, "an older and much longer content than the new one");
    // An unusual mode on purpose: a file created afresh under the common mask 022 would get 0644,
    // so 0604 afterwards shows that the old file's mode was carried over.
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);

    ASSERT_EQ(replaceFile(path, bytesOf("[A]\r\n")), std::nullopt);
    EXPECT_EQ(fileBytes(path), bytesOf("[A]\r\n"));
    EXPECT_EQ(permissionBits(path), 0604u);

    // Saving no bytes is a valid save: it must leave an empty file, neither an error nor the old
    // content.
    ASSERT_EQ(replaceFile(path, {}), std::nullopt);
    EXPECT_TRUE(fileBytes(path).empty());
    EXPECT_EQ(folderContents(), std::vector<std::string>{"walk.kvr"});
}

TEST_F(Files, ReplaceFileThroughALinkUpdatesTheLinkedFile) {
    writeFile(pathOf("real.kvr"), "old");
    fs::create_symlink(pathOf("real.kvr"), pathOf("link.kvr"));

    ASSERT_EQ(replaceFile(pathOf("link.kvr"), bytesOf("new")), std::nullopt);
    // Renaming a new file onto the link's own name would turn the link into a regular file and
    // leave real.kvr old; this check and the next one rule out both.
    EXPECT_TRUE(fs::is_symlink(pathOf("link.kvr")));
    EXPECT_EQ(fileBytes(pathOf("real.kvr")), bytesOf("new"));
}

// Runs each fault through both ways of saving: through a file that has no name until it is linked
// into the folder, and, where such files are refused, through a temporary that has a name from the
// start.
TEST_F(Files, FailureAtAnyStepOfASaveKeepsTheOldFileAndLeavesNoTemporary) {
    struct Case {
        const char* name;
        testing::Step step;
        int errnoValue;
        ErrorKind kind;
    };
    // The disk and the quota running out are different system errors but must reach the user as
    // the same kind.
    const Case cases[] = {
        {"create", testing::Step::Create, EACCES, ErrorKind::AccessDenied},
        {"write", testing::Step::Write, ENOSPC, ErrorKind::NoSpace},
        {"writeQuota", testing::Step::Write, EDQUOT, ErrorKind::NoSpace},
        {"sync", testing::Step::Sync, EIO, ErrorKind::InputOutput},
        {"link", testing::Step::Link, ENOSPC, ErrorKind::NoSpace},
        {"close", testing::Step::Close, EIO, ErrorKind::InputOutput},
        {"rename", testing::Step::Rename, EROFS, ErrorKind::ReadOnlyVolume},
    };
    const std::string path = pathOf("walk.kvr");
    const std::string oldText = "[Image0]\r\nX0 = 1\r\n";
    const std::vector<std::uint8_t> newBytes = awkwardBytes(100000);
    for (const bool unnamedFiles : {true, false}) {
        for (const Case& c : cases) {
            // Without unnamed files nothing is linked.
            if (!unnamedFiles && c.step == testing::Step::Link)
                continue;
            SCOPED_TRACE(std::string(c.name) + (unnamedFiles ? ", unnamed" : ", named"));
            testing::clearFaults();
            if (!unnamedFiles)
                testing::refuseUnnamedFiles();
            // Written anew in each round, because the round before ended with a successful save
            // that left newBytes here.
            writeFile(path, oldText);
            testing::failNext(c.step, c.errnoValue);

            const std::optional<Error> error = replaceFile(path, newBytes);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind, c.kind);
            // The error names the file being saved, not the temporary on which the step really
            // failed.
            EXPECT_EQ(error->path, path);
            EXPECT_EQ(fileBytes(path), bytesOf(oldText));
            EXPECT_EQ(folderContents(), std::vector<std::string>{"walk.kvr"});

            // The fault was used up: the next save goes through.
            ASSERT_EQ(replaceFile(path, newBytes), std::nullopt);
            EXPECT_EQ(fileBytes(path), newBytes);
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
            writeFile(path, oldText);

            // The child gets a copy of the memory, so the kill it plants for itself is unknown to
            // the parent, whose own save further down runs undisturbed.
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            // The child ends by SIGKILL or by _exit. It must not return from here, or a second
            // copy of the test program would go on running the remaining tests.
            if (child == 0) {
                if (!unnamedFiles)
                    testing::refuseUnnamedFiles();
                testing::killAt(step);
                (void)replaceFile(path, newBytes);
                ::_exit(3);  // the kill never came
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            // A child that reached _exit(3) ended normally and fails here, so a step that
            // replaceFile no longer passes through is noticed.
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
            EXPECT_EQ(fileBytes(path), bytesOf(oldText));

            // A named temporary is visible from its creation on. An unnamed one gets its name in
            // the Link step, so only a kill at Close or Rename, which come later, finds it in the
            // folder.
            const bool hadAName =
                !unnamedFiles || step == testing::Step::Close || step == testing::Step::Rename;
            std::vector<std::string> names;
            for (const fs::directory_entry& entry : fs::directory_iterator(caseFolder))
                names.push_back(entry.path().filename().string());
            // The old file is there in each case; a second name is the leftover. Named and killed
            // at Write gives 2, unnamed and killed at Write gives 1. Named and killed at Create
            // gives 1 as well, because the kill comes before the file exists.
            EXPECT_EQ(names.size(), hadAName && step != testing::Step::Create ? 2u : 1u);

            // As if the program had been started again since.
            const timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0},
                                           {::time(nullptr) - 3600, 0}};
            for (const std::string& name : names)
                ASSERT_EQ(::utimensat(AT_FDCWD, (caseFolder / name).c_str(), anHourAgo, 0), 0);

            ASSERT_EQ(replaceFile(path, newBytes), std::nullopt);
            EXPECT_EQ(fileBytes(path), newBytes);
            names.clear();
            for (const fs::directory_entry& entry : fs::directory_iterator(caseFolder))
                names.push_back(entry.path().filename().string());
            // Both things are proved at once: the new save's own temporary is gone, and so is the
            // one the killed child left.
            EXPECT_EQ(names, std::vector<std::string>{"walk.kvr"});
        }
    }
}

// The cleanup goes by name and age, so the names here each break the pattern in one way while
// their age would allow removal. All of them are decided by a single save into the folder.
TEST_F(Files, OnlyOldTemporariesOfOurOwnAreRemoved) {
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
        writeFile(pathOf(name), "partial");
        const timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, pathOf(name).c_str(), anHourAgo, 0), 0);
    }
    // Newer than the program: a save in progress, of this program or another one.
    writeFile(pathOf(".walk.kvr.kelvaro-Zz9Zz9"), "in progress");
    // A folder may carry a name that fits the pattern exactly; it must stay as well.
    fs::create_directory(folder_ / ".dir.kvr.kelvaro-Ab3dE9");

    ASSERT_EQ(replaceFile(pathOf("walk.kvr"), bytesOf("new")), std::nullopt);
    // The first two names in the list are the ones that go, so the expected names start at the
    // third. Keep the removed names at the front when adding rows, or adjust this offset.
    std::vector<std::string> expected(old.begin() + 2, old.end());
    expected.push_back(".walk.kvr.kelvaro-Zz9Zz9");
    expected.push_back(".dir.kvr.kelvaro-Ab3dE9");
    expected.push_back("walk.kvr");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folderContents(), expected);
}

TEST_F(Files, WriteProtectedFileIsNotReplaced) {
    // Root is not stopped by the permission bits; the protection holds for it all the same.
    const std::string path = pathOf("walk.kvr");
    writeFile(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // A relative link target is looked up from the folder the link lies in, not from the working
    // directory of the test.
    fs::create_symlink("walk.kvr", pathOf("link.kvr"));

    for (const std::string& chosen : {path, pathOf("link.kvr")}) {
        SCOPED_TRACE(chosen);
        const std::optional<Error> error = replaceFile(chosen, bytesOf("new"));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind, ErrorKind::WriteProtected);
        // Through link.kvr too, the error names walk.kvr, the file that carries the protection,
        // and not the name that was passed in.
        EXPECT_EQ(error->path, path);
        EXPECT_EQ(fileBytes(path), bytesOf("old"));
        EXPECT_EQ(permissionBits(path), 0444u);
    }
    EXPECT_EQ(folderContents(), (std::vector<std::string>{"link.kvr", "walk.kvr"}));

    // Once writable again, the save goes through.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    EXPECT_EQ(replaceFile(path, bytesOf("new")), std::nullopt);
    EXPECT_EQ(fileBytes(path), bytesOf("new"));
}

TEST_F(Files, LinksAreFollowedToTheFileTheyFinallyName) {
    fs::create_directory(folder_ / "sub");
    // A chain through a relative and an absolute link, ending in a name not yet there.
    fs::create_symlink("sub/middle.kvr", pathOf("first.kvr"));
    // The last name does not exist yet, so the first save has to create it inside sub, two links
    // away from the name it was given.
    fs::create_symlink(pathOf("sub/last.kvr"), pathOf("sub/middle.kvr"));
    ASSERT_EQ(replaceFile(pathOf("first.kvr"), bytesOf("new")), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(pathOf("first.kvr")));
    EXPECT_TRUE(fs::is_symlink(pathOf("sub/middle.kvr")));
    EXPECT_EQ(fileBytes(pathOf("sub/last.kvr")), bytesOf("new"));

    // The second save replaces the file the links now reach.
    ASSERT_EQ(replaceFile(pathOf("first.kvr"), bytesOf("newer")), std::nullopt);
    EXPECT_EQ(fileBytes(pathOf("sub/last.kvr")), bytesOf("newer"));
    // The listing covers the folder of the first link: a file or temporary created there, instead
    // of beside the final target, would appear in it.
    EXPECT_EQ(folderContents(), (std::vector<std::string>{"first.kvr", "sub"}));
}

TEST_F(Files, LinksThatLeadNowhereAreRefused) {
    fs::create_symlink("loop-b.kvr", pathOf("loop-a.kvr"));
    fs::create_symlink("loop-a.kvr", pathOf("loop-b.kvr"));
    fs::create_symlink("self.kvr", pathOf("self.kvr"));
    // Here the folder itself is missing, so nothing can be created at the end of the link. That is
    // what separates this case from a link to a new name in an existing folder, which is followed
    // and saved.
    fs::create_symlink("missing/walk.kvr", pathOf("dangling.kvr"));
    struct Case {
        const char* name;
        ErrorKind kind;
    } cases[] = {
        {"loop-a.kvr", ErrorKind::TooManyLinks},
        {"self.kvr", ErrorKind::TooManyLinks},
        {"dangling.kvr", ErrorKind::NotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Error> error = replaceFile(pathOf(c.name), bytesOf("new"));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind, c.kind);
    }
    // A refused save must not have replaced the link it was given by a regular file.
    EXPECT_TRUE(fs::is_symlink(pathOf("loop-a.kvr")));
    EXPECT_TRUE(fs::is_symlink(pathOf("self.kvr")));
    EXPECT_EQ(folderContents(),
              (std::vector<std::string>{"dangling.kvr", "loop-a.kvr", "loop-b.kvr", "self.kvr"}));
}

// A save replaces the name it was given; the file's other hard links keep the old bytes, as
// they would after any save that never half-writes the file.
TEST_F(Files, OtherHardLinksKeepTheOldBytes) {
    writeFile(pathOf("walk.kvr"), "old");
    fs::create_hard_link(pathOf("walk.kvr"), pathOf("copy.kvr"));
    ASSERT_EQ(replaceFile(pathOf("walk.kvr"), bytesOf("new")), std::nullopt);
    EXPECT_EQ(fileBytes(pathOf("walk.kvr")), bytesOf("new"));
    EXPECT_EQ(fileBytes(pathOf("copy.kvr")), bytesOf("old"));
    // The count was 2 while both names shared one file. The save put a new file under walk.kvr, so
    // the old one is left with the single name copy.kvr.
    EXPECT_EQ(fs::hard_link_count(pathOf("copy.kvr")), 1u);
}

TEST_F(Files, ReplaceFileRefusesTargetsThatCannotBeFiles) {
    fs::create_directory(folder_ / "sub");
    writeFile(pathOf("plain"), "x");
    struct Case {
        const char* name;
        std::string path;
        ErrorKind kind;
    };
    // The long name has 300 letters, above the 255 bytes that common Linux file systems allow for
    // one name. The path with a trailing slash must be recognised as a folder just like the one
    // without.
    const Case cases[] = {
        {"missingFolder", pathOf("nowhere/walk.kvr"), ErrorKind::NotFound},
        {"emptyPath", "", ErrorKind::NotFound},
        {"targetIsAFolder", pathOf("sub"), ErrorKind::IsFolder},
        {"trailingSlash", pathOf("sub") + "/", ErrorKind::IsFolder},
        {"fileUsedAsFolder", pathOf("plain/walk.kvr"), ErrorKind::PathNotFolder},
        {"nameTooLong", pathOf(std::string(300, 'n')), ErrorKind::NameTooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Error> error = replaceFile(c.path, bytesOf("data"));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind, c.kind);
    }
    // A temporary made inside the folder that was wrongly given as the target would be missed by
    // the listing of the outer folder, so sub is looked at separately.
    EXPECT_TRUE(fs::is_empty(folder_ / "sub"));
    EXPECT_EQ(folderContents(), (std::vector<std::string>{"plain", "sub"}));
}

// Reads a named pipe to its end in a thread of its own, as another program would.
class PipeReader {
public:
    // The thread is started in the body, when all members exist, since it uses path_ and received_
    // straight away. Opening a pipe for reading waits until a writer opens it, which is why this
    // cannot run on the test's own thread.
    explicit PipeReader(std::string path) : path_(std::move(path)) {
        thread_ = std::thread([this] {
            const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return;
            std::array<std::uint8_t, 8192> chunk{};
            for (;;) {
                const ssize_t n = ::read(fd, chunk.data(), chunk.size());
                // Zero means that the last writer has closed the pipe, a negative value is an
                // error; both end the reading with what has arrived so far.
                if (n <= 0)
                    break;
                received_.insert(received_.end(), chunk.begin(), chunk.begin() + n);
            }
            ::close(fd);
        });
    }
    // The thread holds a pointer to this object, so a copy would leave it filling the original.
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;
    // Covers a test that leaves early through an assertion: destroying a std::thread that was not
    // joined ends the whole program.
    ~PipeReader() { finish(); }

    // Waits for the reader. Should nothing have opened the pipe for writing, a writer that writes
    // nothing comes and goes, so the reader sees the end instead of waiting forever.
    const std::vector<std::uint8_t>& finish() {
        if (thread_.joinable()) {
            // With O_NONBLOCK the open fails at once when nobody has the pipe open for reading, as
            // after a reader that has already finished. A plain open would wait there for a reader
            // that never comes.
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
            thread_.join();
        }
        // Read after the join, so the thread no longer writes to it and no lock is needed. The
        // reference is valid as long as this object; calling again returns the same bytes.
        return received_;
    }

private:
    std::string path_;
    // Belongs to the thread until finish() has joined it.
    std::vector<std::uint8_t> received_;
    std::thread thread_;
};

enum class NodeKind { Regular, Fifo, CharDevice, BlockDevice, Folder, Socket, Missing };

NodeKind nodeKindOf(const std::string& path) {
    struct stat info {};
    // lstat looks at the name itself and does not follow links, so a target that was swapped for a
    // link is not mistaken for what the link leads to.
    if (::lstat(path.c_str(), &info) != 0)
        return NodeKind::Missing;
    if (S_ISREG(info.st_mode))
        return NodeKind::Regular;
    if (S_ISFIFO(info.st_mode))
        return NodeKind::Fifo;
    if (S_ISCHR(info.st_mode))
        return NodeKind::CharDevice;
    if (S_ISBLK(info.st_mode))
        return NodeKind::BlockDevice;
    if (S_ISDIR(info.st_mode))
        return NodeKind::Folder;
    if (S_ISSOCK(info.st_mode))
        return NodeKind::Socket;
    // A symbolic link ends up here too: for these tests a link where the target should be is as
    // wrong as no target.
    return NodeKind::Missing;
}

// What replaceFile does with each kind of thing a path can name, directly and behind a symbolic
// link: a regular file is replaced and a missing one created; a named pipe and a character
// device are written into as they are and stay what they were; a folder, a socket and a block
// device are refused and left alone. The devices are made here, never the system's own: a write
// that went wrong must not be able to break the machine (mknod needs root; without it those
// rows are left out).
TEST_F(Files, EachKindOfTargetIsWrittenIntoAsAnyProgramWouldOrRefused) {
    struct Case {
        const char* name;
        NodeKind kind;
        std::optional<ErrorKind> refusal;  // none: written
    };
    const Case cases[] = {
        {"regular file", NodeKind::Regular, std::nullopt},
        {"missing", NodeKind::Missing, std::nullopt},
        {"named pipe", NodeKind::Fifo, std::nullopt},
        {"null device (c 1 3)", NodeKind::CharDevice, std::nullopt},
        {"full device (c 1 7)", NodeKind::CharDevice, ErrorKind::NoSpace},
        {"folder", NodeKind::Folder, ErrorKind::IsFolder},
        {"socket", NodeKind::Socket, ErrorKind::Socket},
        {"block device", NodeKind::BlockDevice, ErrorKind::BlockDevice},
    };
    // Larger than a pipe's buffer, so the writes into the pipe are partial.
    const std::vector<std::uint8_t> bytes = awkwardBytes(300000);
    int caseNumber = 0;
    std::vector<std::string> skipped;
    for (const Case& c : cases) {
        for (const bool throughLink : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (throughLink ? ", through a link" : ", directly"));
            // The number runs on through both loops, so the eight kinds, each tried directly and
            // through a link, get sixteen separate folders and cannot see each other's files.
            const fs::path caseFolder = folder_ / ("case" + std::to_string(caseNumber++));
            fs::create_directory(caseFolder);
            const std::string target = (caseFolder / "target").string();
            std::vector<std::string> expectedNames = {"target"};

            bool made = true;
            const std::string name = c.name;
            if (c.kind == NodeKind::Regular) {
                writeFile(target, "an older and much longer content than the new one");
            } else if (c.kind == NodeKind::Missing) {
            } else if (c.kind == NodeKind::Fifo) {
                ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
            } else if (c.kind == NodeKind::CharDevice || c.kind == NodeKind::BlockDevice) {
                // 1,3 and 1,7 are the kernel's null and full devices; block 1,250 is a RAM disk
                // that is never there, were a refused write to be tried after all.
                const dev_t device = c.kind == NodeKind::BlockDevice ? ::makedev(1, 250)
                                     : name.starts_with("null")      ? ::makedev(1, 3)
                                                                     : ::makedev(1, 7);
                const mode_t type = c.kind == NodeKind::BlockDevice ? S_IFBLK : S_IFCHR;
                // Failing here is not a test failure: made stays false and the case is put on the
                // skipped list. The process mask may still take bits away from 0666.
                made = ::mknod(target.c_str(), type | 0666, device) == 0;
            } else if (c.kind == NodeKind::Folder) {
                fs::create_directory(target);
                writeFile(target + "/inside", "kept");
            } else if (c.kind == NodeKind::Socket) {
                const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                ASSERT_GE(listening, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                // The address has a small fixed array for the path, 108 bytes on Linux. Being
                // strictly smaller leaves room for the closing zero, which is copied along as
                // size() + 1: a path of 107 letters just fits. A long temporary folder name stops
                // the test here.
                ASSERT_LT(target.size(), sizeof(address.sun_path));
                std::memcpy(address.sun_path, target.c_str(), target.size() + 1);
                ASSERT_EQ(
                    ::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof(address)),
                    0);
                ::close(listening);  // the socket's name stays
            }
            if (!made) {
                skipped.push_back(name);
                continue;
            }
            // Taken before the save to tell later whether the same node is still there. For the
            // missing target lstat fails and the zeros remain, but that case never compares them.
            struct stat before {};
            ::lstat(target.c_str(), &before);
            std::string path = target;
            if (throughLink) {
                // Relative, through a second link that is absolute.
                fs::create_symlink(target, caseFolder / "absolute");
                fs::create_symlink("absolute", caseFolder / "link");
                path = (caseFolder / "link").string();
                // Already in sorted order, as the names found are sorted before they are compared.
                expectedNames = {"absolute", "link", "target"};
            }

            // The reader has to run while replaceFile writes: a pipe takes in 64 KiB by default on
            // Linux, so a save of 300000 bytes cannot finish until somebody empties it.
            std::optional<PipeReader> reader;
            if (c.kind == NodeKind::Fifo)
                reader.emplace(target);
            const std::optional<Error> error = replaceFile(path, bytes);
            // Asked for after the save has returned, since finish() waits for the end of the pipe.
            // For the other kinds the list stays empty and is not looked at.
            const std::vector<std::uint8_t> received =
                reader ? reader->finish() : std::vector<std::uint8_t>{};

            if (c.refusal) {
                ASSERT_TRUE(error);
                EXPECT_EQ(error->kind, *c.refusal);
                EXPECT_FALSE(describe(*error).empty());
            } else {
                // The message is put together only if the check fails, and then error holds a
                // value that can be described.
                EXPECT_EQ(error, std::nullopt) << describe(*error);
            }
            // What is on disk afterwards: the same kind of thing, the links still links, and no
            // temporary beside them.
            const NodeKind after = c.kind == NodeKind::Missing ? NodeKind::Regular : c.kind;
            EXPECT_EQ(nodeKindOf(target), after);
            if (throughLink) {
                EXPECT_TRUE(fs::is_symlink(caseFolder / "link"));
                EXPECT_TRUE(fs::is_symlink(caseFolder / "absolute"));
            }
            std::vector<std::string> names;
            for (const fs::directory_entry& entry : fs::directory_iterator(caseFolder))
                names.push_back(entry.path().filename().string());
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names, expectedNames);
            struct stat now {};
            ::lstat(target.c_str(), &now);
            switch (c.kind) {
                case NodeKind::Regular:
                case NodeKind::Missing:
                    EXPECT_EQ(fileBytes(target), bytes);
                    break;
                case NodeKind::Fifo:
                    EXPECT_EQ(received, bytes);
                    break;
                case NodeKind::CharDevice:
                case NodeKind::BlockDevice:
                    // st_rdev tells which device the node stands for, st_ino which node it is. A
                    // save that renamed a fresh file over the device would change the inode, even
                    // if the content seemed to have gone through.
                    EXPECT_EQ(now.st_rdev, before.st_rdev);
                    EXPECT_EQ(now.st_ino, before.st_ino);
                    break;
                case NodeKind::Folder:
                    EXPECT_EQ(fileBytes(target + "/inside"), bytesOf("kept"));
                    EXPECT_EQ(fs::directory_iterator(target)->path().filename(), "inside");
                    break;
                case NodeKind::Socket:
                    // The same inode shows that the socket's name was neither replaced nor removed
                    // and made again.
                    EXPECT_EQ(now.st_ino, before.st_ino);
                    break;
            }
        }
    }
    if (!skipped.empty())
        std::printf("not made without root, so not tried: %s\n", skipped.front().c_str());
}

// A pipe whose reader goes away ends the write with a reason; the process is not killed by
// SIGPIPE, and no SIGPIPE is left waiting for it.
TEST_F(Files, PipeReaderThatLeavesEndsTheWriteWithAReason) {
    const std::string pipe = pathOf("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::thread reader([&] {
        const int fd = ::open(pipe.c_str(), O_RDONLY | O_CLOEXEC);
        std::array<char, 100> some{};
        if (fd >= 0) {
            // At most 100 bytes are taken, then the only reading end is closed while the writer
            // still has almost everything left.
            [[maybe_unused]] const ssize_t n = ::read(fd, some.data(), some.size());
            ::close(fd);
        }
    });
    // Four million bytes are far more than the pipe can buffer, so the write cannot be over before
    // the reader leaves. With a small amount everything could fit into the pipe and the save would
    // succeed.
    const std::optional<Error> error = replaceFile(pipe, awkwardBytes(4'000'000));
    reader.join();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, ErrorKind::PipeClosed);
    EXPECT_EQ(describe(*error), "Der Empfänger hat die Verbindung geschlossen");
    // Writing to a pipe without readers raises SIGPIPE besides returning EPIPE. A save that merely
    // blocked the signal would leave it pending, to strike as soon as it is unblocked.
    sigset_t pending;
    ::sigpending(&pending);
    EXPECT_EQ(::sigismember(&pending, SIGPIPE), 0);
    // The failed save must not have put a regular file in the pipe's place.
    EXPECT_EQ(nodeKindOf(pipe), NodeKind::Fifo);
}

// Standard output is written into whatever it is: here a pipe, read by a thread, and then a
// pipe nobody reads any more.
TEST_F(Files, StandardOutputGetsEveryByteOrTheReasonWhyNot) {
    const std::vector<std::uint8_t> bytes = awkwardBytes(300000);
    // Text still waiting in the stdio buffer could otherwise be flushed into the pipe later and
    // mix with the bytes under test.
    std::fflush(stdout);
    // Keeps the real output reachable while descriptor 1 points to a pipe; both halves of the test
    // restore it from here.
    const int savedOutput = ::dup(STDOUT_FILENO);
    ASSERT_GE(savedOutput, 0);

    std::array<int, 2> ends{};
    ASSERT_EQ(::pipe(ends.data()), 0);
    std::vector<std::uint8_t> received;
    // Has to run before the write starts, as 300000 bytes do not fit into the pipe. The main
    // thread looks at received only after the join.
    std::thread reader([&] {
        std::array<std::uint8_t, 8192> chunk{};
        ssize_t n = 0;
        while ((n = ::read(ends[0], chunk.data(), chunk.size())) > 0)
            received.insert(received.end(), chunk.begin(), chunk.begin() + n);
    });
    ::dup2(ends[1], STDOUT_FILENO);
    ::close(ends[1]);
    // At this point descriptor 1 is the only writing end left, because ends[1] was closed after
    // being duplicated. Were it still open, restoring the output would not end the pipe and the
    // join would wait forever.
    const std::optional<Error> written = writeStandardOutput(bytes);
    ::dup2(savedOutput, STDOUT_FILENO);  // the pipe's last writer goes: the reader sees the end
    reader.join();
    ::close(ends[0]);
    // Checked only after standard output is back in place, so a failure message is printed where
    // it can be seen and not into the pipe.
    EXPECT_EQ(written, std::nullopt);
    EXPECT_EQ(received, bytes);

    ASSERT_EQ(::pipe(ends.data()), 0);
    ::close(ends[0]);
    ::dup2(ends[1], STDOUT_FILENO);
    ::close(ends[1]);
    // The reading end was closed before the write, so the very first write already fails and no
    // thread is needed.
    const std::optional<Error> unread = writeStandardOutput(bytes);
    ::dup2(savedOutput, STDOUT_FILENO);
    ::close(savedOutput);
    ASSERT_TRUE(unread);
    EXPECT_EQ(unread->kind, ErrorKind::PipeClosed);
}

TEST_F(Files, ReplaceFileInAReadOnlyFolderIsRefused) {
    const std::string path = pathOf("walk.kvr");
    writeFile(path, "old");
    for (const bool unnamedFiles : {true, false}) {
        SCOPED_TRACE(unnamedFiles ? "unnamed" : "named");
        // Each turn plants its own set of refusals, starting from none.
        testing::clearFaults();
        if (!unnamedFiles)
            testing::refuseUnnamedFiles();
        // Taking the write permission from the folder would not hold back a test run as root, so
        // the refusal is planted through the hook.
        testing::denyWritesIn(folder_.string());

        const std::optional<Error> error = replaceFile(path, bytesOf("new"));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind, ErrorKind::AccessDenied);
        EXPECT_EQ(fileBytes(path), bytesOf("old"));
        EXPECT_EQ(folderContents(), std::vector<std::string>{"walk.kvr"});
    }
}

TEST_F(Files, ReadWholeFileReportsWhatCannotBeRead) {
    writeFile(pathOf("empty"), "");
    fs::create_directory(folder_ / "sub");
    // Nothing ever writes to it: a read that waited for a writer would hang the test.
    ASSERT_EQ(::mkfifo(pathOf("pipe.kvr").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string path;
        ErrorKind kind;
    };
    // The two devices show why the kind has to be checked before reading: /dev/zero never comes to
    // an end, and /dev/null ends at once and would pass for an empty file.
    const Case cases[] = {
        {"missing", pathOf("missing.kvr"), ErrorKind::NotFound},
        {"namedPipe", pathOf("pipe.kvr"), ErrorKind::NotRegularFile},
        {"endlessDevice", "/dev/zero", ErrorKind::NotRegularFile},
        {"emptyPath", "", ErrorKind::NotFound},
        {"folder", pathOf("sub"), ErrorKind::IsFolder},
        {"fileUsedAsFolder", pathOf("empty/x"), ErrorKind::PathNotFolder},
        {"device", "/dev/null", ErrorKind::NotRegularFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult result = readWholeFile(c.path);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->kind, c.kind);
        // Reading reports the path exactly as it was given, even when it is empty.
        EXPECT_EQ(result.error->path, c.path);
        EXPECT_TRUE(result.bytes.empty());
    }
}

TEST_F(Files, ReadWholeFileReturnsEveryByte) {
    writeFile(pathOf("empty"), "");
    const ReadResult empty = readWholeFile(pathOf("empty"));
    // An empty file and a failed read both have no bytes; the missing error is what tells them
    // apart, so callers have to look at error and not at the size.
    EXPECT_FALSE(empty.error);
    EXPECT_TRUE(empty.bytes.empty());

    const std::vector<std::uint8_t> bytes = awkwardBytes(300000);
    // The file is produced by replaceFile, so this is also a round trip: what was saved must be
    // read back byte for byte.
    ASSERT_EQ(replaceFile(pathOf("data"), bytes), std::nullopt);
    const ReadResult full = readWholeFile(pathOf("data"));
    EXPECT_FALSE(full.error);
    EXPECT_EQ(full.bytes, bytes);
}

TEST_F(Files, ReadFaultGivesAnErrorAndNoBytes) {
    writeFile(pathOf("data"), "[A]\r\n");
    // The file exists and opens normally, so the failure comes from the reading itself and not
    // from finding the file.
    testing::failNext(testing::Step::Read, EIO);
    const ReadResult failed = readWholeFile(pathOf("data"));
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->kind, ErrorKind::InputOutput);
    EXPECT_TRUE(failed.bytes.empty());

    // The fault was good for one read. The second one succeeds and shows that the failure left the
    // file as it was.
    EXPECT_EQ(readWholeFile(pathOf("data")).bytes, bytesOf("[A]\r\n"));
}

// The system's error numbers become the portable kinds in the POSIX file layer alone.
TEST_F(Files, EachSystemErrorBecomesItsPortableKind) {
    struct Case {
        const char* name;
        int errnoValue;
        ErrorKind kind;
    };
    // Several numbers may share a kind: EACCES and EPERM both mean refused access, ENOSPC and
    // EDQUOT both mean no space. EBUSY stands for the numbers without a kind of their own, which
    // become Other.
    const Case cases[] = {
        {"notFound", ENOENT, ErrorKind::NotFound},
        {"access", EACCES, ErrorKind::AccessDenied},
        {"permission", EPERM, ErrorKind::AccessDenied},
        {"diskFull", ENOSPC, ErrorKind::NoSpace},
        {"quota", EDQUOT, ErrorKind::NoSpace},
        {"readOnly", EROFS, ErrorKind::ReadOnlyVolume},
        {"folder", EISDIR, ErrorKind::IsFolder},
        {"notFolder", ENOTDIR, ErrorKind::PathNotFolder},
        {"tooLong", ENAMETOOLONG, ErrorKind::NameTooLong},
        {"linkLoop", ELOOP, ErrorKind::TooManyLinks},
        {"tooLarge", EFBIG, ErrorKind::TooLarge},
        {"pipeClosed", EPIPE, ErrorKind::PipeClosed},
        {"io", EIO, ErrorKind::InputOutput},
        {"memory", ENOMEM, ErrorKind::OutOfMemory},
        {"busy", EBUSY, ErrorKind::Other},
    };
    writeFile(pathOf("data"), "[A]\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The read step serves for all the numbers, even those a real read would hardly give, such
        // as ENOSPC or EROFS, because what is tested is the translation. It is planted anew in
        // each round, as one read uses it up.
        testing::failNext(testing::Step::Read, c.errnoValue);
        const ReadResult failed = readWholeFile(pathOf("data"));
        ASSERT_TRUE(failed.error);
        EXPECT_EQ(failed.error->kind, c.kind);
        EXPECT_EQ(failed.error->path, pathOf("data"));
        // Only a kind without words of its own carries the system's.
        EXPECT_EQ(failed.error->detail.empty(), c.kind != ErrorKind::Other) << failed.error->detail;
    }
}

// Needs no folder and no faults, so it does without the fixture: describe only turns an Error
// value into text.
TEST(FileErrorReasons, NameTheCauseInGerman) {
    struct Case {
        ErrorKind kind;
        std::string reason;
    };
    const Case cases[] = {
        {ErrorKind::NotFound, "Datei oder Ordner nicht gefunden"},
        {ErrorKind::AccessDenied, "Zugriff verweigert"},
        {ErrorKind::WriteProtected, "Die Datei ist schreibgeschützt"},
        {ErrorKind::ReadOnlyVolume, "Schreibgeschützter Datenträger"},
        {ErrorKind::NoSpace, "Kein Speicherplatz mehr auf dem Datenträger"},
        {ErrorKind::IsFolder, "Ist ein Ordner"},
        {ErrorKind::PathNotFolder, "Ein Teil des Pfades ist kein Ordner"},
        {ErrorKind::NotRegularFile, "Keine gewöhnliche Datei"},
        {ErrorKind::Socket, "Ist ein Socket, keine Datei"},
        {ErrorKind::BlockDevice, "Ist ein Blockgerät (ein ganzer Datenträger), keine Datei"},
        {ErrorKind::NameTooLong, "Dateiname zu lang"},
        {ErrorKind::TooManyLinks, "Zu viele Ebenen symbolischer Links"},
        {ErrorKind::TooLarge, "Die Datei ist zu groß für den Datenträger"},
        {ErrorKind::PipeClosed, "Der Empfänger hat die Verbindung geschlossen"},
        {ErrorKind::InputOutput, "Ein-/Ausgabefehler"},
        {ErrorKind::OutOfMemory, "Nicht genug Arbeitsspeicher"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // The complete text is compared, so the path given here must not appear in the reason;
        // callers that want to name the file have to add it themselves.
        EXPECT_EQ(describe(Error{c.kind, "/any/where", {}}), c.reason);
    }
    // Other has no sentence of its own, so the system's words from detail are put behind a general
    // prefix.
    EXPECT_EQ(describe(Error{ErrorKind::Other, {}, "Device or resource busy"}),
              "Fehler: Device or resource busy");
}

}  // namespace
}  // namespace kelvaro::files
