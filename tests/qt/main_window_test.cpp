/*
 * Checks the Qt side of the main window: the sizes, flags, menus, toolbar, status bar and gadgets
 * it is built with, then how it behaves when it is typed into, closed or waited on. The tests
 * fetch live widgets through accessors such as mainWindowWidget, gadgetWidget and statusField and
 * compare their Qt properties with fixed values or with the computed layout. The behavioural tests
 * send keys, trigger a toolbar action or ask the window to close, then look at the widgets' state
 * and at what drainEvents or waitEvent returns.
 */
#include <string>
#include <vector>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "tests/qt/main_window_fixture.h"

namespace kelvaro::platform::qt {
namespace {

TEST_F(MainWindowTest, WindowIsFixedSizeWithCloseBoxOnlyAndTitle) {
    QWidget* window = mainWindowWidget();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Kelvaro 2.3"));
    // Equal minimum and maximum sizes are what stop the user from resizing the window; the size
    // check alone would also pass for a resizable window that merely starts at 516 x 485.
    EXPECT_EQ(window->size(), QSize(516, 485));
    EXPECT_EQ(window->minimumSize(), QSize(516, 485));
    EXPECT_EQ(window->maximumSize(), QSize(516, 485));
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(isWindowOpen(kMainWindow));
}

TEST_F(MainWindowTest, MenuBarTakesItsHeightOutOfTheRequestedArea) {
    const QRect menu = mainMenuBar()->geometry();
    EXPECT_EQ(menu.topLeft(), QPoint(0, 0));
    EXPECT_EQ(menu.width(), 516);
    const QRect client = clientArea(kMainWindow)->geometry();
    // The client area starts where the menu bar ends and gives up that much height: with a menu 22
    // pixels high it would be QRect(0, 22, 516, 463). The menu's height depends on font and style,
    // so it is read, not fixed.
    EXPECT_EQ(client, QRect(0, menu.height(), 516, 485 - menu.height()));
}

TEST_F(MainWindowTest, FurnitureFitsAroundTheCanvases) {
    const QRect toolBar = mainToolBar()->geometry();
    EXPECT_EQ(toolBar.topLeft(), QPoint(0, 0));
    EXPECT_EQ(toolBar.width(), 516);
    EXPECT_LE(toolBar.height(), 40);

    // Both types hold a corner and a size here, so the fields pass straight across; QRect's
    // two-point constructor would need a different conversion.
    const auto qRect = [](Rect r) { return QRect(r.x, r.y, r.width, r.height); };
    const MainWindowGadgets gadgets = mainWindowGadgets();
    EXPECT_EQ(gadgetWidget(kEditorCanvas)->geometry(), qRect(gadgets.editorCanvas));
    EXPECT_EQ(gadgetWidget(kStripCanvas)->geometry(), qRect(gadgets.stripCanvas));
    EXPECT_EQ(scrollBarWidget(stripScrollBar)->geometry(), qRect(gadgets.stripScrollBar));

    const QRect status = mainStatusBar()->geometry();
    EXPECT_GE(status.height(), 18);
    EXPECT_GE(status.top(), 440);
    // QRect::bottom() is top + height - 1, hence the - 1: in an area 463 pixels high, a bar 20
    // pixels high spans rows 443 to 462.
    EXPECT_EQ(status.bottom(), clientArea(kMainWindow)->height() - 1);
    EXPECT_FALSE(mainStatusBar()->isSizeGripEnabled());
}

TEST_F(MainWindowTest, OnlyTheStripCanvasTakesTheFocus) {
    // NoFocus means a click on the editor canvas leaves the keyboard where it was, while
    // StrongFocus lets the strip canvas take it by click or by Tab.
    EXPECT_EQ(gadgetWidget(kEditorCanvas)->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(gadgetWidget(kStripCanvas)->focusPolicy(), Qt::StrongFocus);
}

TEST_F(MainWindowTest, MenusHoldTheirItemsInOrder) {
    struct Menu {
        QString title;
        std::vector<QString> items;  // "" for a separator
    };
    const std::vector<Menu> expected = {
        {"Datei",
         {"Neu\tStrg+N", "Projekt laden\tStrg+O", "Projekt speichern\tStrg+S", "",
          "Neues Bild erstellen\tUmschalt+N", "Bilderserie erstellen\tUmschalt+B",
          "Bild entfernen\tUmschalt+E", "", "Vorschau\tStrg+V", "", "Bilder exportieren\tStrg+E",
          "", "Beenden"}},
        {"?", {"Info"}},
    };
    const QList<QAction*> menus = mainMenuBar()->actions();
    // The counts are asserted, not just expected, because the loops below index the Qt lists by
    // the positions of the expected ones.
    ASSERT_EQ(menus.size(), static_cast<qsizetype>(expected.size()));
    for (std::size_t m = 0; m < expected.size(); ++m) {
        QMenu* menu = menus[static_cast<qsizetype>(m)]->menu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->title(), expected[m].title);
        const QList<QAction*> items = menu->actions();
        ASSERT_EQ(items.size(), static_cast<qsizetype>(expected[m].items.size()));
        for (std::size_t i = 0; i < expected[m].items.size(); ++i) {
            QAction* item = items[static_cast<qsizetype>(i)];
            const QString& text = expected[m].items[i];
            EXPECT_EQ(item->isSeparator(), text.isEmpty()) << text.toStdString();
            if (!text.isEmpty()) {
                EXPECT_EQ(item->text(), text);
                // The key named after the tab is only text for the menu's shortcut column. A real
                // QAction shortcut would make Qt act on the key press itself, beside the program's
                // own shortcut handling.
                EXPECT_TRUE(item->shortcut().isEmpty()) << text.toStdString();
            }
        }
    }
}

// Which command each button delivers is the contract's; the buttons find it by these tips.
TEST_F(MainWindowTest, ToolbarButtonsHaveTooltipsIconsAndOrder) {
    const std::vector<QString> expected = {
        "Neu",
        "Projekt laden",
        "Projekt speichern",
        "",
        "Neues Bild erstellen",
        "Bilderserie erstellen",
        "Bild entfernen",
        "",
        "Vorschau",
        "",
        "Bilder exportieren",
    };
    QToolBar* bar = mainToolBar();
    EXPECT_EQ(bar->iconSize(), QSize(32, 32));
    EXPECT_FALSE(bar->isMovable());
    EXPECT_FALSE(bar->isFloatable());
    const QList<QAction*> actions = bar->actions();
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QAction* action = actions[static_cast<qsizetype>(i)];
        const QString& tooltip = expected[i];
        SCOPED_TRACE(tooltip.toStdString());
        // Compared as two booleans, so a button in a separator's place fails just as a separator
        // in a button's place does.
        EXPECT_EQ(action->isSeparator(), tooltip.isEmpty());
        if (tooltip.isEmpty()) {
            continue;
        }
        EXPECT_EQ(action->toolTip(), tooltip);
        EXPECT_FALSE(action->icon().isNull());
    }
}

TEST_F(MainWindowTest, StatusBarFieldsHaveFixedWidthsAndTexts) {
    QLabel* onion = statusField(0);
    QLabel* angle = statusField(1);
    ASSERT_NE(onion, nullptr);
    ASSERT_NE(angle, nullptr);
    // There are exactly two fields, and asking for an index past them yields null, not a stray
    // label.
    EXPECT_EQ(statusField(2), nullptr);
    EXPECT_EQ(onion->geometry().left(), 0);
    EXPECT_EQ(onion->width(), 170);
    // The second field begins where the first ends, 0 + 170, and covers columns 170 to 289.
    EXPECT_EQ(angle->geometry().left(), 170);
    EXPECT_EQ(angle->width(), 120);
    EXPECT_EQ(onion->text(), QStringLiteral("Anzahl alte Frames:"));
    EXPECT_TRUE(angle->text().isEmpty());

    // The degree sign is several bytes in a UTF-8 narrow string but one character in the QString
    // compared below, so this also checks that the text is decoded, not widened byte by byte.
    setStatusFieldText(1, "Winkel: -90\u00B0");
    EXPECT_EQ(angle->text(), QStringLiteral("Winkel: -90\u00B0"));
    setStatusFieldText(1, "");
    EXPECT_TRUE(angle->text().isEmpty());
}

TEST_F(MainWindowTest, OnionLabelEndsBeforeTheComboBox) {
    QLabel* onion = statusField(0);
    // The combo box lies over the right part of this 170 pixel wide label, from column 115, so a
    // longer text would run beneath it. The width is measured with the label's own font, since it
    // varies with the platform.
    const int textEnd = onion->indent() + onion->frameWidth() +
                        onion->fontMetrics().horizontalAdvance(onion->text());
    EXPECT_LE(textEnd, 115);
}

TEST_F(MainWindowTest, OnionComboStartsAtFiveWithElevenEntriesInsideTheStatusBar) {
    auto* combo = qobject_cast<QComboBox*>(gadgetWidget(kOnionCombo));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->parentWidget(), mainStatusBar());
    EXPECT_EQ(combo->geometry(), QRect(115, 2, 50, 20));
    EXPECT_TRUE(combo->isEditable());
    EXPECT_EQ(combo->lineEdit()->maxLength(), 3);
    ASSERT_EQ(combo->count(), 11);
    for (int i = 0; i <= 10; ++i) {
        EXPECT_EQ(combo->itemText(i), QString::number(i));
    }
    // Entry i reads as the number i, so index 5 and the text "5" have to agree.
    EXPECT_EQ(combo->currentIndex(), 5);
    EXPECT_EQ(gadgetText(kOnionCombo), "5");
}

