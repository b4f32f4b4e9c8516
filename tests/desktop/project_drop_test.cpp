/*
 * Checks which drops isProjectDrop takes as one project to open, and how much of a file it reads
 * to decide. dropOf turns each FakeFile into a DroppedFile whose reader notes its calls in a Reads
 * owned by the test, so one call yields both the answer and the reading behind it. A table covers
 * names, first lines and numbers of files; a second test covers files that come with no reader.
 */
#include "platform/desktop/project_drop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvaro::platform::desktop {
namespace {

// A dropped file as a desktop hands it over: its path and what its beginning reads as, the reads
// counted. Reading a file beyond what is asked would block on a pipe; asking nothing would let a
// project without its name through unseen.
struct FakeFile {
    std::string path;
    std::string content;
};

// `asked` keeps just the latest request, so it means something only once `count` is above zero.
struct Reads {
    int count = 0;
    std::size_t asked = 0;
};

// The readers hold `reads` by reference, so it must outlive the returned list; each has its own
// copy of the content, so `files` need not.
std::vector<DroppedFile> dropOf(const std::vector<FakeFile>& files, Reads& reads) {
    std::vector<DroppedFile> dropped;
    for (const FakeFile& file : files) {
        dropped.push_back({file.path, [&reads, content = file.content](std::size_t count) {
                               ++reads.count;
                               reads.asked = count;
                               // Content shorter than `count` comes back whole, and empty content
                               // as an empty string, as from a pipe with nothing in it.
                               return content.substr(0, count);
                           }});
    }
    return dropped;
}

TEST(ProjectDrop, OpensExactlyOneFileNamedOrBeginningAsAProject) {
    constexpr const char* kProject = "[Image0]\r\nL\xC3\xA4nge0 = 1\r\n";
    struct Case {
        const char* name;
        std::vector<FakeFile> files;
        bool opens;
        int reads;  // of the file's beginning
    };
    // Two projects, or an empty path, expect 0 reads: those drops are turned down before any
    // content is looked at. The \x9F stands in a literal of its own because the "e" after it is a
    // hex digit and would be taken into the escape.
    const Case cases[] = {
        {"a project by its name, even one not there", {{"/x/walk.kvr", ""}}, true, 0},
        {"the extension in capitals", {{"C:\\x\\WALK.KVR", ""}}, true, 0},
        {"the extension in mixed case", {{"/x/Walk.kVr", ""}}, true, 0},
        {"a name of letters beyond ASCII",
         {{"/x/Gr\xC3\xB6\xC3\x9F"
           "e.kvr",
           ""}},
         true,
         0},
        {"nothing but the extension", {{".kvr", ""}}, true, 0},
        {"a Kelvin sign is no k", {{"/x/walk.\xE2\x84\xAAvr", "no project"}}, false, 1},
        {"another extension", {{"/x/walk.kv", "notes"}}, false, 1},
        {"a name shorter than the extension", {{"kvr", ""}}, false, 1},
        {"a project that lost its name", {{"/x/ohne_endung", kProject}}, true, 1},
        {"a first line without CR LF", {{"/x/unix", "[Image0]\nL\xC3\xA4nge0 = 1\n"}}, false, 1},
        {"a file that does not begin like a project", {{"/x/notiz", "[Image1]\r\n"}}, false, 1},
        {"the first line cut short", {{"/x/kurz", "[Image0]\r"}}, false, 1},
        {"a pipe or a folder, which reads as nothing", {{"/x/pipe", ""}}, false, 1},
        {"two projects", {{"/x/a.kvr", kProject}, {"/x/b.kvr", kProject}}, false, 0},
        {"nothing", {}, false, 0},
        {"a web address, no file here", {{"", kProject}}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reads reads;
        EXPECT_EQ(isProjectDrop(dropOf(c.files, reads)), c.opens);
        EXPECT_EQ(reads.count, c.reads);
        if (reads.count > 0) {
            EXPECT_EQ(reads.asked, kProjectFirstLine.size());
        }
    }
}

// With a null reader the name has to settle it: the extension still opens the project, and a name
// without it is refused without calling the reader.
TEST(ProjectDrop, AFileThatCannotBeReadIsKnownByItsNameAlone) {
    const DroppedFile named[] = {{"/x/walk.kvr", nullptr}};
    const DroppedFile unnamed[] = {{"/x/walk", nullptr}};
    EXPECT_TRUE(isProjectDrop(named));
    EXPECT_FALSE(isProjectDrop(unnamed));
}

}  // namespace
}  // namespace kelvaro::platform::desktop
