#include <chrono>
#include <cstdio>
#include <string_view>

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTimer>
#include <QTranslator>

#include "platform/platform.h"
#include "platform/qt/command_line.h"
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

bool namesPlatform(const CommandLine& line) {
    for (int i = 1; i < *line.argc; ++i) {
        const std::string_view argument = line.argv[i];
        if (argument == "-platform" || argument == "--platform")
            return true;
    }
    return false;
}

}  // namespace

GuiState& gui() {
    static GuiState state;
    return state;
}

void pushEvent(const Event& event) {
    GuiState& state = gui();
    state.events.push_back(event);
    if (state.waitingLoop != nullptr) {
        state.waitingLoop->quit();
    }
}

void pushGadgetEvent(int gadget, GadgetEventKind kind, int y, int wheelNotches) {
    Event event;
    event.type = EventType::Gadget;
    event.gadget = gadget;
    event.kind = kind;
    event.y = y;
    event.wheelNotches = wheelNotches;
    pushEvent(event);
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

void useCommandLine(int& argc, char** argv) {
    commandLine() = CommandLine{&argc, argv};
}

}  // namespace qt

bool initialise() {
    qt::GuiState& state = qt::gui();
    if (state.app != nullptr) {
        return true;
    }
    // Without any display Qt would abort; the program ends quietly instead, as it does when
    // its window cannot be opened.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !qt::namesPlatform(qt::commandLine())) {
        std::fputs("Kelvaro braucht eine grafische Oberfläche: DISPLAY ist nicht gesetzt.\n",
                   stderr);
        return false;
    }
    state.app = new QApplication(*qt::commandLine().argc, qt::commandLine().argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The interface is German whatever the machine's language: Qt's own texts (file dialogs,
    // context menus) follow when its translations are installed.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    static QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_de"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTexts);
    }
    // The logic decides when the program ends, also after the last window has closed.
    QApplication::setQuitOnLastWindowClosed(false);

    state.wakeTimer = new QTimer();
    state.wakeTimer->setSingleShot(true);
    state.wakeTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(state.wakeTimer, &QTimer::timeout, [] {
        if (qt::gui().waitingLoop != nullptr) {
            qt::gui().waitingLoop->quit();
        }
    });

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
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Event waitEvent(int timeoutMs) {
    qt::GuiState& state = qt::gui();
    if (state.app == nullptr) {
        return {};
    }
    if (state.events.empty()) {
        QCoreApplication::processEvents();
    }
    if (state.events.empty() && timeoutMs > 0 && state.waitingLoop == nullptr) {
        // A real event loop rather than a dispatcher call: the dispatcher sleeps until the
        // timer or input wakes it, and objects Qt deletes later are only released inside a
        // running loop.
        QEventLoop loop;
        state.waitingLoop = &loop;
        state.wakeTimer->start(timeoutMs);
        loop.exec();
        state.wakeTimer->stop();
        state.waitingLoop = nullptr;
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

}  // namespace kelvaro::platform
