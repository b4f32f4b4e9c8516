#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QImageReader>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include "platform/qt/icons.h"
#include "platform/qt/main_window.h"
#include "tests/qt/main_window_fixture.h"

namespace kelvaro::platform::qt {
namespace {

// ---- F10 and the menus -------------------------------------------------------------------------

// QApplication learns of an activation a little after the window does.
bool becomesActive(QWidget* window) {
    window->activateWindow();
    // Waits at most 200 times 5 milliseconds, about a second, and lets events run meanwhile. The
    // final comparison decides, so a timeout gives false.
    for (int i = 0; i < 200 && QApplication::activeWindow() != window; ++i)
        QTest::qWait(5);
    return QApplication::activeWindow() == window;
}

// Reads the menu that is open at the moment of the call, so a test has to ask again after each
// key: an arrow key may have closed one menu and opened another. The helpers give "(none)" for a
// missing menu or mark, which turns an unexpected state into a readable failed comparison instead
// of a crash.
class MenuKeyboardTest : public MainWindowTest {
protected:
    static QMenu* openMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

    // A QMenu's title is the text of its menuAction, the entry it has in the menu bar.
    static QString title(const QMenu* menu) {
        return menu != nullptr ? menu->menuAction()->text() : QStringLiteral("(none)");
    }

    static QString marked(const QMenu* menu) {
        return menu != nullptr && menu->activeAction() != nullptr ? menu->activeAction()->text()
                                                                  : QStringLiteral("(none)");
    }

    QLineEdit* onionField() {
        return qobject_cast<QComboBox*>(gadgetWidget(kOnionCombo))->lineEdit();
    }
};

TEST_F(MenuKeyboardTest, F10OpensTheFirstMenuAndTheArrowKeysWalkTheMenus) {
    QLineEdit* field = onionField();
    // F10 starts from a text field with the focus, the place where a widget could most easily keep
    // the key for itself.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_F10);
    QMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(title(menu), QStringLiteral("Datei"));
    EXPECT_EQ(marked(menu), QStringLiteral("Neu\tStrg+N"));

    // Each key goes to whatever menu is open, as a keyboard delivers it.
    struct Step {
        Qt::Key key;
        const char* menu;
        const char* item;
    } steps[] = {
        {Qt::Key_Down, "Datei", "Projekt laden\tStrg+O"},
        {Qt::Key_Down, "Datei", "Projekt speichern\tStrg+S"},
        {Qt::Key_Down, "Datei", "Neues Bild erstellen\tUmschalt+N"},  // over the separator
        {Qt::Key_Up, "Datei", "Projekt speichern\tStrg+S"},
        {Qt::Key_Right, "?", "Info"},
        {Qt::Key_Left, "Datei", "Neu\tStrg+N"},
        {Qt::Key_Left, "?", "Info"},  // round the bar
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.item);
        // openMenu is asked anew for each step, since Right and Left replace the open menu. Coming
        // back to "Datei" marks its first entry again, not the one marked before.
        QTest::keyClick(openMenu(), step.key);
        EXPECT_EQ(title(openMenu()), QString::fromUtf8(step.menu));
        EXPECT_EQ(marked(openMenu()), QString::fromUtf8(step.item));
    }
    // Walking through the menus must not trigger any command; one follows when Return is pressed
    // below.
    EXPECT_TRUE(drainEvents().empty());

    // The last step left "?" open with "Info" marked, so Return has to send that command, once,
    // and close the menu.
    QTest::keyClick(openMenu(), Qt::Key_Return);
    EXPECT_EQ(openMenu(), nullptr);
    const std::vector<Event> events = drainEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, EventType::Command);
    EXPECT_EQ(events[0].command, kCmdInfo);
    // The text box the key left keeps its text.
    EXPECT_EQ(field->text(), QStringLiteral("5"));
}

