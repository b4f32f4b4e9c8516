/*
 * Turns the contract tests' user actions into Qt input on the widgets that the Qt platform built,
 * and reads back what those widgets show. Most calls look up a widget by its id, send it an event
 * at once and leave the outcome to the platform's own handlers. Modal boxes block their caller, so
 * their answers are armed beforehand and run from timers inside the box's event loop. Each timed
 * action remembers the test generation it was armed in, and endTest makes the leftover ones void.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>

#include "app/ui_layout.h"
#include "platform/ids.h"
#include "platform/qt/qt_internal.h"
#include "tests/contract/driver.h"

// The user's part on the Qt desktop: QTest's input on the real widgets, on the offscreen
// platform.
namespace kelvaro::contract {

namespace {

// Bumped at the end of each test, so that a box action a test armed and never used cannot act
// on a later test's box.
int testGeneration = 0;

// A box still up this long after the user's key has ignored it; it is rejected so that the test
// fails on its result instead of hanging.
constexpr int kBoxPatienceMs = 3000;

Qt::MouseButton qtButton(Button button) {
    return button == Button::Left ? Qt::LeftButton : Qt::RightButton;
}

Qt::Key qtKey(BoxKey key) {
    switch (key) {
        case BoxKey::Enter:
            return Qt::Key_Return;
        case BoxKey::Escape:
            return Qt::Key_Escape;
        case BoxKey::YesLetter:
            return Qt::Key_J;
        case BoxKey::NoLetter:
            return Qt::Key_N;
    }
    return Qt::Key_Escape;
}

QWidget* canvasWidget(int canvas) {
    QWidget* widget = platform::qt::gadgetWidget(canvas);
    EXPECT_NE(widget, nullptr) << "canvas " << canvas;
    return widget;
}

// A combo box is tried first because its text sits in an inner line edit, and that edit is what
// must receive focus and keys.
QLineEdit* fieldEdit(int gadget) {
    QWidget* widget = platform::qt::gadgetWidget(gadget);
    if (auto* combo = qobject_cast<QComboBox*>(widget); combo != nullptr) {
        return combo->lineEdit();
    }
    auto* edit = qobject_cast<QLineEdit*>(widget);
    EXPECT_NE(edit, nullptr) << "field " << gadget;
    return edit;
}

// The keyboard reaches a box where the user's keys land: on its focused control, once the box
// is the active window.
void pressOnBox(QWidget* box, Qt::Key key) {
    EXPECT_TRUE(QTest::qWaitForWindowActive(box));
    QWidget* focused = box->focusWidget();
    QTest::keyClick(focused != nullptr ? focused : box, key);
}

// Answers a box by its kind: a file dialog gets its name set, another box with a line edit gets
// the text typed, and the rest get just the key. The file dialog has to be tested first, since it
// contains a line edit too and would otherwise be typed into.
void actOnBox(QWidget* box, const BoxInput& input) {
    QPointer<QWidget> guarded(box);
    // The box is the timer's context object, so destroying the box also cancels the timer.
    QTimer::singleShot(kBoxPatienceMs, box, [guarded] {
        if (auto* dialog = qobject_cast<QDialog*>(guarded.data()); dialog != nullptr) {
            ADD_FAILURE() << "the box ignored the user's key";
            dialog->reject();
        }
    });
    const Qt::Key key = qtKey(input.key);
    if (auto* dialog = qobject_cast<QFileDialog*>(box); dialog != nullptr) {
        // Set whole rather than typed: the name field's completer would take a typed path's
        // Return for itself.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name != nullptr && !input.typed.empty()) {
            name->setText(QFile::decodeName(input.typed.c_str()));
        }
        // Return goes to the name field, where a user would press it after entering a name; any
        // other key, or a dialog without that field, gets it on the dialog itself.
        QTest::keyClick(
            key == Qt::Key_Return && name != nullptr ? static_cast<QWidget*>(name) : box, key);
        return;
    }
    // Message boxes skip the search for a field and take the key on their focused control.
    if (qobject_cast<QMessageBox*>(box) == nullptr) {
        if (auto* field = box->findChild<QLineEdit*>(); field != nullptr) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(box));
            QTest::keyClicks(field, QString::fromUtf8(input.typed));
            QTest::keyClick(field, key);
            return;
        }
    }
    pressOnBox(box, key);
}

// Boxes block the calling code, so the user's part runs from the event loop the box runs.
void whenBoxShows(const BoxInput& input, int generation) {
    // With no modal box up yet, the function arms itself again for the next pass of the event
    // loop, and so polls until one appears. The input is captured by copy because the caller's
    // reference may be gone by then.
    QTimer::singleShot(0, [input, generation] {
        // Checked on every pass, so the polling also stops once the test that armed it has ended.
        if (generation != testGeneration) {
            return;
        }
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr) {
            whenBoxShows(input, generation);
            return;
        }
        actOnBox(box, input);
    });
}

}  // namespace

void prepareProcess() {
    // A platform already named in the environment is kept. Qt reads the variable when the
    // application object is created, so this has to run before the platform is initialised.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    }
    // Nothing a dialog might keep may reach the user's own folders.
    static QTemporaryDir user;
    // The variables change only if both folders could be made. The temporary directory is static
    // because its destructor deletes it, and it has to last for the whole run.
    if (user.isValid() && QDir(user.path()).mkpath(QStringLiteral("home")) &&
        QDir(user.path()).mkpath(QStringLiteral("config"))) {
        qputenv("HOME", QFile::encodeName(user.filePath(QStringLiteral("home"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(user.filePath(QStringLiteral("config"))));
    }
}

void beginTest() {}

// The preview window takes precedence when it is open. Keyboard input depends on an active window,
// so this waits for the activation rather than only asking for it.
void windowsShown() {
    QWidget* window = platform::qt::previewWindowWidget();
    if (window == nullptr) {
        window = platform::qt::mainWindowWidget();
    }
    if (window != nullptr) {
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    }
}

// An answer armed in the first test holds generation 0; after this it finds 1 and returns without
// acting or arming itself again.
void endTest() {
    testGeneration += 1;
}

// Qt delivers the second press of a quick pair as a double-click event instead of a press, so any
// press but the first is sent that way.
void pressButton(int canvas, Button button, Point at, Press press) {
    const QPoint point(at.x, at.y);
    if (press == Press::First) {
        QTest::mousePress(canvasWidget(canvas), qtButton(button), {}, point);
    } else {
        QTest::mouseDClick(canvasWidget(canvas), qtButton(button), {}, point);
    }
}

void releaseButton(int canvas, Button button, Point at) {
    QTest::mouseRelease(canvasWidget(canvas), qtButton(button), {}, QPoint(at.x, at.y));
}

namespace {

// The wheel reaches the widget under the pointer.
void wheelOver(QWidget* widget, Point at, int angleDelta) {
    const QPointF position(at.x, at.y);
    QWheelEvent wheel(position, widget->mapToGlobal(position), QPoint(), QPoint(0, angleDelta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent returns after the widget has handled the wheel, so an event on the stack is
    // enough.
    QCoreApplication::sendEvent(widget, &wheel);
}

}  // namespace

void turnWheel(int canvas, Point at, int angleDelta) {
    wheelOver(canvasWidget(canvas), at, angleDelta);
}

// ASSERT_NE leaves only this helper: the failure is recorded and the calling test goes on.
void turnWheelOverScrollBar(int handle, Point at, int angleDelta) {
    QWidget* bar = platform::qt::scrollBarWidget(handle);
    ASSERT_NE(bar, nullptr);
    wheelOver(bar, at, angleDelta);
}

// Selecting everything and pressing Backspace edits the field as a user does, so it emits the
// signals of an edit, which setText would not do in full.
void clearField(int gadget) {
    QLineEdit* edit = fieldEdit(gadget);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
}

void typeIntoField(int gadget, std::string_view text) {
    QLineEdit* edit = fieldEdit(gadget);
    edit->setFocus();
    // Drops any selection and moves to the end, so the text is appended: "7" typed into "5" gives
    // "57" instead of replacing it.
    edit->end(false);
    // The length is passed along because a string_view need not end in a null character.
    QTest::keyClicks(edit, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void pageScrollBarDown(int handle) {
    QWidget* bar = platform::qt::scrollBarWidget(handle);
    ASSERT_NE(bar, nullptr);
    QTest::keyClick(bar, Qt::Key_PageDown);
}

void stepScrollBarDown(int handle) {
    QWidget* bar = platform::qt::scrollBarWidget(handle);
    ASSERT_NE(bar, nullptr);
    QTest::keyClick(bar, Qt::Key_Down);
}

void scrollBarToEnd(int handle) {
    QWidget* bar = platform::qt::scrollBarWidget(handle);
    ASSERT_NE(bar, nullptr);
    QTest::keyClick(bar, Qt::Key_End);
}

void stepSliderRight(int gadget) {
    QWidget* slider = platform::qt::gadgetWidget(gadget);
    ASSERT_NE(slider, nullptr);
    QTest::keyClick(slider, Qt::Key_Right);
}

void clickToggle(int gadget) {
    QWidget* button = platform::qt::gadgetWidget(gadget);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Any id other than the main window's means the preview window. close() runs the widget's close
// handler before it returns, and that handler decides whether the window stays.
void requestClose(int window) {
    QWidget* widget = window == kMainWindow ? platform::qt::mainWindowWidget()
                                            : platform::qt::previewWindowWidget();
    ASSERT_NE(widget, nullptr);
    widget->close();
}

// The button the user sees, found by its tooltip, clicked on its middle.
void clickToolbarButton(int command) {
    // The command is translated to its tooltip through the spec, then the tooltip to an action and
    // the action to its widget. Tooltips therefore have to differ between buttons, or the first
    // match in toolbar order is clicked.
    QString tooltip;
    for (const ToolbarButtonSpec& button : toolbarSpecs()) {
        if (!button.separator && button.command == command) {
            tooltip = QString::fromUtf8(button.tooltip);
        }
    }
    QToolBar* bar = platform::qt::mainToolBar();
    ASSERT_NE(bar, nullptr);
    for (QAction* action : bar->actions()) {
        if (!action->isSeparator() && action->toolTip() == tooltip) {
            QWidget* button = bar->widgetForAction(action);
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    ADD_FAILURE() << "no toolbar button for command " << command;
}

// The menu item the user sees, found by its text as the menus show it.
void chooseMenuItem(int command) {
    // The action's text must equal the spec's text exactly, and the first match in menu order
    // wins.
    QString text;
    for (const MenuSpec& menu : menuSpecs()) {
        for (const MenuItemSpec& item : menu.items) {
            if (item.kind == MenuItemSpec::Kind::Item && item.command == command) {
                text = QString::fromUtf8(item.text);
            }
        }
    }
    ASSERT_NE(platform::qt::mainMenuBar(), nullptr);
    for (QAction* title : platform::qt::mainMenuBar()->actions()) {
        if (title->menu() == nullptr) {
            continue;
        }
        for (QAction* item : title->menu()->actions()) {
            if (!item->isSeparator() && item->text() == text) {
                // Triggers the action directly, so no menu has to be popped up and closed again.
                item->trigger();
                return;
            }
        }
    }
    ADD_FAILURE() << "no menu item for command " << command;
}

void pressKeyInField(int gadget, int key, Modifiers modifiers) {
    QLineEdit* edit = fieldEdit(gadget);
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    // With the cursor in front, Delete removes the first character and a typed letter goes before
    // the text: "5" becomes "n5".
    edit->setCursorPosition(0);
    // Lets pending focus work finish before the key is sent.
    QCoreApplication::processEvents();
    Qt::KeyboardModifiers held;
    // Each modifier is tested as its own bit, so Ctrl and Shift combined set both.
    if ((static_cast<unsigned>(modifiers) & static_cast<unsigned>(Modifiers::Shift)) != 0) {
        held |= Qt::ShiftModifier;
    }
    if ((static_cast<unsigned>(modifiers) & static_cast<unsigned>(Modifiers::Ctrl)) != 0) {
        held |= Qt::ControlModifier;
    }
    // Qt's codes for letter keys equal their upper-case ASCII values, so 'N' can be cast as it is;
    // Delete has a code of its own and needs mapping.
    const Qt::Key qtKeyCode =
        key == static_cast<int>(Key::Delete) ? Qt::Key_Delete : static_cast<Qt::Key>(key);
    QTest::keyClick(edit, qtKeyCode, held);
}

void movePointer(int canvas, Point at) {
    // The point may lie outside the canvas, even at negative offsets, because it is mapped to
    // screen coordinates before the cursor is placed.
    QCursor::setPos(canvasWidget(canvas)->mapToGlobal(QPoint(at.x, at.y)));
    QCoreApplication::processEvents();
}

// As the system delivers a drag: to the window, which finds the widget under it, entering,
// moving and dropping with either a copy or a move allowed.
bool dropFiles(const std::vector<std::string>& paths, Point at) {
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& path : paths) {
        urls.push_back(QUrl::fromLocalFile(QString::fromUtf8(path)));
    }
    data.setUrls(urls);
    QWidget* main = platform::qt::mainWindowWidget();
    // ASSERT macros need a void function, so a missing window is recorded by hand here and
    // reported as a refused drop.
    if (main == nullptr) {
        ADD_FAILURE() << "no main window";
        return false;
    }
    QWindow* window = main->windowHandle();
    // The window's own coordinates include what lies above the client area. If that area began 20
    // rows down, the client point (10, 10) would be sent as (10, 30).
    const QPoint point = platform::qt::clientArea(kMainWindow)->mapTo(main, QPoint(at.x, at.y));
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(point, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    // A drag refused on entering gets no move or drop, only the leave that ends it.
    if (!enter.isAccepted()) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(window, &leave);
        return false;
    }
    QDragMoveEvent move(point, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    QDropEvent drop(QPointF(point), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    // Both actions were offered, and the drop must settle on copy: a move would tell the source
    // that it may remove the user's file.
    return move.isAccepted() && drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

ChosenFiles chosenFiles() {
    return ChosenFiles::AtTheUsersPath;
}

// Has to be called before the code that opens the box, since that code does not return until the
// box is closed.
void answerNextBox(const BoxInput& input) {
    whenBoxShows(input, testGeneration);
}

// The generation is taken when the action is armed and compared when the timer fires, so an action
// still waiting at the end of its test never runs.
void actAfter(int delayMs, std::function<void()> action) {
    const int generation = testGeneration;
    QTimer::singleShot(delayMs, Qt::PreciseTimer, [generation, action = std::move(action)] {
        if (generation == testGeneration) {
            action();
        }
    });
}

Image shownPixels(int canvas) {
    // A presentation is painted by the GUI thread when it next runs.
    QCoreApplication::processEvents();
    // The size comes from the grabbed picture and not from the spec, so a canvas of the wrong size
    // shows up in the comparison.
    const QImage shown = canvasWidget(canvas)->grab().toImage();
    Image pixels(shown.width(), shown.height());
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            // pixelColor hands out red, green and blue whatever the picture's memory format is, so
            // no channel order has to be assumed.
            const QColor colour = shown.pixelColor(x, y);
            pixels.setPixel(x, y,
                            rgb(static_cast<std::uint8_t>(colour.red()),
                                static_cast<std::uint8_t>(colour.green()),
                                static_cast<std::uint8_t>(colour.blue())));
        }
    }
    return pixels;
}

}  // namespace kelvaro::contract
