#include <functional>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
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
    // A zero timer fires when an event loop next runs, and here that is the loop the box starts.
    // The action therefore has to be queued before the blocking call. The lambda holds its own
    // copy of the action, so it outlives this function.
    QTimer::singleShot(0, [action] {
        QWidget* box = QApplication::activeModalWidget();
        // The timer can fire before the box has become modal. The action then queues itself again
        // and so polls, one loop turn at a time, until a box is up.
        if (box == nullptr) {
            whenModalBoxShows(action);
            return;
        }
        action(box);
    });
}

// Searches all descendants and compares the whole text, the mnemonic's ampersand included: "&Ja"
// finds the button, "Ja" does not. Gives null when no button matches.
QPushButton* buttonWithText(QWidget* box, const QString& text) {
    for (QPushButton* button : box->findChildren<QPushButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

// The keys' answers are the contract's; the box's look and its buttons are Qt's.
TEST_F(MainWindowTest, QuestionBoxIsGermanAndAnswersEachOfItsButtons) {
    struct Case {
        const char* name;
        QString button;
        Answer answer;
    };
    const Case cases[] = {
        {"Ja", "&Ja", Answer::Yes},
        {"Nein", "&Nein", Answer::No},
        {"Abbrechen", "Abbrechen", Answer::Cancel},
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
            for (const char* text : {"&Ja", "&Nein", "Abbrechen"}) {
                sawBox = sawBox && buttonWithText(box, QString::fromUtf8(text)) != nullptr;
            }
            buttonWithText(box, c.button)->click();
        });
        EXPECT_EQ(askYesNoCancel("Kelvaro", "Möchten Sie speichern?"), c.answer);
        EXPECT_TRUE(sawBox);
    }
}

// The keyboard reaches the box where the user's keys land: on its focused button.
// Shortcuts such as Alt+letter reach only the active window, so the box must have become it.
void pressOnBox(QWidget* box, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    EXPECT_TRUE(QTest::qWaitForWindowActive(box));
    // focusWidget is null when no child of the box has taken the focus; the key then goes to the
    // box itself.
    QWidget* focused = box->focusWidget();
    QTest::keyClick(focused != nullptr ? focused : box, key, modifiers);
}

// The plain letters, Enter and Escape are the contract's; Alt with the letter is the desktop's way
// to a button.
TEST_F(MainWindowTest, QuestionBoxAnswersAltWithTheUnderlinedLetterAndNoOtherLetter) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Answer answer;
    };
    const Case cases[] = {
        {"a letter no button has", Qt::Key_X, Qt::NoModifier, Answer::Cancel},
        {"Alt+J", Qt::Key_J, Qt::AltModifier, Answer::Yes},
        {"Alt+N", Qt::Key_N, Qt::AltModifier, Answer::No},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        whenModalBoxShows([&c](QWidget* box) {
            pressOnBox(box, c.key, c.modifiers);
            // A key that answers nothing leaves the box up; Escape ends it then.
            QTimer::singleShot(500, box, [box] { pressOnBox(box, Qt::Key_Escape, {}); });
        });
        EXPECT_EQ(askYesNoCancel("Kelvaro", "Möchten Sie das erstellte Projekt speichern?"),
                  c.answer);
    }
}

TEST_F(MainWindowTest, InfoBoxShowsLinesSplitAtCarriageReturnLineFeed) {
    QString shown;
    whenModalBoxShows([&shown](QWidget* box) {
        shown = qobject_cast<QMessageBox*>(box)->text();
        buttonWithText(box, QStringLiteral("OK"))->click();
    });
    showInfo("Info", "Kelvaro 2.3\r\nZweite\r\n\r\nDritte");
    // Each CR LF pair arrives as a single LF, and an empty line survives: the two pairs after
    // "Zweite" become two line feeds.
    EXPECT_EQ(shown, QStringLiteral("Kelvaro 2.3\nZweite\n\nDritte"));
}

// What Enter and Escape answer is the contract's; where the caret starts and the missing close
// box are how Qt's box has to be set up for it.
TEST_F(MainWindowTest, InputBoxStartsWithTheCaretAfterThePresetAndHasNoCloseBox) {
    int caret = -1;
    bool selected = true;
    bool closeBox = true;
    whenModalBoxShows([&](QWidget* box) {
        auto* field = box->findChild<QLineEdit*>();
        caret = field->cursorPosition();
        selected = field->hasSelectedText();
        closeBox = box->windowFlags().testFlag(Qt::WindowCloseButtonHint);
        QTest::keyClick(field, Qt::Key_Escape);
    });
    inputBox("Bilderserie erstellen", "Anzahl Bilder", "5");
    EXPECT_EQ(caret, 1);
    EXPECT_FALSE(selected);
    EXPECT_FALSE(closeBox);
}

