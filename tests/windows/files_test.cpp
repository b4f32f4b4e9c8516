#ifndef NOMINMAX
#define NOMINMAX  // std::min stays usable beside it
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "messages/file_errors.h"
#include "platform/files.h"
#include "platform/files_testing.h"
#include "platform/windows/system_calls.h"
#include "support/app_fixture.h"
#include "support/file_contents.h"

namespace kelvaro::files {
namespace {

namespace fs = std::filesystem;

// The child a killed-save case starts reads its task from these.
constexpr const wchar_t* kKillStepVariable = L"KELVARO_TEST_KILL_STEP";
constexpr const wchar_t* kKillPathVariable = L"KELVARO_TEST_KILL_PATH";
constexpr DWORD kKilledStatus = 9;

std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Every byte value, with CR LF pairs that a text-mode write would mangle.
std::vector<std::uint8_t> awkwardBytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    return bytes;
}

// The UTF-8 path the file layer takes, from a path that may hold any character.
std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(utf8(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

DWORD attributesOf(const fs::path& path) {
    return ::GetFileAttributesW(path.c_str());
}

class WindowsFiles : public ::testing::Test {
protected:
    void SetUp() override { testing::clearFaults(); }
    void TearDown() override {
        testing::clearFaults();
        // remove_all cannot remove read-only files.
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir_.root()))
            ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    fs::path at(const std::string& name) const { return dir_.root() / fs::u8path(name); }

    TempDir dir_;
};

TEST_F(WindowsFiles, EachKindOfTargetIsReplacedWholeOrRefused) {
    enum class Before { Missing, Regular, ReadOnly, Hidden, Folder, InMissingFolder };
    struct Case {
        std::string name;
        Before before;
        std::optional<ErrorKind> refusal;
    };
    const Case cases[] = {
        {"walk.kvr", Before::Missing, std::nullopt},
        {"walk.kvr", Before::Regular, std::nullopt},
        {"Gehäuse – Übung €.kvr", Before::Missing, std::nullopt},
        {"Gehäuse – Übung €.kvr", Before::Regular, std::nullopt},
        {std::string(200, 'a') + ".kvr", Before::Regular, std::nullopt},
        {"hidden.kvr", Before::Hidden, std::nullopt},
        {"protected.kvr", Before::ReadOnly, ErrorKind::WriteProtected},
        {"folder.kvr", Before::Folder, ErrorKind::IsFolder},
        {"missing/walk.kvr", Before::InMissingFolder, ErrorKind::NotFound},
    };
    const std::vector<std::uint8_t> newBytes = awkwardBytes(70000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path folder = dir.root() / "sub";
        fs::create_directories(folder);
        const fs::path path = folder / fs::u8path(c.name);
        if (c.before == Before::Folder)
            fs::create_directory(path);
        if (c.before == Before::Regular || c.before == Before::ReadOnly ||
            c.before == Before::Hidden)
            writeFile(path, "old");
        if (c.before == Before::ReadOnly) {
            ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
        }
        if (c.before == Before::Hidden) {
            ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
        }
        const std::vector<std::string> namesBefore = namesIn(folder);

        const std::optional<Error> error = replaceFile(utf8(path), newBytes);

        if (c.refusal) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind, *c.refusal);
            EXPECT_EQ(namesIn(folder), namesBefore);
            if (c.before == Before::ReadOnly) {
                EXPECT_EQ(fileBytes(path), bytesOf("old"));
                EXPECT_NE(attributesOf(path) & FILE_ATTRIBUTE_READONLY, 0u);
                EXPECT_EQ(describe(*error), "Die Datei ist schreibgeschützt");
            }
        } else {
            ASSERT_EQ(error, std::nullopt) << describe(*error);
            EXPECT_EQ(fileBytes(path), newBytes);
            const ReadResult read = readWholeFile(utf8(path));
            EXPECT_EQ(read.error, std::nullopt);
            EXPECT_EQ(read.bytes, newBytes);
            EXPECT_EQ(namesIn(folder), std::vector<std::string>{c.name});
            // Hidden while it is a temporary only, unless the user hid the file it replaces.
            EXPECT_EQ((attributesOf(path) & FILE_ATTRIBUTE_HIDDEN) != 0,
                      c.before == Before::Hidden);
        }
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

TEST_F(WindowsFiles, LinkIsFollowedToTheFileItNames) {
    writeFile(at("real.kvr"), "old");
    std::error_code linkError;
    fs::create_symlink(at("real.kvr"), at("link.kvr"), linkError);
    if (linkError)
        GTEST_SKIP() << "no symbolic links here: " << linkError.message();

    ASSERT_EQ(replaceFile(utf8(at("link.kvr")), bytesOf("new")), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(at("link.kvr")));
    EXPECT_EQ(fileBytes(at("real.kvr")), bytesOf("new"));

    // A read-only file behind the link is refused by the file's own name.
    ASSERT_TRUE(::SetFileAttributesW(at("real.kvr").c_str(), FILE_ATTRIBUTE_READONLY));
    const std::optional<Error> error = replaceFile(utf8(at("link.kvr")), bytesOf("newer"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, ErrorKind::WriteProtected);
    EXPECT_TRUE(fs::equivalent(fs::u8path(error->path), at("real.kvr")));
    EXPECT_EQ(fileBytes(at("real.kvr")), bytesOf("new"));

    // A link to a missing file: that file is made, the link stays a link.
    fs::create_symlink(at("made.kvr"), at("dangling.kvr"));
    ASSERT_EQ(replaceFile(utf8(at("dangling.kvr")), bytesOf("made")), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(at("dangling.kvr")));
    EXPECT_EQ(fileBytes(at("made.kvr")), bytesOf("made"));
}

// Passes every call on to the calls installed before it, but reports one path as a symbolic
// link to another file, as Windows would: Wine cannot make links, so this is how the layer's
// following of them is shown there. The stand-in at the link's path is a plain file (or none);
// a handle opened on it reports the target as the name it finally has.
class PretendedLink : public SystemCalls {
public:
    PretendedLink(const fs::path& link, const fs::path& target)
        : link_(comparable(link.wstring())),
          target_(L"\\\\?\\" + target.wstring()),
          previous_(systemCalls()) {
        installSystemCalls(this);
    }
    ~PretendedLink() override { installSystemCalls(&previous_); }

    HANDLE createFile(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                      DWORD flags) override {
        return previous_.createFile(path, access, share, disposition, flags);
    }
    BOOL readFile(HANDLE file, void* buffer, DWORD size, DWORD* read) override {
        return previous_.readFile(file, buffer, size, read);
    }
    BOOL writeFile(HANDLE file, const void* data, DWORD size, DWORD* written) override {
        return previous_.writeFile(file, data, size, written);
    }
    BOOL flushFileBuffers(HANDLE file) override { return previous_.flushFileBuffers(file); }
    BOOL closeHandle(HANDLE handle) override { return previous_.closeHandle(handle); }
    BOOL moveFileEx(const wchar_t* from, const wchar_t* to, DWORD flags) override {
        return previous_.moveFileEx(from, to, flags);
    }
    BOOL deleteFile(const wchar_t* path) override { return previous_.deleteFile(path); }
    DWORD fileAttributes(const wchar_t* path) override {
        if (comparable(path) == link_)
            return FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE;
        return previous_.fileAttributes(path);
    }
    DWORD finalPathName(HANDLE file, wchar_t* buffer, DWORD size) override {
        std::wstring own(32768, L'\0');
        const DWORD length = previous_.finalPathName(file, own.data(), 32768);
        own.resize(length);
        if (length == 0 || comparable(own) != link_)
            return previous_.finalPathName(file, buffer, size);
        if (size <= target_.size())
            return static_cast<DWORD>(target_.size() + 1);
        std::copy(target_.begin(), target_.end(), buffer);
        buffer[target_.size()] = L'\0';
        return static_cast<DWORD>(target_.size());
    }

private:
    // The same file however it is spelt: with or without \\?\, either slash, any case.
    static std::wstring comparable(std::wstring path) {
        if (path.starts_with(L"\\\\?\\"))
            path.erase(0, 4);
        for (wchar_t& c : path)
            c = c == L'/' ? L'\\' : static_cast<wchar_t>(::towlower(c));
        return path;
    }

    std::wstring link_;
    std::wstring target_;
    SystemCalls& previous_;
};

TEST_F(WindowsFiles, SaveThroughALinkReplacesTheFileItNamesInThatFilesFolder) {
    fs::create_directory(at("elsewhere"));
    writeFile(at("elsewhere/real.kvr"), "old");
    writeFile(at("link.kvr"), "stand-in");
    const PretendedLink link(at("link.kvr"), at("elsewhere/real.kvr"));

    ASSERT_EQ(replaceFile(utf8(at("link.kvr")), bytesOf("new")), std::nullopt);
    EXPECT_EQ(fileBytes(at("elsewhere/real.kvr")), bytesOf("new"));
    EXPECT_EQ(fileBytes(at("link.kvr")), bytesOf("stand-in"));
    // The temporary was made beside the target, and is gone.
    EXPECT_EQ(namesIn(at("elsewhere")), std::vector<std::string>{"real.kvr"});
    EXPECT_EQ(namesIn(dir_.root()), (std::vector<std::string>{"elsewhere", "link.kvr"}));

    // A read-only file behind the link is refused by the file's own name. The system reports the
    // target's attributes through the link, as the stand-in does here.
    for (const char* name : {"elsewhere/real.kvr", "link.kvr"})
        ASSERT_TRUE(::SetFileAttributesW(at(name).c_str(), FILE_ATTRIBUTE_READONLY));
    const std::optional<Error> error = replaceFile(utf8(at("link.kvr")), bytesOf("newer"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, ErrorKind::WriteProtected);
    EXPECT_TRUE(fs::equivalent(fs::u8path(error->path), at("elsewhere/real.kvr")));
    EXPECT_EQ(fileBytes(at("elsewhere/real.kvr")), bytesOf("new"));
}

TEST_F(WindowsFiles, SaveThroughALinkToAMissingFileMakesThatFileNotOneInTheLinksPlace) {
    fs::create_directory(at("elsewhere"));
    {
        const PretendedLink link(at("dangling.kvr"), at("elsewhere/real.kvr"));
        ASSERT_EQ(replaceFile(utf8(at("dangling.kvr")), bytesOf("new")), std::nullopt);
    }
    EXPECT_EQ(fileBytes(at("elsewhere/real.kvr")), bytesOf("new"));
    EXPECT_EQ(namesIn(at("elsewhere")), std::vector<std::string>{"real.kvr"});
    EXPECT_EQ(namesIn(dir_.root()), std::vector<std::string>{"elsewhere"});

    // Into a folder that is missing: refused, and nothing made anywhere.
    {
        const PretendedLink link(at("dangling.kvr"), at("gone/real.kvr"));
        const std::optional<Error> error = replaceFile(utf8(at("dangling.kvr")), bytesOf("new"));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind, ErrorKind::NotFound);
    }
    EXPECT_EQ(namesIn(dir_.root()), std::vector<std::string>{"elsewhere"});
}

// The system's own form of a path, which lifts the limit of 260 characters.
std::wstring longForm(const fs::path& path) {
    std::wstring text = fs::absolute(path).wstring();
    std::replace(text.begin(), text.end(), L'/', L'\\');
    return L"\\\\?\\" + text;
}

TEST_F(WindowsFiles, PathsPastTheOldLimitAreSavedReadAndReplaced) {
    // Three folders of 100 characters: the file's path is well past 260.
    fs::path folder = dir_.root();
    std::vector<fs::path> folders;
    for (char c : {'a', 'b', 'c'}) {
        folder /= std::string(100, c);
        ASSERT_TRUE(::CreateDirectoryW(longForm(folder).c_str(), nullptr)) << ::GetLastError();
        folders.push_back(folder);
    }
    const fs::path file = folder / fs::u8path("Übung.kvr");
    ASSERT_GT(file.wstring().size(), std::size_t{MAX_PATH});
    const std::vector<std::uint8_t> first = awkwardBytes(5000);
    const std::vector<std::uint8_t> second = awkwardBytes(7000);

    EXPECT_EQ(replaceFile(utf8(file), first), std::nullopt);
    EXPECT_EQ(readWholeFile(utf8(file)).bytes, first);
    EXPECT_EQ(replaceFile(utf8(file), second), std::nullopt);
    const ReadResult read = readWholeFile(utf8(file));
    EXPECT_EQ(read.error, std::nullopt);
    EXPECT_EQ(read.bytes, second);
    // Nothing beside it: the temporary went under the file's name.
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW((longForm(folder) + L"\\*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    std::vector<std::wstring> names;
    do {
        if (std::wstring_view(found.cFileName) != L"." &&
            std::wstring_view(found.cFileName) != L"..")
            names.push_back(found.cFileName);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    EXPECT_EQ(names, std::vector<std::wstring>{L"\u00dcbung.kvr"});
    // A missing folder on such a path is named as missing, like any other.
    const std::optional<Error> missing = replaceFile(utf8(folder / "missing" / "walk.kvr"), first);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->kind, ErrorKind::NotFound);

    // The folders' removal needs the long form too.
    EXPECT_TRUE(::DeleteFileW(longForm(file).c_str()));
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        EXPECT_TRUE(::RemoveDirectoryW(longForm(*it).c_str()));
}

TEST_F(WindowsFiles, FailureAtAnyStepOfASaveKeepsTheOldFileAndLeavesNoTemporary) {
    struct Case {
        const char* name;
        testing::Step step;
        int errnoValue;
        ErrorKind kind;
    };
    const Case cases[] = {
        {"create", testing::Step::Create, EACCES, ErrorKind::AccessDenied},
        {"write", testing::Step::Write, ENOSPC, ErrorKind::NoSpace},
        {"sync", testing::Step::Sync, EIO, ErrorKind::InputOutput},
        {"close", testing::Step::Close, EIO, ErrorKind::InputOutput},
        {"rename", testing::Step::Rename, EROFS, ErrorKind::ReadOnlyVolume},
        {"rename refused", testing::Step::Rename, EACCES, ErrorKind::AccessDenied},
    };
    const fs::path path = at("walk.kvr");
    const std::vector<std::uint8_t> newBytes = awkwardBytes(100000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::clearFaults();
        writeFile(path, "old");
        testing::failNext(c.step, c.errnoValue);

        const std::optional<Error> error = replaceFile(utf8(path), newBytes);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind, c.kind);
        EXPECT_EQ(error->path, utf8(path));
        EXPECT_EQ(fileBytes(path), bytesOf("old"));
        EXPECT_EQ(namesIn(dir_.root()), std::vector<std::string>{"walk.kvr"});

        // The fault was used up: the next save goes through.
        ASSERT_EQ(replaceFile(utf8(path), newBytes), std::nullopt);
        EXPECT_EQ(fileBytes(path), newBytes);
    }
}

TEST_F(WindowsFiles, ReadOnlyFolderRefusesTheSaveAndKeepsTheFile) {
    writeFile(at("walk.kvr"), "old");
    testing::denyWritesIn(utf8(dir_.root()));
    const std::optional<Error> error = replaceFile(utf8(at("walk.kvr")), bytesOf("new"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, ErrorKind::AccessDenied);
    EXPECT_EQ(fileBytes(at("walk.kvr")), bytesOf("old"));
    EXPECT_EQ(namesIn(dir_.root()), std::vector<std::string>{"walk.kvr"});
}

// The child of a killed-save case: saves with a kill armed at the step it was given. Outside
// such a child there is nothing to do.
std::optional<std::wstring> environmentVariable(const wchar_t* name) {
    std::wstring value(32768, L'\0');
    const DWORD length =
        ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (length == 0 || length >= value.size())
        return std::nullopt;
    value.resize(length);
    return value;
}

void saveUntilKilledIfAsked() {
    const std::optional<std::wstring> step = environmentVariable(kKillStepVariable);
    const std::optional<std::wstring> path = environmentVariable(kKillPathVariable);
    if (!step || !path)
        return;
    testing::killAt(static_cast<testing::Step>(std::stoi(*step)));
    (void)replaceFile(utf8(fs::path(*path)), awkwardBytes(100000));
    std::_Exit(3);  // the kill never came
}

// Runs this test in a child process of this program that saves to `path` and is killed at
// `step`; returns its exit status.
DWORD statusOfSaveKilledAt(testing::Step step, const fs::path& path) {
    wchar_t program[MAX_PATH * 4];
    const DWORD length = ::GetModuleFileNameW(nullptr, program, MAX_PATH * 4);
    EXPECT_GT(length, 0u);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::wstring command =
        L"\"" + std::wstring(program, length) + L"\" " + std::wstring(filter.begin(), filter.end());
    ::SetEnvironmentVariableW(kKillStepVariable, std::to_wstring(static_cast<int>(step)).c_str());
    ::SetEnvironmentVariableW(kKillPathVariable, path.c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    const bool started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                                          nullptr, nullptr, &startup, &child);
    ::SetEnvironmentVariableW(kKillStepVariable, nullptr);
    ::SetEnvironmentVariableW(kKillPathVariable, nullptr);
    EXPECT_TRUE(started);
    if (!started)
        return 0;
    ::WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 0;
    ::GetExitCodeProcess(child.hProcess, &status);
    ::CloseHandle(child.hProcess);
    ::CloseHandle(child.hThread);
    return status;
}

// A save killed at any step leaves the old file whole; a temporary it had made is removed by
// the next save into the folder once it is older than the program that saves.
TEST(WindowsSaves, KilledAtAnyStepLeaveTheOldFileAndTheNextSaveCleansUp) {
    saveUntilKilledIfAsked();
    testing::clearFaults();
    const TempDir dir;
    struct Case {
        testing::Step step;
        bool leavesATemporary;
    };
    const Case cases[] = {
        {testing::Step::Create, false}, {testing::Step::Write, true},  {testing::Step::Sync, true},
        {testing::Step::Close, true},   {testing::Step::Rename, true},
    };
    const std::vector<std::uint8_t> newBytes = awkwardBytes(100000);
    int caseNumber = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("step " + std::to_string(static_cast<int>(c.step)));
        // A folder of its own: each folder is looked through for leftovers once a run.
        const fs::path folder = dir.root() / ("case" + std::to_string(caseNumber++));
        fs::create_directory(folder);
        const fs::path path = folder / "walk.kvr";
        writeFile(path, "old");

        ASSERT_EQ(statusOfSaveKilledAt(c.step, path), kKilledStatus);
        EXPECT_EQ(fileBytes(path), bytesOf("old"));
        const std::vector<std::string> left = namesIn(folder);
        EXPECT_EQ(left.size(), c.leavesATemporary ? 2u : 1u);

        // As if the program had been started again since.
        const fs::file_time_type anHourAgo =
            fs::file_time_type::clock::now() - std::chrono::hours(1);
        for (const std::string& name : left)
            fs::last_write_time(folder / fs::u8path(name), anHourAgo);

        ASSERT_EQ(replaceFile(utf8(path), newBytes), std::nullopt);
        EXPECT_EQ(fileBytes(path), newBytes);
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"walk.kvr"});
    }
}

TEST_F(WindowsFiles, ReadWholeFileReportsWhatCannotBeRead) {
    fs::create_directory(at("folder"));
    writeFile(at("locked.kvr"), "[Image0]\r\n");
    testing::denyReading(utf8(at("locked.kvr")));
    struct Case {
        std::string path;
        ErrorKind kind;
    };
    const Case cases[] = {
        {utf8(at("missing.kvr")), ErrorKind::NotFound},
        {utf8(at("missing/walk.kvr")), ErrorKind::NotFound},
        {utf8(at("folder")), ErrorKind::IsFolder},
        {utf8(at("locked.kvr")), ErrorKind::AccessDenied},
        {"", ErrorKind::NotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ReadResult result = readWholeFile(c.path);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->kind, c.kind);
        EXPECT_TRUE(result.bytes.empty());
    }
}

// A pipe of this test's own, with a reader on the other end.
TEST_F(WindowsFiles, NamedPipeIsWrittenIntoAndNeverReadToAnEnd) {
    const std::wstring name =
        L"\\\\.\\pipe\\kelvaro-test-" + std::to_wstring(::GetCurrentProcessId());
    const HANDLE server =
        ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 2,
                           1 << 16, 1 << 16, 0, nullptr);
    if (server == INVALID_HANDLE_VALUE)
        GTEST_SKIP() << "no named pipes here";
    const std::string path(name.begin(), name.end());

    ASSERT_EQ(replaceFile(path, bytesOf("[Image0]\r\n")), std::nullopt);
    ::ConnectNamedPipe(server, nullptr);  // connected already: the writer came first
    char received[64] = {};
    DWORD n = 0;
    ASSERT_TRUE(::ReadFile(server, received, sizeof received, &n, nullptr));
    EXPECT_EQ(std::string(received, n), "[Image0]\r\n");
    ::CloseHandle(server);

    const HANDLE second =
        ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                           1 << 16, 1 << 16, 0, nullptr);
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    const ReadResult read = readWholeFile(path);
    ASSERT_TRUE(read.error);
    EXPECT_EQ(read.error->kind, ErrorKind::NotRegularFile);
    ::CloseHandle(second);
}

}  // namespace
}  // namespace kelvaro::files
