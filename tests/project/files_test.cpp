#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files_testing.h"

namespace kelvaro::files {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Every byte value and a CR LF that a text-mode write would mangle.
std::vector<std::uint8_t> awkwardBytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    return bytes;
}

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        testing::clearFaults();
        std::string pattern = (fs::temp_directory_path() / "kvr-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        testing::clearFaults();
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(folder_);
    }

    std::string pathOf(const std::string& name) const { return (folder_ / name).string(); }

    std::vector<std::string> folderContents() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::vector<std::uint8_t> contentsOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    static void writeDirectly(const std::string& path, std::string_view text) {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }

    fs::path folder_;
};

mode_t permissionBits(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

TEST_F(Files, ReplaceFileCreatesANewFileWithExactBytesAndUmaskPermissions) {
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
    writeDirectly(path, "an older and much longer content than the new one");
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);

    ASSERT_EQ(replaceFile(path, bytesOf("[A]\r\n")), std::nullopt);
    EXPECT_EQ(contentsOf(path), bytesOf("[A]\r\n"));
    EXPECT_EQ(permissionBits(path), 0604u);

    ASSERT_EQ(replaceFile(path, {}), std::nullopt);
    EXPECT_TRUE(contentsOf(path).empty());
    EXPECT_EQ(folderContents(), std::vector<std::string>{"walk.kvr"});
}

TEST_F(Files, ReplaceFileThroughALinkUpdatesTheLinkedFile) {
    writeDirectly(pathOf("real.kvr"), "old");
    fs::create_symlink(pathOf("real.kvr"), pathOf("link.kvr"));

    ASSERT_EQ(replaceFile(pathOf("link.kvr"), bytesOf("new")), std::nullopt);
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
    const Case cases[] = {
        {"create", testing::Step::Create, EACCES, "Zugriff verweigert"},
        {"write", testing::Step::Write, ENOSPC, "Kein Speicherplatz mehr auf dem Datenträger"},
        {"writeQuota", testing::Step::Write, EDQUOT, "Kein Speicherplatz mehr auf dem Datenträger"},
        {"sync", testing::Step::Sync, EIO, "Ein-/Ausgabefehler"},
        {"close", testing::Step::Close, EIO, "Ein-/Ausgabefehler"},
        {"rename", testing::Step::Rename, EROFS, "Schreibgeschützter Datenträger"},
    };
    const std::string path = pathOf("walk.kvr");
    const std::string oldText = "[Image0]\r\nX0 = 1\r\n";
    const std::vector<std::uint8_t> newBytes = awkwardBytes(100000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeDirectly(path, oldText);
        testing::failNext(c.step, c.errnoValue);

        const std::optional<Error> error = replaceFile(path, newBytes);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, c.errnoValue);
        EXPECT_EQ(error->reason, c.reason);
        EXPECT_EQ(contentsOf(path), bytesOf(oldText));
        EXPECT_EQ(folderContents(), std::vector<std::string>{"walk.kvr"});

        // The fault was used up: the next save goes through.
        ASSERT_EQ(replaceFile(path, newBytes), std::nullopt);
        EXPECT_EQ(contentsOf(path), newBytes);
    }
}

TEST_F(Files, ReplaceFileRefusesTargetsThatCannotBeFiles) {
    fs::create_directory(folder_ / "sub");
    writeDirectly(pathOf("plain"), "x");
    struct Case {
        const char* name;
        std::string path;
        int errnoValue;
    };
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
        EXPECT_EQ(error->reason, reasonText(c.errnoValue));
    }
    EXPECT_TRUE(fs::is_empty(folder_ / "sub"));
    EXPECT_EQ(folderContents(), (std::vector<std::string>{"plain", "sub"}));
}

TEST_F(Files, ReplaceFileInAReadOnlyFolderIsRefused) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not stop root; the injected faults cover this path";
    }
    const std::string path = pathOf("walk.kvr");
    writeDirectly(path, "old");
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);

    const std::optional<Error> error = replaceFile(path, bytesOf("new"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, EACCES);
    EXPECT_EQ(error->reason, "Zugriff verweigert");
    EXPECT_EQ(contentsOf(path), bytesOf("old"));
}

TEST_F(Files, ReadWholeFileReportsWhatCannotBeRead) {
    writeDirectly(pathOf("empty"), "");
    fs::create_directory(folder_ / "sub");
    struct Case {
        const char* name;
        std::string path;
        int errnoValue;
        const char* reason;
    };
    const Case cases[] = {
        {"missing", pathOf("missing.kvr"), ENOENT, "Datei oder Ordner nicht gefunden"},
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
        EXPECT_TRUE(result.bytes.empty());
    }
}

TEST_F(Files, ReadWholeFileReturnsEveryByte) {
    writeDirectly(pathOf("empty"), "");
    const ReadResult empty = readWholeFile(pathOf("empty"));
    EXPECT_FALSE(empty.error);
    EXPECT_TRUE(empty.bytes.empty());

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

    EXPECT_EQ(readWholeFile(pathOf("data")).bytes, bytesOf("[A]\r\n"));
}

TEST(FileErrorReasons, NameTheCauseInGerman) {
    struct Case {
        const char* name;
        int errnoValue;
        std::string reason;
    };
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reasonText(c.errnoValue), c.reason);
    }
    const std::string other = reasonText(EBUSY);
    EXPECT_EQ(other.rfind("Fehler", 0), 0u) << other;
    EXPECT_GT(other.size(), std::string("Fehler: ").size());
}

}  // namespace
}  // namespace kelvaro::files
