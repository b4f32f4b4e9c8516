#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "tests/contract/seam_fixture.h"
#include "tests/support/file_contents.h"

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
        // Must come before the call below, which does not return until a key ends the box.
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
    // The prompt asks for a number, yet letters come through: preset "5" plus "2abc" gives
    // "52abc", so judging the text is left to the caller. Escape yields an empty string, not the
    // preset.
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

// Paths travel as UTF-8 on every desktop.
std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

std::filesystem::path fromUtf8(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

enum class DialogKind { Save, Open };

struct DialogCase {
    const char* name;
    DialogKind kind;
    const char* typed;  // below the test's folder; "" types nothing
    BoxKey key;
    bool chosen;
};

class FileDialogs : public SeamTest {
protected:
    void SetUp() override {
        SeamTest::SetUp();
        folder = std::filesystem::path(::testing::TempDir()) /
                 ("kelvaro_dialogs_" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "da.kvr") << "[Image0]\r\n";
        std::ofstream(folder / u8"\u00C4rger \u20AC.kvr") << "[Image0]\r\nL\xE4nge0 = 5\r\n";
        workingFolder = std::filesystem::current_path();
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        SeamTest::TearDown();
    }

    // The user answers the next dialog as the case says; the dialog returns the chosen path,
    // or, where files are copied under their names, a path of the same name: the copy of the
    // file chosen to open, or a file to save in a folder that is there.
    void expectAnswer(const DialogCase& c) {
        SCOPED_TRACE(c.name);
        const std::string typed(c.typed);
        const std::string path = typed.empty() ? std::string() : utf8(folder / fromUtf8(typed));
        answerNextBox({path, c.key});
        const FileFilter projects{"Kelvaro Projekt", "*.kvr"};
        const std::string result = c.kind == DialogKind::Save
                                       ? platform::saveFileDialog("Projekt speichern", projects)
                                       : platform::openFileDialog("Projekt laden", projects);
        if (!c.chosen || chosenFiles() == ChosenFiles::AtTheUsersPath) {
            EXPECT_EQ(result, c.chosen ? path : std::string());
        } else {
            ASSERT_FALSE(result.empty());
            EXPECT_EQ(fromUtf8(result).filename(), fromUtf8(path).filename()) << result;
            if (c.kind == DialogKind::Open) {
                EXPECT_EQ(contentsOf(fromUtf8(result)), contentsOf(fromUtf8(path)));
            } else {
                EXPECT_TRUE(std::filesystem::is_directory(fromUtf8(result).parent_path()))
                    << result;
            }
        }
        // Relative paths the program was started with must still mean the same files.
        EXPECT_EQ(std::filesystem::current_path(), workingFolder) << "the working folder stays";
    }

    std::filesystem::path folder;
    std::filesystem::path workingFolder;
};

// No extension is added and an existing file is taken without a question.
TEST_F(FileDialogs, ReturnTheChosenPathOrNothingWhenCancelled) {
    const DialogCase cases[] = {
        {"save under a new name", DialogKind::Save, "neu", BoxKey::Enter, true},
        {"save over an existing file", DialogKind::Save, "da.kvr", BoxKey::Enter, true},
        {"open an existing file", DialogKind::Open, "da.kvr", BoxKey::Enter, true},
        {"save cancelled", DialogKind::Save, "neu", BoxKey::Escape, false},
        {"open cancelled", DialogKind::Open, "", BoxKey::Escape, false},
        {"save under a name beyond ASCII", DialogKind::Save, "Gr\u00F6\u00DFe.kvr", BoxKey::Enter,
         true},
        {"open a file named beyond ASCII", DialogKind::Open, "\u00C4rger \u20AC.kvr", BoxKey::Enter,
         true},
    };
    for (const DialogCase& c : cases) {
        expectAnswer(c);
    }
    EXPECT_TRUE(drainEvents().empty());
}

// The loop's load then names the missing file in its own words.
TEST_F(FileDialogs, OpenTakesANameThatDoesNotExist) {
    if (chosenFiles() == ChosenFiles::CopiedUnderTheirName) {
        GTEST_SKIP() << "a browser's file chooser picks only files that exist";
    }
    const DialogCase cases[] = {
        {"open a name that does not exist", DialogKind::Open, "fehlt.kvr", BoxKey::Enter, true},
        {"open a name beyond ASCII", DialogKind::Open, "\u00DCmlaut \u20AC.kvr", BoxKey::Enter,
         true},
    };
    for (const DialogCase& c : cases) {
        expectAnswer(c);
    }
    EXPECT_TRUE(drainEvents().empty());
}

}  // namespace
}  // namespace kelvaro::contract