// Confirmed with its OK button rather than a key.
TEST_F(MainWindowTest, InputBoxReturnsWhatWasTyped) {
    whenModalBoxShows([](QWidget* box) {
        auto* field = box->findChild<QLineEdit*>();
        // The keys land behind the preset "1", which gives "12abc". The letters come back too: the
        // box does not filter its input, even where a number is asked for.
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
    // A filter appears as its name followed by the pattern in brackets. The export row passes an
    // empty filter and expects the entry for all files instead.
    const Case cases[] = {
        {"Projekt laden",
         {"Kelvaro Projekt", "*.kvr"},
         false,
         "&Öffnen",
         {"Kelvaro Projekt (*.kvr)"}},
        {"Projekt speichern",
         {"Kelvaro Projekt", "*.kvr"},
         true,
         "&Speichern",
         {"Kelvaro Projekt (*.kvr)"}},
        {"Bilder exportieren", {}, true, "&Speichern", {"Alle Dateien (*)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // After the call this pointer is only compared with null, to tell that a file dialog was
        // seen. Everything else is copied out inside the action, while the dialog surely exists.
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
        // The action presses Escape, so both calls have to report an empty path.
        const std::string chosen =
            c.save ? saveFileDialog(c.title, c.filter) : openFileDialog(c.title, c.filter);
        EXPECT_EQ(chosen, "");
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(title, QString::fromUtf8(c.title));
        EXPECT_EQ(accept, c.accept);
        EXPECT_EQ(reject, QStringLiteral("Abbrechen"));
        EXPECT_EQ(fileName, QStringLiteral("Dateiname:"));
        EXPECT_EQ(filters, c.filters);
        // When saving, Qt's own question about replacing a file must be switched off. For the
        // loading row the expression is false whatever the option says.
        EXPECT_FALSE(c.save && asksBeforeReplacing);
    }
}

// The program keeps no state between runs: Qt's file dialog would otherwise write its history
// and last folder to QtProject.conf in the user's configuration folder and read it next time.
// The test run's HOME and XDG_CONFIG_HOME are fresh folders (see main.cpp).
TEST_F(MainWindowTest, AcceptedFileDialogsLeaveTheConfigurationFoldersUntouched) {
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString home = qEnvironmentVariable("HOME");
    // Without these two folders the scan at the end would look in the wrong place and prove
    // nothing.
    ASSERT_FALSE(config.isEmpty());
    ASSERT_FALSE(home.isEmpty());
    struct Case {
        const char* title;
        FileFilter filter;
        bool save;
        const char* typed;
    };
    const Case cases[] = {
        {"Projekt speichern", {"Kelvaro Projekt", "*.kvr"}, true, "gespeichert.kvr"},
        {"Projekt laden", {"Kelvaro Projekt", "*.kvr"}, false, "geladen.kvr"},
        {"Bilder exportieren", {}, true, "bilder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        whenModalBoxShows([&c](QWidget* box) {
            auto* dialog = qobject_cast<QFileDialog*>(box);
            ASSERT_NE(dialog, nullptr);
            // Browsing, as a user does: it makes history the dialog would like to keep.
            dialog->setDirectory(QDir::tempPath());
            // The last directory set counts: the bare name typed below is resolved against it, and
            // the expected path is built from the current folder.
            dialog->setDirectory(QDir::currentPath());
            // This is the object name Qt's own dialog gives its name field, so finding it also
            // shows that no native dialog is in use.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(QString::fromUtf8(c.typed));
            QTest::keyClick(name, Qt::Key_Return);
        });
        const std::string chosen =
            c.save ? saveFileDialog(c.title, c.filter) : openFileDialog(c.title, c.filter);
        EXPECT_EQ(chosen,
                  QDir::current().absoluteFilePath(QString::fromUtf8(c.typed)).toStdString());
    }
    // The scan comes after all the dialogs have been accepted, and includes hidden entries and
    // subfolders, because configuration is often kept under names with a leading dot. Whatever is
    // found is listed in the failure message.
    for (const QString& folder : {config, home}) {
        QStringList found;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            found << it.next();
        }
        EXPECT_TRUE(found.isEmpty()) << found.join(u' ').toStdString();
    }
}

// Without a window manager nobody else gives the keyboard back, and the shortcuts would go dead.
TEST_F(MainWindowTest, KeyboardReturnsToTheMainWindowWhenABoxCloses) {
    const std::vector<std::pair<const char*, std::function<void()>>> boxes = {
        {"Info", [] { showInfo("Info", "Kelvaro 2.3"); }},
        {"Frage",
         [] { EXPECT_EQ(askYesNoCancel("Kelvaro", "Möchten Sie speichern?"), Answer::Cancel); }},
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

// A box waiting for the user wakes nobody: the loop's timer runs only inside a wait with a
// deadline, never while a box is shown.
TEST_F(MainWindowTest, BoxesRunWithoutTheLoopsTimer) {
    // A wait with a deadline two milliseconds ahead gives the timer a reason to run first, so one
    // left running afterwards would be noticed in the box. It ends without an event.
    EXPECT_EQ(waitEvent(monotonicMillis() + 2).type, EventType::None);
    bool tickingDuringBox = true;
    whenModalBoxShows([&tickingDuringBox](QWidget* box) {
        // Has to be read while the box is up; after showInfo returns, the state would say nothing
        // about the waiting time.
        tickingDuringBox = gui().wakeTimer->isActive();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    showInfo("Info", "Kelvaro 2.3");
    EXPECT_FALSE(tickingDuringBox);
}

TEST_F(MainWindowTest, ProgressGoesOnUntilTheUserCancels) {
    beginProgress("Bilder exportieren", "Bilder werden exportiert", 10);
    auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Bilder exportieren"));
    // Served at most every 20 ms, and at the last step: a step right after the box opened is
    // not shown yet, one after a pause is.
    EXPECT_TRUE(progressStep(2));
    EXPECT_EQ(dialog->value(), 0);
    QTest::qWait(30);
    EXPECT_TRUE(progressStep(3));
    EXPECT_EQ(dialog->value(), 3);

    QPushButton* cancel = buttonWithText(dialog, QStringLiteral("Abbrechen"));
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    EXPECT_FALSE(progressStep(4));  // told at once, served or not
    EXPECT_FALSE(progressStep(10));
    EXPECT_EQ(dialog->value(), 10);  // the last step is always shown
    endProgress();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(progressStep(5));  // no box: nothing to cancel
}

}  // namespace
}  // namespace kelvaro::platform::qt