TEST_F(MenuKeyboardTest, F10AgainOrEscapeClosesTheMenusWithoutACommand) {
    // Closing is tried from the second menu, after a step to the right, so it is not tied to the
    // menu F10 opened. Each round activates the main window first, because F10 opens the menus
    // only there.
    for (Qt::Key close : {Qt::Key_F10, Qt::Key_Escape}) {
        SCOPED_TRACE(close);
        // The offscreen platform lets a closed popup keep the activation a desktop hands back.
        ASSERT_TRUE(becomesActive(mainWindowWidget()));
        QTest::keyClick(mainWindowWidget(), Qt::Key_F10);
        ASSERT_NE(openMenu(), nullptr);
        QTest::keyClick(openMenu(), Qt::Key_Right);
        QTest::keyClick(openMenu(), close);
        if (openMenu() != nullptr)  // Escape steps back to the bar first, as in any Qt program
            QTest::keyClick(openMenu(), close);
        EXPECT_EQ(openMenu(), nullptr);
        EXPECT_TRUE(drainEvents().empty());
    }
}

TEST_F(MenuKeyboardTest, OnlyAPlainF10InTheActiveMainWindowOpensAMenu) {
    // With the preview active, F10 belongs to that window and must not open the main window's
    // menu. The main window is then made active again, so that in the loop below the modifier is
    // the one reason for the key to fail.
    ASSERT_TRUE(openPreviewWindow(previewWindowSpec()));
    QWidget* preview = previewWindowWidget();
    ASSERT_TRUE(becomesActive(preview));
    QTest::keyClick(preview, Qt::Key_F10);
    EXPECT_EQ(openMenu(), nullptr) << title(openMenu()).toStdString();
    closeWindow(kPreviewWindow);
    drainEvents();
    ASSERT_TRUE(becomesActive(mainWindowWidget()));

    for (Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::ShiftModifier), Qt::KeyboardModifiers(Qt::ControlModifier),
          Qt::KeyboardModifiers(Qt::AltModifier)}) {
        QTest::keyClick(onionField(), Qt::Key_F10, modifiers);
        EXPECT_EQ(openMenu(), nullptr) << modifiers;
    }
}

TEST_F(MenuKeyboardTest, MenuTitlesStayWithoutMnemonics) {
    QStringList titles;
    for (QAction* action : mainMenuBar()->actions())
        titles << action->text();
    // The text of an action keeps the ampersand that marks a mnemonic, so a title such as "&Datei"
    // would fail here.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Datei"), QStringLiteral("?")}));
}

// ---- Dropping files --------------------------------------------------------------------------

class DropTest : public MainWindowTest {
protected:
    // Writes the bytes unchanged, so a test decides on line ends and encoding itself. The file is
    // closed when out goes out of scope, which means its content is complete before the path is
    // used in a drag.
    QString file(const QString& name, const QByteArray& content) {
        const QString path = dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        return path;
    }

    // A drag entering the main window at a point of its client area and, when it was taken,
    // dropped there, the way the system delivers it: to the window, which finds the widget.
    // Returns whether the drop was taken.
    bool dragAndDrop(const QMimeData& data, QPoint clientPoint,
                     Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction) {
        QWidget* main = mainWindowWidget();
        QWindow* window = main->windowHandle();
        // The points are given relative to the client area, but events sent to the window count
        // from the main window's own corner, so they have to be mapped first.
        const QPoint at = mainWindow()->client()->mapTo(main, clientPoint);
        QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &enter);
        // A refused drag ends with a leave event and no drop, as it would with a real drag source.
        if (!enter.isAccepted()) {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(window, &leave);
            return false;
        }
        // The drag moves a little before the drop, so the handling of moves is covered as well;
        // the drop happens at the moved point.
        QDragMoveEvent move(at + QPoint(3, 2), actions, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &move);
        EXPECT_TRUE(move.isAccepted());
        // The source usually offers both copy and move. The window has to settle on copy, since a
        // source that is told "move" may remove its file.
        QDropEvent drop(QPointF(at + QPoint(3, 2)), actions, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &drop);
        EXPECT_EQ(drop.dropAction(), Qt::CopyAction) << "a move would delete the user's file";
        return drop.isAccepted();
    }

    static std::unique_ptr<QMimeData> urls(const QList<QUrl>& list) {
        auto data = std::make_unique<QMimeData>();
        data->setUrls(list);
        return data;
    }

    // Google Test builds a new fixture for each test, so each has its own folder, which is removed
    // together with the fixture.
    QTemporaryDir dir;
};

