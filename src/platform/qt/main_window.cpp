#include "platform/qt/main_window.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QUrl>

#include "platform/desktop/project_drop.h"
#include "platform/platform.h"
#include "platform/qt/icons.h"
#include "platform/qt/qt_internal.h"

namespace kelvaro::platform {

namespace qt {

namespace {

constexpr int kMaxStatusBarHeight = 24;

// Indent, frame and a gap between the onion field's label and the combo box over it.
constexpr int kLabelRoom = 7;
constexpr qreal kSmallestPointSize = 6.0;

// The onion field's label must end before the combo box that the layout places over the same
// field; desktop fonts wider than the one the layout was drawn for get smaller until it does.
QFont fontFitting(QFont font, const QString& text, int width) {
    while (QFontMetrics(font).horizontalAdvance(text) > width &&
           font.pointSizeF() > kSmallestPointSize) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
    }
    return font;
}

void pushCommand(int command) {
    pushEvent(commandEvent(command));
}

// Shortcuts act before the focused control sees the key, so that Delete in the onion field
// removes a frame and Ctrl+V never pastes. QShortcut would lose to a focused line edit, which
// claims such keys through ShortcutOverride; an application-wide filter sees them first.
class ShortcutFilter : public QObject {
public:
    struct Binding {
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        int command = -1;
    };

    explicit ShortcutFilter(std::vector<Binding> bindings) : bindings_(std::move(bindings)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool press = event->type() == QEvent::KeyPress;
        if (!press && event->type() != QEvent::ShortcutOverride) {
            return QObject::eventFilter(watched, event);
        }
        if (!shortcutsActive()) {
            return false;
        }
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers =
            keyEvent->modifiers() &
            (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        for (const Binding& binding : bindings_) {
            if (binding.key == keyEvent->key() && binding.modifiers == modifiers) {
                if (press) {
                    pushCommand(binding.command);
                } else {
                    // Claiming the override turns the key into a plain KeyPress, which the
                    // branch above then consumes: one command per press.
                    event->accept();
                }
                return true;
            }
        }
        return false;
    }

private:
    static bool shortcutsActive() {
        QWidget* main = mainWindowWidget();
        return main != nullptr && QApplication::activeWindow() == main &&
               QApplication::activeModalWidget() == nullptr &&
               QApplication::activePopupWidget() == nullptr;
    }

    std::vector<Binding> bindings_;
};

// F10 opens the first menu with its first item marked, as desktop users expect, and closes the
// menus again; the arrow keys then move through them as Qt's menus do. The menu titles carry no
// mnemonics, so this is the keyboard's way in.
class MenuKeyFilter : public QObject {
public:
    explicit MenuKeyFilter(QMenuBar* bar) : QObject(bar), bar_(bar) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return QObject::eventFilter(watched, event);
        }
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        if (keyEvent->key() != Qt::Key_F10 ||
            (keyEvent->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
            return false;
        }
        QWidget* popup = QApplication::activePopupWidget();
        if (popup != nullptr) {
            if (!isOurMenu(popup)) {
                return false;
            }
            for (QWidget* open = popup; isOurMenu(open); open = QApplication::activePopupWidget()) {
                open->close();
            }
            return true;
        }
        if (QApplication::activeWindow() != bar_->window() ||
            QApplication::activeModalWidget() != nullptr) {
            return false;
        }
        const QList<QAction*> titles = bar_->actions();
        if (titles.isEmpty()) {
            return false;
        }
        bar_->setActiveAction(titles.front());
        if (QMenu* menu = titles.front()->menu(); menu != nullptr) {
            for (QAction* item : menu->actions()) {
                if (!item->isSeparator() && item->isEnabled()) {
                    menu->setActiveAction(item);
                    break;
                }
            }
        }
        return true;
    }

private:
    bool isOurMenu(QWidget* widget) const {
        const auto* menu = qobject_cast<QMenu*>(widget);
        return menu != nullptr && menu->isVisible() && menu->menuAction() != nullptr &&
               bar_->actions().contains(menu->menuAction());
    }