TEST_F(MainWindowTest, OnionComboRefusesAFourthCharacterAndReportsOnlyItsChanges) {
    auto* combo = qobject_cast<QComboBox*>(gadgetWidget(kOnionCombo));
    QLineEdit* field = combo->lineEdit();
    field->setFocus();
    field->clear();
    QTest::keyClicks(field, QStringLiteral("1234"));
    // Return is the moment when an editable QComboBox with Qt's default insert policy adds the
    // typed text to its list, so the count checked below means something only after this key.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(gadgetText(kOnionCombo), "123");
    EXPECT_EQ(combo->count(), 11);  // typed text never becomes an entry

    combo->setCurrentIndex(10);
    EXPECT_EQ(gadgetText(kOnionCombo), "10");
    // The queue is read once, at the end, so it covers the typing, Return and the index change
    // together. Once the combo box's own change reports are taken out, no key or command event may
    // remain.
    EXPECT_TRUE(besidesChangesOf(kOnionCombo, drainEvents()).empty());
}

// That the close box only asks is the contract's; Qt has to refuse its close event, so
// that the widget stays shown, and to take the gadgets' widgets when the program closes it.
TEST_F(MainWindowTest, CloseBoxLeavesTheWidgetShownAndClosingTakesTheGadgetsWidgets) {
    QWidget* window = mainWindowWidget();
    // QWidget::close() returns false when the close event was ignored.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    drainEvents();

    closeWindow(kMainWindow);
    // The lookup has to forget the widgets as well: a pointer still handed out here would refer to
    // a destroyed one.
    EXPECT_EQ(gadgetWidget(kEditorCanvas), nullptr);
    EXPECT_EQ(gadgetWidget(kOnionCombo), nullptr);
}