// Which files a drop opens is the contract's; here, what else Qt may hand over: a pipe by name
// (never opened), a web address, a path as text, a drag that allows only a move.
TEST_F(DropTest, WhatIsNoLocalFileToCopyIsRefused) {
    const QString project = file(QStringLiteral("walk.kvr"), "[Image0]\r\n");
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    auto plainText = std::make_unique<QMimeData>();
    plainText->setText(project);
    struct Case {
        const char* name;
        std::unique_ptr<QMimeData> data;
        Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    };
    Case cases[] = {
        {"a file on the web", urls({QUrl(QStringLiteral("https://example.org/walk.kvr"))})},
        {"a pipe, which is never opened", urls({QUrl::fromLocalFile(fifo)})},
        {"a path as text", std::move(plainText)},
        {"a project only to be moved", urls({QUrl::fromLocalFile(project)}), Qt::MoveAction},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(dragAndDrop(*c.data, {200, 240}, c.actions));
        EXPECT_TRUE(drainEvents().empty());
    }
    EXPECT_TRUE(QFile::exists(project));
}

// ---- Icons at the screen's scale ---------------------------------------------------------------

// The image an icon file holds for `side` pixels, as the file has it.
QImage iconImageOfSide(const QString& path, int side) {
    // The format is given explicitly, so the reader does not have to guess it. An icon file holds
    // several images, which are visited one by one.
    QImageReader reader(path, "ico");
    for (int i = 0; i < reader.imageCount(); ++i) {
        if (!reader.jumpToImage(i))
            break;
        const QImage image = reader.read();
        if (image.width() == side)
            return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    // A null image tells the caller that the file has no image of this width or could not be read.
    return {};
}

// Whether `shown` is `icon` drawn 1:1 over `background` at some place. Qt's drawing through a
// scaled painter may round a channel the other way, so one step either way is allowed; an
// enlarged or shrunk image is off by far more.
bool drawnOneToOne(const QImage& background, const QImage& icon, const QImage& shown) {
    // Allows a difference of one in each channel, alpha included.
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 1 && std::abs(qGreen(a) - qGreen(b)) <= 1 &&
               std::abs(qBlue(a) - qBlue(b)) <= 1 && std::abs(qAlpha(a) - qAlpha(b)) <= 1;
    };
    // Tries each place where the icon fits completely, so the caller need not know where the
    // button puts it. An icon larger than the grab leaves the loops without a turn and gives
    // false.
    for (int top = 0; top + icon.height() <= shown.height(); ++top) {
        for (int left = 0; left + icon.width() <= shown.width(); ++left) {
            QImage expected = background;
            expected.setDevicePixelRatio(1.0);  // drawn in the grab's own pixels
            {
                // The painter lives in a scope of its own, so it has finished with the image
                // before the pixels are read.
                QPainter painter(&expected);
                painter.drawImage(left, top, icon);
            }
            bool same = true;
            // Both loops stop at the first pixel that differs, which keeps trying so many places
            // affordable.
            for (int y = 0; same && y < shown.height(); ++y) {
                for (int x = 0; same && x < shown.width(); ++x)
                    same = near(expected.pixel(x, y), shown.pixel(x, y));
            }
            if (same)
                return true;
        }
    }
    return false;
}

// The scale the run was started at: QT_SCALE_FACTOR, 1 without it.
qreal requestedScale() {
    const QByteArray factor = qgetenv("QT_SCALE_FACTOR");
    return factor.isEmpty() ? 1.0 : factor.toDouble();
}

