#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/contract/seam_fixture.h"

namespace kelvaro::contract {
namespace {

// Paths travel as UTF-8 on every desktop; the file system's own spelling of them may differ.
std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// The OpenFile event hands the loop the dropped file: at its path, or where files are copied
// under their names, as a copy of that name (gone again once the loop waits once more).
void expectOpens(const Event& event, const std::string& dropped) {
    if (chosenFiles() == ChosenFiles::AtTheUsersPath) {
        EXPECT_EQ(event.path, dropped);
        return;
    }
    const auto fileName = [](const std::string& path) {
        return std::filesystem::path(std::u8string(path.begin(), path.end())).filename();
    };
    EXPECT_EQ(fileName(event.path), fileName(dropped)) << event.path;
}

class FileDrops : public SeamTest {
protected:
    void SetUp() override {
        SeamTest::SetUp();
        folder = std::filesystem::path(::testing::TempDir()) /
                 ("kelvaro_drops_" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        SeamTest::TearDown();
    }

    std::string file(const std::u8string& name, const std::string& content) {
        const std::filesystem::path path = folder / name;
        std::ofstream(path, std::ios::binary) << content;
        return utf8(path);
    }

    std::filesystem::path folder;
};

TEST_F(FileDrops, OneProjectIsTakenAnywhereOnTheWindowAsAnOpenEvent) {
    const std::string project = file(u8"Gehen mit \u00DCmlaut.KVR", "[Image0]\r\n");
    const Point places[] = {{200, 240}, {450, 200}, {10, 10}, {140, 452}};
    for (const Point place : places) {
        SCOPED_TRACE(place.x * 1000 + place.y);
        EXPECT_TRUE(dropFiles({project}, place));
        const std::vector<Event> events = drainEvents();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, EventType::OpenFile);
        EXPECT_EQ(events[0].window, kMainWindow);
        expectOpens(events[0], project);
    }
    // The last place was the onion field: the path is no text for it.
    EXPECT_EQ(platform::gadgetText(kOnionCombo), "5");
}

// A project's name alone decides, without the file being read: whatever it holds, and even when
// it is not there.
TEST_F(FileDrops, AProjectIsKnownByItsNameWhateverItHolds) {
    const std::string named = file(u8"Notizen.kvr", "no project");
    EXPECT_TRUE(dropFiles({named}, {200, 240}));
    const std::vector<Event> events = drainEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, EventType::OpenFile);
    expectOpens(events[0], named);
}

TEST_F(FileDrops, AProjectIsKnownByItsNameEvenWhenItIsNotThere) {
    if (chosenFiles() == ChosenFiles::CopiedUnderTheirName) {
        GTEST_SKIP() << "a browser hands a page only files that exist";
    }
    const std::string named = utf8(folder / u8"nicht da.kvr");
    EXPECT_TRUE(dropFiles({named}, {200, 240}));
    const std::vector<Event> events = drainEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, EventType::OpenFile);
    expectOpens(events[0], named);
}

// A file that lost its name is known by its first line.
TEST_F(FileDrops, AProjectWithoutItsNameIsKnownByItsFirstLine) {
    const std::string unnamed = file(u8"walk", "[Image0]\r\nL\xE4nge0 = 5\r\n");
    EXPECT_TRUE(dropFiles({unnamed}, {200, 240}));
    const std::vector<Event> events = drainEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, EventType::OpenFile);
    expectOpens(events[0], unnamed);
}

TEST_F(FileDrops, AnythingElseIsRefusedAndReportsNothing) {
    const std::string project = file(u8"walk.kvr", "[Image0]\r\n");
    const std::string second = file(u8"run.kvr", "[Image0]\r\n");
    struct Case {
        const char* name;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        {"two projects", {project, second}},
        {"another kind of file", {file(u8"notes.txt", "[Image1]\r\n")}},
        {"a first line without CR LF", {file(u8"unix", "[Image0]\n")}},
        {"a Kelvin sign for the k", {file(u8"walk.\u212Avr", "no project")}},
        {"the folder", {utf8(folder)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(dropFiles(c.paths, {200, 240}));
        EXPECT_TRUE(drainEvents().empty());
    }
}

}  // namespace
}  // namespace kelvaro::contract