// When the wait ends is the contract's; Qt's timer that wakes it must not run on behind it,
// whether its deadline or an event ended it.
TEST_F(MainWindowTest, WaitsLeaveNoTimerRunning) {
    // The argument is a point in time, not a duration, so it is worked out afresh before each
    // wait.
    for (const int ms : {1, 2, 7, 30}) {
        EXPECT_EQ(waitEvent(monotonicMillis() + ms).type, EventType::None) << ms;
        EXPECT_FALSE(gui().wakeTimer->isActive()) << ms;
    }
    // Later than the events waitEvent handles before it starts to block, so the action lands
    // inside the blocking wait.
    QTimer::singleShot(50, [] { mainToolBar()->actions().at(0)->trigger(); });
    // Without a deadline only an event can end this wait; the triggered toolbar action supplies
    // it.
    EXPECT_EQ(waitEvent(std::nullopt).type, EventType::Command);
    EXPECT_FALSE(gui().wakeTimer->isActive());
    QTimer::singleShot(50, [] { mainToolBar()->actions().at(0)->trigger(); });
    // The event arrives after about 50 ms, long before the deadline, so a timer set for the
    // remaining seconds would still be active below unless the wait stopped it.
    EXPECT_EQ(waitEvent(monotonicMillis() + 5000).type, EventType::Command);
    EXPECT_FALSE(gui().wakeTimer->isActive());
}

// Qt's widgets hand some of their pieces to deleteLater; the loop's passes must release them,
// or a long session would pile them up.
TEST_F(MainWindowTest, PassesReleaseWhatQtDeletesLater) {
    // A QPointer turns null when its object is destroyed, so the check below never touches freed
    // memory.
    QPointer<QObject> doomed = new QObject();
    doomed->deleteLater();
    // Qt's processEvents alone does not carry out deferred deletions, so a loop built on it has to
    // deliver them itself.
    EXPECT_EQ(waitEvent(monotonicMillis() + 2).type, EventType::None);
    EXPECT_TRUE(doomed.isNull());
}

}  // namespace
}  // namespace kelvaro::platform::qt