TEST_F(MainWindowTest, ToolbarDrawsTheIconsOwnImageForItsPixels) {
    QToolBar* bar = mainToolBar();
    ASSERT_NE(bar, nullptr);
    const qreal scale = bar->devicePixelRatioF();
    ASSERT_EQ(scale, requestedScale());
    // The side in real pixels of the screen: an icon size of 32 at a scale of 1.5 asks for the
    // image of 48 pixels.
    const int side = static_cast<int>(std::lround(kToolbarIconSize * scale));

    std::vector<std::string> icons;
    for (const ToolbarButtonSpec& spec : toolbarSpecs()) {
        if (!spec.separator)
            icons.push_back(spec.icon);
    }
    // Counts buttons, not actions: separators are skipped both here and in the list of icons, so
    // the same index means the same button in both.
    std::size_t index = 0;
    for (QAction* action : bar->actions()) {
        if (action->isSeparator())
            continue;
        ASSERT_LT(index, icons.size());
        SCOPED_TRACE(action->toolTip().toStdString());
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
        ASSERT_NE(button, nullptr);
        const QImage own = iconImageOfSide(toolbarIconPath(icons[index]), side);
        ASSERT_FALSE(own.isNull());

        const QIcon icon = action->icon();
        // A transparent icon of the same size is put in for a moment, so the button keeps its
        // layout and the grab shows the bare background. The real icon is then put back and the
        // button grabbed again.
        QPixmap blank(kToolbarIconSize, kToolbarIconSize);
        blank.fill(Qt::transparent);
        action->setIcon(QIcon(blank));
        const QImage background =
            button->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        action->setIcon(icon);
        const QImage shown =
            button->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The comparison walks both images with the same coordinates, so their sizes have to
        // agree.
        ASSERT_EQ(shown.size(), background.size());

        EXPECT_TRUE(drawnOneToOne(background, own, shown));
        // The old way, a 32-pixel image enlarged, must not pass for it.
        if (side != kToolbarIconSize) {
            const QImage enlarged =
                iconImageOfSide(toolbarIconPath(icons[index]), kToolbarIconSize)
                    .scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            EXPECT_FALSE(drawnOneToOne(background, enlarged, shown));
        }
        ++index;
    }
    // Too many buttons stop the loop at its first assertion; this line catches too few.
    EXPECT_EQ(index, icons.size());
}

TEST_F(MainWindowTest, WindowIconCarriesEveryImageOfTheIcon) {
    const QIcon icon = mainWindowWidget()->windowIcon();
    QList<int> sides;
    for (QSize size : icon.availableSizes())
        sides << size.width();
    // Sorted so that the comparison does not depend on the order in which Qt lists the sizes.
    std::sort(sides.begin(), sides.end());
    EXPECT_EQ(sides, (QList<int>{16, 24, 32, 48, 64, 72, 96, 128}));
    for (int side : {16, 32, 48, 64}) {
        SCOPED_TRACE(side);
        // A device pixel ratio of 1.0 makes the pixmap exactly this many pixels wide whatever the
        // scale of the run, so it can be compared with the file's image without any tolerance.
        EXPECT_EQ(icon.pixmap(QSize(side, side), 1.0)
                      .toImage()
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  iconImageOfSide(applicationIconPath(), side));
    }
}

// Canvases are enlarged by whole pixels: every canvas pixel becomes a block of one colour.
TEST_F(MainWindowTest, CanvasPixelsAreEnlargedWhole) {
    QWidget* canvas = gadgetWidget(kEditorCanvas);
    const qreal scale = canvas->devicePixelRatioF();
    ASSERT_EQ(scale, requestedScale());
    Image image(400, 400);
    for (int y = 0; y < 400; ++y) {
        // The three channels follow different formulas, and red changes by 7 from one column to
        // the next, so blended or shifted pixels show up.
        for (int x = 0; x < 400; ++x)
            image.setPixel(x, y, rgb((x * 7 + y) % 256, (x ^ y) % 256, (y * 3) % 256));
    }
    presentCanvas(kEditorCanvas, image);
    QCoreApplication::processEvents();
    const QImage shown = canvas->grab().toImage();
    // At a scale of 2 a block is 2 pixels wide. A scale of 1.5 also rounds to 2, and the next line
    // stops the test then, because such a scale has no whole blocks.
    const int block = static_cast<int>(std::lround(scale));
    ASSERT_EQ(block * 1.0, scale) << "whole scales only";
    ASSERT_EQ(shown.size(), QSize(400 * block, 400 * block));
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            // Integer division leads back from the grab to the canvas: at a scale of 2 the pixel
            // (5, 3) belongs to canvas pixel (2, 1), whose colour is 15, 3, 3.
            const int cx = x / block;
            const int cy = y / block;
            ASSERT_EQ(shown.pixelColor(x, y),
                      QColor((cx * 7 + cy) % 256, (cx ^ cy) % 256, (cy * 3) % 256))
                << x << ", " << y;
        }
    }
}

}  // namespace
}  // namespace kelvaro::platform::qt
