#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "tests/contract/seam_fixture.h"

namespace kelvaro::contract {
namespace {

using Boxes = SeamTest;

TEST_F(Boxes, QuestionAnswersForEachKey) {
    struct Case {
        const char* name;
        BoxKey key;
        Answer answer;
    };
    const Case cases[] = {
        {"J", BoxKey::YesLetter, Answer::Yes},
        {"N", BoxKey::NoLetter, Answer::No},
        {"Enter takes the default, Ja", BoxKey::Enter, Answer::Yes},
        {"Escape", BoxKey::Escape, Answer::Cancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answerNextBox({"", c.key});
        EXPECT_EQ(
            platform::askYesNoCancel("Kelvaro", "Möchten Sie das erstellte Projekt speichern?"),
            c.answer);
    }
    EXPECT_TRUE(drainEvents().empty());
}

// The caret starts after the preset, so that typing appends to it.
TEST_F(Boxes, InputBoxReturnsItsTextOnEnterAndNothingOnEscape) {
    struct Case {
        const char* name;
        BoxInput input;
        std::string answer;
    };
    const Case cases[] = {
        {"Enter confirms the preset", {"", BoxKey::Enter}, "5"},
        {"typing appends to the preset", {"2abc", BoxKey::Enter}, "52abc"},
        {"Escape", {"", BoxKey::Escape}, ""},
        {"Escape after typing", {"7", BoxKey::Escape}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answerNextBox(c.input);
        EXPECT_EQ(platform::inputBox("Bilderserie erstellen", "Anzahl Bilder", "5"), c.answer);
    }
    EXPECT_TRUE(drainEvents().empty());
}

class FileDialogs : public SeamTest {
protected:
    void SetUp() override {
        SeamTest::SetUp();
        folder = std::filesystem::path(::testing::TempDir()) /
                 ("kelvaro_dialogs_" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "da.kvr") << "[Image0]\r\n";
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        SeamTest::TearDown();
    }

    std::filesystem::path folder;
};

// Paths travel as UTF-8 on every desktop.
std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// The path comes back as chosen: no extension is added, an existing file is taken without a
// question, and the open dialog takes a name that does not exist.
TEST_F(FileDialogs, ReturnTheChosenPathOrNothingWhenCancelled) {
    enum class Kind { Save, Open };
    struct Case {
        const char* name;
        Kind kind;
        const char* typed;  // below the test's folder; "" types nothing
        BoxKey key;
        bool chosen;
    };
    const Case cases[] = {
        {"save under a new name", Kind::Save, "neu", BoxKey::Enter, true},
        {"save over an existing file", Kind::Save, "da.kvr", BoxKey::Enter, true},
        {"open an existing file", Kind::Open, "da.kvr", BoxKey::Enter, true},
        {"open a name that does not exist", Kind::Open, "fehlt.kvr", BoxKey::Enter, true},
        {"save cancelled", Kind::Save, "neu", BoxKey::Escape, false},
        {"open cancelled", Kind::Open, "", BoxKey::Escape, false},
        {"save under a name beyond ASCII", Kind::Save, "Gr\u00F6\u00DFe.kvr", BoxKey::Enter, true},
        {"open a name beyond ASCII", Kind::Open, "\u00DCmlaut \u20AC.kvr", BoxKey::Enter, true},
    };
    const FileFilter projects{"Kelvaro Projekt", "*.kvr"};
    const std::filesystem::path workingFolder = std::filesystem::current_path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string typed(c.typed);
        const std::string path = typed.empty()
                                     ? std::string()
                                     : utf8(folder / std::u8string(typed.begin(), typed.end()));
        answerNextBox({path, c.key});
        const std::string result = c.kind == Kind::Save
                                       ? platform::saveFileDialog("Projekt speichern", projects)
                                       : platform::openFileDialog("Projekt laden", projects);
        EXPECT_EQ(result, c.chosen ? path : std::string());
        // Relative paths the program was started with must still mean the same files.
        EXPECT_EQ(std::filesystem::current_path(), workingFolder) << "the working folder stays";
    }
    EXPECT_TRUE(drainEvents().empty());
}

}  // namespace
}  // namespace kelvaro::contract
