/*
 * Saves a project onto names already taken by a protected file, a link, a pipe, a folder, a socket
 * or a device, and checks the outcome and what is left on disk. Each test prepares the entry in a
 * temporary folder, adds frames so that there is something unsaved, and calls save(), which
 * scripts the dialog's answer and runs the command. Success shows as projectSaved without an error
 * box, refusal as one box and an entry left as it was.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/app_fixture.h"
#include "support/file_contents.h"
#include "support/text.h"

namespace kelvaro {
namespace {

namespace fs = std::filesystem;

class SaveTargets : public AppTest {
protected:
    // Earlier boxes are cleared so that the tests count only those of this save. The name is
    // passed without its ending, and the tests expect .kvr to be added. A failed ASSERT in here
    // leaves this helper, not the calling test.
    void save(const std::string& chosen) {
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
    // Only the file is protected, the folder stays writable. A save that renames a new file over
    // the old one would succeed in spite of the mode, so the refusal has to come from looking at
    // the file itself.
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    addFrames(1);
    ASSERT_FALSE(doc().projectSaved);

    save(dir.path("walk"));
    EXPECT_EQ(contentsOf(target), "old");
    // The listing would also reveal a temporary file left behind by the refused save.
    EXPECT_EQ(folderContents(dir.root()), std::vector<std::string>{"walk.kvr"});
    EXPECT_FALSE(doc().projectSaved);
    ASSERT_EQ(scripted::desktop().errors.size(), 1u);
    const scripted::Box& box = scripted::desktop().errors[0];
    EXPECT_EQ(box.caption, "Projekt speichern");
    EXPECT_TRUE(contains(box.text, target)) << box.text;
    EXPECT_TRUE(contains(box.text, "schreibgeschützt")) << box.text;
}

TEST_F(SaveTargets, LinkIsFollowedAndALoopOfLinksIsRefused) {
    // The target is relative to the link's folder and does not exist yet, so the save has to
    // create real.kvr and leave the link in place.
    fs::create_symlink("real.kvr", dir.path("link.kvr"));
    addFrames(1);
    save(dir.path("link"));
    EXPECT_TRUE(scripted::desktop().errors.empty());
    EXPECT_TRUE(doc().projectSaved);
    EXPECT_TRUE(fs::is_symlink(dir.path("link.kvr")));
    EXPECT_TRUE(contains(contentsOf(dir.path("real.kvr")), "[Image1]\r\n"));

    // A link that names itself can never be resolved; the system reports that as too many levels
    // of symbolic links, the reason expected in the box.
    fs::create_symlink("loop.kvr", dir.path("loop.kvr"));
    // The save before marked the project as saved, so a new frame is needed for the check after
    // the refusal to mean anything.
    addFrames(1);
    save(dir.path("loop"));
    EXPECT_FALSE(doc().projectSaved);
    EXPECT_TRUE(fs::is_symlink(dir.path("loop.kvr")));
    ASSERT_EQ(scripted::desktop().errors.size(), 1u);
    const std::string& text = scripted::desktop().errors[0].text;
    EXPECT_TRUE(contains(text, dir.path("loop.kvr"))) << text;
    EXPECT_TRUE(contains(text, "Zu viele Ebenen symbolischer Links")) << text;
}

// "Projekt speichern" onto a named pipe writes the project into it, as any program would, and
// leaves the pipe a pipe; the project counts as saved.
TEST_F(SaveTargets, NamedPipeGetsTheProjectAndStaysAPipe) {
    const std::string pipe = dir.path("pipe.kvr");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::string received;
    // Opening a pipe blocks until the other end is opened too, so the reader needs its own thread
    // while the save runs in this one.
    std::thread reader([&] {
        const int fd = ::open(pipe.c_str(), O_RDONLY | O_CLOEXEC);
        char chunk[4096];
        ssize_t n = 0;
        // read returns 0 once the last writer has closed the pipe, which ends the loop with the
        // whole project received.
        while (fd >= 0 && (n = ::read(fd, chunk, sizeof chunk)) > 0)
            received.append(chunk, static_cast<std::size_t>(n));
        if (fd >= 0)
            ::close(fd);
    });
    addFrames(2);
    save(dir.path("pipe"));
    // After a save that never opened the pipe the reader would still wait in open, and join would
    // hang. Opening and closing the write end gives it an end of file; O_NONBLOCK makes this open
    // fail instead of waiting if no reader is there.
    if (!doc().projectSaved) {  // release the reader
        const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }
    // Joining first makes it valid to look at received, which the thread fills without a lock.
    reader.join();
    EXPECT_TRUE(scripted::desktop().errors.empty());
    EXPECT_TRUE(doc().projectSaved);
    EXPECT_TRUE(contains(received, "[Image2]\r\n")) << received.size();
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_EQ(folderContents(dir.root()), std::vector<std::string>{"pipe.kvr"});
}

// A folder or a socket under the chosen name is refused with a box naming it; nothing changes.
TEST_F(SaveTargets, FolderAndSocketAreRefusedWithAMessageAndLeftAlone) {
    fs::create_directory(dir.path("folder.kvr"));
    const std::string socketPath = dir.path("socket.kvr");
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a fixed array; strictly less leaves room for the terminating zero that the copy
    // includes.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    // bind creates the socket's entry in the folder, and closing the descriptor does not remove
    // it.
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(listening);
    // A link to the socket is judged by what it leads to, while the box names the link, the name
    // that was chosen.
    fs::create_symlink("socket.kvr", dir.path("link.kvr"));
    addFrames(1);
    struct Case {
        const char* chosen;
        const char* named;
        const char* reason;
    } cases[] = {
        {"folder", "folder.kvr", "Ist ein Ordner"},
        {"socket", "socket.kvr", "Ist ein Socket"},
        {"link", "link.kvr", "Ist ein Socket"},
    };
    for (const Case& c : cases) {
        save(dir.path(c.chosen));
        EXPECT_FALSE(doc().projectSaved) << c.chosen;
        ASSERT_EQ(scripted::desktop().errors.size(), 1u) << c.chosen;
        const std::string& text = scripted::desktop().errors[0].text;
        EXPECT_TRUE(contains(text, "„" + dir.path(c.named) + "“")) << text;
        EXPECT_TRUE(contains(text, c.reason)) << text;
    }
    EXPECT_TRUE(fs::is_empty(dir.path("folder.kvr")));
    EXPECT_TRUE(fs::is_socket(socketPath));
    EXPECT_TRUE(fs::is_symlink(dir.path("link.kvr")));
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(folderContents(dir.root()),
              (std::vector<std::string>{"folder.kvr", "link.kvr", "socket.kvr"}));
}

// A character device of our own making (the kernel's null device, as /dev/null is) stays the
// device: the save writes into it instead of putting a file in its place.
TEST_F(SaveTargets, CharacterDeviceIsWrittenIntoAndStaysADevice) {
    const std::string device = dir.path("null.kvr");
    if (::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
        GTEST_SKIP() << "no device can be made without root";
    addFrames(1);
    save(dir.path("null"));
    EXPECT_TRUE(scripted::desktop().errors.empty());
    EXPECT_TRUE(doc().projectSaved);
    struct stat info {};
    // lstat does not follow links, so a link put in the device's place would be noticed.
    ASSERT_EQ(::lstat(device.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    // The device number shows that it is still the same device and not merely some character
    // device.
    EXPECT_EQ(info.st_rdev, ::makedev(1, 3));
    EXPECT_EQ(folderContents(dir.root()), std::vector<std::string>{"null.kvr"});
}

}  // namespace
}  // namespace kelvaro
