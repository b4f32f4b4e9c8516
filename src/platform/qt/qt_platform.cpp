#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QStyleFactory>
#include <QTimer>
#include <QTranslator>

#include "base/version.h"
#include "platform/desktop/clock.h"
#include "platform/platform.h"
#include "platform/qt/display_check.h"
#include "platform/qt/qt_internal.h"

namespace kelvaro::platform {

namespace qt {

namespace {

struct CommandLine {
    int* argc;
    char** argv;
};

// QApplication keeps references to both for its whole life.
CommandLine& commandLine() {
    static int defaultCount = 1;
    static char programName[] = "kelvaro";
    static char* defaultArguments[] = {programName, nullptr};
    static CommandLine line{&defaultCount, defaultArguments};
    return line;
}

}  // namespace

GuiState& gui() {
    static GuiState state;
    return state;
}

// An event is pushed while Qt delivers something inside waitEvent's wait, which then ends
// with that delivery: nothing has to be woken.
void pushEvent(const Event& event) {
    gui().events.push_back(event);
}

void pushGadgetEvent(int gadget, GadgetEventKind kind, int y, int wheelNotches) {
    pushEvent(gadgetEvent(gadget, kind, y, wheelNotches));
}

QWidget* gadgetWidget(int gadget) {
    auto found = gui().gadgets.find(gadget);
    return found == gui().gadgets.end() ? nullptr : found->second.data();
}

void registerGadget(int gadget, QWidget* widget) {
    if (QWidget* old = gadgetWidget(gadget); old != nullptr && old != widget) {
        delete old;
    }
    gui().gadgets[gadget] = widget;
}

// The options Qt 6 takes out of the command line itself, on any of its platforms, each also
// written with two dashes; their values come as the next argument.
// clang-format off
constexpr std::string_view kOptionsWithValue[] = {
    "-platform", "-platformpluginpath", "-platformtheme", "-plugin",  // the platform
    "-qwindowgeometry", "-qwindowtitle", "-qwindowicon",              // the first window
    "-geometry", "-title", "-icon",                                   // the same, on X
    "-session", "-style", "-stylesheet", "-qmljsdebugger",            // the application
    "-display", "-name", "-visual"};                                  // X alone
// clang-format on
constexpr std::string_view kSwitches[] = {"-reverse", "-widgetcount", "-testability",
                                          "-qdevel",  "-nograb",      "-dograb"};
constexpr std::string_view kOptionsWithEquals[] = {"-style=", "-stylesheet=", "-qmljsdebugger="};

}  // namespace qt

DesktopOptions desktopOptions() {
    return {qt::kOptionsWithValue, qt::kSwitches, qt::kOptionsWithEquals,
            "Qt-Optionen wie -platform, -style und -display gelten für das Fenster."};
}

void useCommandLine(int& argc, char** argv) {
    qt::commandLine() = qt::CommandLine{&argc, argv};
}

bool initialise() {
    qt::GuiState& state = qt::gui();
    if (state.app != nullptr) {
        return true;
    }
    QGuiApplication::setApplicationName(QStringLiteral("kelvaro"));
    QGuiApplication::setApplicationVersion(QStringLiteral(KELVARO_VERSION));
    // Ties the windows to the installed menu entry: its icon and name in task bars.
    QGuiApplication::setDesktopFileName(QStringLiteral(KELVARO_APP_ID));
    // Without a display Qt would abort; the program says what it could not reach instead.
    if (!qt::displayReachable(*qt::commandLine().argc, qt::commandLine().argv)) {
        return false;
    }
    state.app = qt::startApplication(*qt::commandLine().argc, qt::commandLine().argv);
    qt::tellWhenTheDisplayIsLost();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The interface is German whatever the machine's language: Qt's own texts (file dialogs,
    // context menus) follow when its translations are installed.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    static QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_de"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTexts);
    }
    // Qt's file dialog keeps its history, its last folder and its view in a settings file and
    // reads them at the next start; the program keeps no state between runs. Every settings
    // path points below /dev/null, where no file can exist: nothing is read, and every write
    // fails quietly before it creates anything.
    for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope}) {
        QSettings::setPath(QSettings::NativeFormat, scope, QStringLiteral("/dev/null"));
        QSettings::setPath(QSettings::IniFormat, scope, QStringLiteral("/dev/null"));
    }
    // The logic decides when the program ends, also after the last window has closed.
    QApplication::setQuitOnLastWindowClosed(false);

    // Runs only while a wait has a deadline; its firing just ends the dispatcher's sleep. At
    // rest no timer runs at all.
    state.wakeTimer = new QTimer();
    state.wakeTimer->setTimerType(Qt::PreciseTimer);
    state.wakeTimer->setSingleShot(true);

    qt::startPresenting();
    qt::captureTextSettings();
    return true;
}

void shutdown() {
    qt::GuiState& state = qt::gui();
    if (state.app == nullptr) {
        return;
    }
    endProgress();
    closeWindow(kPreviewWindow);
    closeWindow(kMainWindow);
    qt::stopPresenting();
    delete state.wakeTimer;
    state.wakeTimer = nullptr;
    state.events.clear();
    state.gadgets.clear();
    state.scrollBars.clear();
    delete state.app;
    state.app = nullptr;
}

std::int64_t monotonicMillis() {
    return desktop::steadyClockMillis();
}

Event waitEvent(std::optional<std::int64_t> deadline) {
    qt::GuiState& state = qt::gui();
    if (state.app == nullptr) {
        return {};
    }
    const auto remaining = [&] { return deadline ? *deadline - monotonicMillis() : 1; };
    if (state.events.empty() && (state.waiting || remaining() <= 0)) {
        QCoreApplication::processEvents();
    } else if (state.events.empty()) {
        // Each wake is one sleep in the dispatcher: it delivers what is pending, or sleeps until
        // input or the timer comes, delivers that and returns. No event loop is entered and none
        // has to be woken to quit. A timer that fires a little early is started again for the
        // rest, so that a due step is never missed.
        state.waiting = true;
        while (state.events.empty()) {
            if (deadline) {
                const std::int64_t left = remaining();
                if (left <= 0) {
                    break;
                }
                if (!state.wakeTimer->isActive()) {
                    state.wakeTimer->start(
                        static_cast<int>(std::min<std::int64_t>(left, INT32_MAX)));
                }
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        state.wakeTimer->stop();
        state.waiting = false;
        // Outside a running event loop, objects that Qt's widgets delete later (a closed menu's
        // pieces, tooltips) are released only when asked for.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (state.events.empty()) {
        return {};
    }
    Event event = state.events.front();
    state.events.pop_front();
    return event;
}

Point pointerOverMainWindow() {
    QWidget* client = qt::clientArea(kMainWindow);
    if (client == nullptr || !client->isVisible()) {
        return {-1, -1};
    }
    const QPoint local = client->mapFromGlobal(QCursor::pos());
    if (!client->rect().contains(local)) {
        return {-1, -1};
    }
    return {local.x(), local.y()};
}

// The window's close box reaches the loop, which asks about unsaved work itself.
void reportUnsavedWork(bool) {}

}  // namespace kelvaro::platform
