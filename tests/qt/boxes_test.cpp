#include <functional>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include "tests/qt/main_window_fixture.h"

namespace kelvaro::platform::qt {
namespace {

// Runs the action on the modal box as soon as it is up; the box blocks the calling code.
void whenModalBoxShows(std::function<void(QWidget*)> action) {
    QTimer::singleShot(0, [action] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr) {
            whenModalBoxShows(action);
            return;
        }
        action(box);
    });
}

QPushButton* buttonWithText(QWidget* box, const QString& text) {
    for (QPushButton* button : box->findChildren<QPushButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

TEST_F(MainWindowTest, QuestionBoxAnswersInGermanAndEscapeCancels) {
    struct Case {
        const char* name;
        QString button;  // "" presses Escape
        Answer answer;
    };
    const Case cases[] = {
        {"Ja", "Ja", Answer::Yes},
        {"Nein", "Nein", Answer::No},
        {"Abbrechen", "Abbrechen", Answer::Cancel},
        {"Escape", "", Answer::Cancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool sawBox = false;
        whenModalBoxShows([&c, &sawBox](QWidget* box) {
            auto* message = qobject_cast<QMessageBox*>(box);
            sawBox = message != nullptr && message->windowTitle() == "Kelvaro" &&
                     message->icon() == QMessageBox::Question &&
                     message->text() == QStringLiteral("Möchten Sie speichern?") &&
                     box->windowModality() == Qt::ApplicationModal;
            for (const char* text : {"Ja", "Nein", "Abbrechen"}) {
                sawBox = sawBox && buttonWithText(box, QString::fromUtf8(text)) != nullptr;
            }
            if (c.button.isEmpty()) {
                QTest::keyClick(box, Qt::Key_Escape);
            } else {
                buttonWithText(box, c.button)->click();
            }
        });
        EXPECT_EQ(askYesNoCancel("Kelvaro", "Möchten Sie speichern?"), c.answer);
        EXPECT_TRUE(sawBox);
    }
}

TEST_F(MainWindowTest, InfoBoxShowsLinesSplitAtCarriageReturnLineFeed) {
    QString shown;
    whenModalBoxShows([&shown](QWidget* box) {
        shown = qobject_cast<QMessageBox*>(box)->text();
        buttonWithText(box, QStringLiteral("OK"))->click();
    });
    showInfo("Info", "Kelvaro 2.3\r\nZweite\r\n\r\nDritte");
    EXPECT_EQ(shown, QStringLiteral("Kelvaro 2.3\nZweite\n\nDritte"));
}

TEST_F(MainWindowTest, InputBoxConfirmsItsPresetWithEnterAndCancelsWithEscape) {
    struct Case {
        const char* name;
        Qt::Key key;
        std::string expected;
    };
    const Case cases[] = {{"Enter", Qt::Key_Return, "5"}, {"Escape", Qt::Key_Escape, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int caret = -1;
        bool selected = true;
        bool closeBox = true;
        whenModalBoxShows([&](QWidget* box) {
            auto* field = box->findChild<QLineEdit*>();
            caret = field->cursorPosition();
            selected = field->hasSelectedText();
            closeBox = box->windowFlags().testFlag(Qt::WindowCloseButtonHint);
            QTest::keyClick(field, c.key);
        });
        EXPECT_EQ(inputBox("Bilderserie erstellen", "Anzahl Bilder", "5"), c.expected);
        EXPECT_EQ(caret, 1);
        EXPECT_FALSE(selected);
        EXPECT_FALSE(closeBox);
    }
}

TEST_F(MainWindowTest, InputBoxReturnsWhatWasTyped) {
    whenModalBoxShows([](QWidget* box) {
        auto* field = box->findChild<QLineEdit*>();
        QTest::keyClicks(field, QStringLiteral("2abc"));
        buttonWithText(box, QStringLiteral("OK"))->click();
    });
    EXPECT_EQ(inputBox("Bilderserie erstellen", "Anzahl Bilder", "1"), "12abc");
}

TEST_F(MainWindowTest, FileDialogsSpeakGermanAndShowTheirFilter) {
    struct Case {
        const char* title;
        FileFilter filter;
        bool save;
        QString accept;
        QStringList filters;
    };
    const Case cases[] = {
        {"Projekt laden",
         {"Kelvaro Projekt", "*.kvr"},
         false,
         "Öffnen",
         {"Kelvaro Projekt (*.kvr)"}},
        {"Projekt speichern",
         {"Kelvaro Projekt", "*.kvr"},
         true,
         "Speichern",
         {"Kelvaro Projekt (*.kvr)"}},
        {"Bilder exportieren", {}, true, "Speichern", {"Alle Dateien (*)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        QFileDialog* shown = nullptr;
        QString accept, reject, fileName, title;
        QStringList filters;
        bool asksBeforeReplacing = true;
        whenModalBoxShows([&](QWidget* box) {
            shown = qobject_cast<QFileDialog*>(box);
            if (shown != nullptr) {
                title = shown->windowTitle();
                accept = shown->labelText(QFileDialog::Accept);
                reject = shown->labelText(QFileDialog::Reject);
                fileName = shown->labelText(QFileDialog::FileName);
                filters = shown->nameFilters();
                asksBeforeReplacing = !shown->testOption(QFileDialog::DontConfirmOverwrite);
            }
            QTest::keyClick(box, Qt::Key_Escape);
        });
        const std::string chosen =
            c.save ? saveFileDialog(c.title, c.filter) : openFileDialog(c.title, c.filter);
        EXPECT_EQ(chosen, "");
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(title, QString::fromUtf8(c.title));
        EXPECT_EQ(accept, c.accept);
        EXPECT_EQ(reject, QStringLiteral("Abbrechen"));
        EXPECT_EQ(fileName, QStringLiteral("Dateiname:"));
        EXPECT_EQ(filters, c.filters);
        EXPECT_FALSE(c.save && asksBeforeReplacing);
    }
}

// Without a window manager nobody else gives the keyboard back, and the shortcuts would go dead.
TEST_F(MainWindowTest, KeyboardReturnsToTheMainWindowWhenABoxCloses) {
    const std::vector<std::pair<const char*, std::function<void()>>> boxes = {
        {"Info", [] { showInfo("Info", "Kelvaro 2.3"); }},
        {"Frage", [] { askYesNoCancel("Kelvaro", "Möchten Sie speichern?"); }},
        {"Eingabe", [] { inputBox("Bilderserie erstellen", "Anzahl Bilder", "5"); }},
        {"Datei",
         [] {
             openFileDialog("Projekt laden", {"Kelvaro Projekt", "*.kvr"});
         }},
    };
    for (const auto& [name, show] : boxes) {
        SCOPED_TRACE(name);
        whenModalBoxShows([](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
        show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(mainWindowWidget()));
    }
    beginProgress("Bilder exportieren", "Bilder werden exportiert", 2);
    endProgress();
    EXPECT_TRUE(QTest::qWaitForWindowActive(mainWindowWidget()));
}

TEST_F(MainWindowTest, ProgressGoesOnUntilTheUserCancels) {
    beginProgress("Bilder exportieren", "Bilder werden exportiert", 10);
    auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Bilder exportieren"));
    EXPECT_TRUE(progressStep(3));
    EXPECT_EQ(dialog->value(), 3);

    QPushButton* cancel = buttonWithText(dialog, QStringLiteral("Abbrechen"));
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    EXPECT_FALSE(progressStep(4));
    endProgress();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(progressStep(5));  // no box: nothing to cancel
}

}  // namespace
}  // namespace kelvaro::platform::qt