    QMenuBar* bar_;
};

// A regular file's first bytes; a pipe is never opened, as it would block the window until
// someone writes into it.
std::string firstBytes(const QString& path, std::size_t count) {
    if (!QFileInfo(path).isFile()) {
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.read(static_cast<qint64>(count)).toStdString();
}

// The file manager's data stays where it is: the drop only ever copies, never moves.
bool acceptAsCopy(QDropEvent* event) {
    if (droppedProjectPath(event->mimeData()).isEmpty() ||
        (event->possibleActions() & Qt::CopyAction) == 0) {
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

QPointer<ShortcutFilter>& shortcutFilter() {
    static QPointer<ShortcutFilter> filter;
    return filter;
}

}  // namespace

MainWindow::MainWindow(const MainWindowSpec& spec)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      menuBarHeight_(spec.menuBarHeight),
      toolBarHeight_(spec.toolbarHeight),
      canvasBottom_(spec.canvasBottom) {
    const int width = spec.clientWidth;
    const int height = spec.clientHeight;
    setFixedSize(width, height);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setAcceptDrops(true);
    client_ = new QWidget(this);
    client_->setGeometry(0, 0, width, height);
}

QLabel* MainWindow::statusField(int field) const {
    if (field < 0 || field >= static_cast<int>(statusFields_.size())) {
        return nullptr;
    }
    return statusFields_[static_cast<std::size_t>(field)];
}

void MainWindow::setMenuBar(QMenuBar* menuBar) {
    delete menuBar_;
    menuBar_ = menuBar;
    const int top = menuBar_ != nullptr ? menuBarHeight_ : 0;
    if (menuBar_ != nullptr) {
        menuBar_->setGeometry(0, 0, width(), top);
    }
    client_->setGeometry(0, top, width(), height() - top);
    if (statusBar_ != nullptr) {
        setStatusBar(statusBar_, statusFields_, statusBarMinimum_);
    }
}

void MainWindow::setToolBar(QToolBar* toolBar) {
    if (toolBar_ != toolBar) {
        delete toolBar_;
    }
    toolBar_ = toolBar;
    // The bar must end where the canvases begin, and a button squeezed below its own height
    // draws its icon shrunk and blurred. What the style puts above and below the buttons gives
    // way first, so a 32-pixel icon keeps its 32 pixels (and its 64 at scale 2).
    int buttonHeight = 0;
    for (QAction* action : toolBar_->actions()) {
        if (QWidget* button = toolBar_->widgetForAction(action); button != nullptr) {
            buttonHeight = std::max(buttonHeight, button->sizeHint().height());
        }
    }
    // (Qt's toolbar layout takes one margin for the other across the bar, so they shrink alike.)
    if (QLayout* layout = toolBar_->layout();
        layout != nullptr && toolBar_->sizeHint().height() > toolBarHeight_) {
        const QMargins margins = layout->contentsMargins();
        const int room = std::max(0, (toolBarHeight_ - buttonHeight) / 2);
        layout->setContentsMargins(std::min(margins.left(), room), std::min(margins.top(), room),
                                   std::min(margins.right(), room),
                                   std::min(margins.bottom(), room));
    }
    const int height = std::min(toolBar_->sizeHint().height(), toolBarHeight_);
    toolBar_->setGeometry(0, 0, client_->width(), height);
}

void MainWindow::setStatusBar(QStatusBar* statusBar, std::vector<QLabel*> fields,
                              int minimumHeight) {
    if (statusBar_ != statusBar) {
        delete statusBar_;
    }
    statusBar_ = statusBar;
    statusFields_ = std::move(fields);
    statusBarMinimum_ = minimumHeight;
    const int height = std::clamp(client_->height() - canvasBottom_, statusBarMinimum_,
                                  std::max(statusBarMinimum_, kMaxStatusBarHeight));
    statusBar_->setGeometry(0, client_->height() - height, client_->width(), height);
    int left = 0;
    for (QLabel* field : statusFields_) {
        field->move(left, 0);
        field->setFixedHeight(height);
        left += field->width();
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    pushEvent(closeRequestEvent(kMainWindow));
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    dragTaken_ = acceptAsCopy(event);
}

// The file was judged when the drag came in; a move over the window does not read it again.
void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (dragTaken_ && (event->possibleActions() & Qt::CopyAction) != 0) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    if (!acceptAsCopy(event)) {
        return;
    }
    pushEvent(openFileEvent(
        kMainWindow, QFile::encodeName(droppedProjectPath(event->mimeData())).toStdString()));
}

QString droppedProjectPath(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls()) {
        return {};
    }
    const QList<QUrl> urls = data->urls();
    std::vector<desktop::DroppedFile> files;
    for (const QUrl& url : urls) {
        const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
        files.push_back(
            {path.toStdString(), [path](std::size_t count) { return firstBytes(path, count); }});
    }
    return desktop::isProjectDrop(files) ? urls.front().toLocalFile() : QString();
}

MainWindow* mainWindow() {
    return static_cast<MainWindow*>(gui().mainWindow.data());
}

QWidget* mainWindowWidget() {
    return gui().mainWindow.data();
}

QMenuBar* mainMenuBar() {
    return mainWindow() != nullptr ? mainWindow()->menuBar() : nullptr;
}
QToolBar* mainToolBar() {
    return mainWindow() != nullptr ? mainWindow()->toolBar() : nullptr;
}
QStatusBar* mainStatusBar() {
    return mainWindow() != nullptr ? mainWindow()->statusBar() : nullptr;
}
QLabel* statusField(int field) {
    return mainWindow() != nullptr ? mainWindow()->statusField(field) : nullptr;
}

}  // namespace qt

bool openMainWindow(const MainWindowSpec& spec) {
    qt::GuiState& state = qt::gui();
    if (state.app == nullptr || spec.clientWidth <= 0 || spec.clientHeight <= 0) {
        return false;
    }
    closeWindow(kMainWindow);
    const QIcon icon = qt::applicationIcon();
    if (!icon.isNull()) {
        QApplication::setWindowIcon(icon);
    }
    auto* window = new qt::MainWindow(spec);
    window->setWindowTitle(qt::fromUtf8(spec.title));
    if (!icon.isNull()) {
        window->setWindowIcon(icon);
    }
    if (QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr) {
        const QRect available = screen->availableGeometry();
        window->move(available.center() - QPoint(spec.clientWidth / 2, spec.clientHeight / 2));
    }
    state.mainWindow = window;
    window->show();
    // A window manager gives a new window the keyboard by itself; a bare X server does not.
    window->activateWindow();
    return true;
}

bool createMenuBar(std::span<const MenuSpec> menus) {
    qt::MainWindow* window = qt::mainWindow();
    if (window == nullptr) {
        return false;
    }
    auto* bar = new QMenuBar(window);
    // A desktop-wide menu bar would change the client area the layout is built around.
    bar->setNativeMenuBar(false);
    for (const MenuSpec& menuSpec : menus) {
        QMenu* menu = bar->addMenu(qt::fromUtf8(menuSpec.title));
        for (const MenuItemSpec& item : menuSpec.items) {
            if (item.kind == MenuItemSpec::Kind::Separator) {
                menu->addSeparator();
                continue;
            }
            // The text after the tab is only a label: the keys themselves go through the
            // shortcut filter, which knows when the main window may react to them.
            QAction* action = menu->addAction(qt::fromUtf8(item.text));
            const int command = item.command;
            QObject::connect(action, &QAction::triggered, [command] { qt::pushCommand(command); });
        }
    }
    window->setMenuBar(bar);
    qt::gui().app->installEventFilter(new qt::MenuKeyFilter(bar));
    bar->show();
    return true;
}

void bindShortcuts(std::span<const ShortcutSpec> shortcuts) {
    if (qt::gui().app == nullptr) {
        return;
    }
    std::vector<qt::ShortcutFilter::Binding> bindings;
    for (const ShortcutSpec& shortcut : shortcuts) {
        qt::ShortcutFilter::Binding binding;
        binding.key =
            shortcut.key == static_cast<int>(Key::Delete) ? int{Qt::Key_Delete} : shortcut.key;
        const auto bits = static_cast<unsigned>(shortcut.modifiers);
        if ((bits & static_cast<unsigned>(Modifiers::Shift)) != 0) {
            binding.modifiers |= Qt::ShiftModifier;
        }
        if ((bits & static_cast<unsigned>(Modifiers::Ctrl)) != 0) {
            binding.modifiers |= Qt::ControlModifier;
        }
        binding.command = shortcut.command;
        bindings.push_back(binding);
    }
    delete qt::shortcutFilter().data();
    auto* filter = new qt::ShortcutFilter(std::move(bindings));
    filter->setParent(qt::gui().app);
    qt::gui().app->installEventFilter(filter);
    qt::shortcutFilter() = filter;
}

bool createToolbar(std::span<const ToolbarButtonSpec> buttons, int iconSize) {
    qt::MainWindow* window = qt::mainWindow();
    if (window == nullptr || iconSize <= 0) {
        return false;
    }
    auto* bar = new QToolBar(window->client());
    bar->setIconSize(QSize(iconSize, iconSize));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (const ToolbarButtonSpec& button : buttons) {
        if (button.separator) {
            bar->addSeparator();
            continue;
        }
        const QString tooltip = qt::fromUtf8(button.tooltip);
        QAction* action = bar->addAction(qt::toolbarIcon(button.icon, iconSize), tooltip);
        action->setToolTip(tooltip);
        const int command = button.command;
        QObject::connect(action, &QAction::triggered, [command] { qt::pushCommand(command); });
    }
    window->setToolBar(bar);
    bar->show();
    return true;
}

bool createStatusBar(const StatusBarSpec& spec) {
    qt::MainWindow* window = qt::mainWindow();
    if (window == nullptr) {
        return false;
    }
    auto* bar = new QStatusBar(window->client());
    bar->setSizeGripEnabled(false);
    // Fields are placed by hand: QStatusBar's own layout adds margins and spacing, and the
    // fields must end at exactly the summed widths.
    std::vector<QLabel*> fields;
    for (int width : spec.fieldWidths) {
        auto* field = new QLabel(bar);
        field->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        field->setIndent(3);
        field->setTextFormat(Qt::PlainText);
        field->setFixedWidth(width);
        fields.push_back(field);
    }
    if (!fields.empty()) {
        const QString label = qt::fromUtf8(spec.onionLabel);
        fields.front()->setText(label);
        bar->setFont(qt::fontFitting(bar->font(), label, spec.comboRect.x - qt::kLabelRoom));
    }
    window->setStatusBar(bar, fields, spec.minimumHeight);

    auto* combo = new QComboBox(bar);
    combo->setEditable(true);
    // Typed text is a value, never a new list entry, and the list stays as built.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
    combo->lineEdit()->setMaxLength(spec.comboMaxLength);
    // A file dropped on the field is meant for the window, not pasted as text.
    combo->lineEdit()->setAcceptDrops(false);
    for (const std::string& entry : spec.comboEntries) {
        combo->addItem(qt::fromUtf8(entry));
    }
    combo->setCurrentIndex(spec.comboSelected);
    combo->setGeometry(spec.comboRect.x, spec.comboRect.y, spec.comboRect.width,
                       spec.comboRect.height);
    combo->raise();
    // The loop sleeps until something happens: an edit has to wake it to show the new count.
    QObject::connect(combo, &QComboBox::currentTextChanged,
                     [] { qt::pushEvent(changedEvent(kOnionCombo)); });
    qt::registerGadget(kOnionCombo, combo);
    bar->show();
    return true;
}

void setStatusFieldText(int field, std::string_view text) {
    if (QLabel* label = qt::statusField(field); label != nullptr) {
        label->setText(qt::fromUtf8(text));
    }
}

}  // namespace kelvaro::platform
