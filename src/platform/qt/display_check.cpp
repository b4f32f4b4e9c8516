#include "platform/qt/display_check.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QString>

namespace kelvaro::platform::qt {

namespace {

// The program's status when it cannot do what it was asked.
constexpr int kFailureStatus = 1;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The value of the last "-option VALUE" (also written "--option VALUE"), as Qt reads it.
std::string optionValue(int argc, char** argv, std::string_view option) {
    std::string value;
    for (int i = 1; i + 1 < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument.starts_with("--"))
            argument.remove_prefix(1);
        if (argument == option)
            value = argv[++i];
    }
    return value;
}

// The platforms Qt 6 tries, in its order, with their arguments ("xcb", "wayland", "vnc:size=…").
std::string platformList(int argc, char** argv) {
    std::string list = optionValue(argc, argv, "-platform");
    if (list.empty())
        list = environment("QT_QPA_PLATFORM");
    if (list.empty()) {
        list = std::getenv("WAYLAND_DISPLAY") != nullptr ||
                       environment("XDG_SESSION_TYPE") == "wayland"
                   ? "wayland;xcb"
                   : "xcb";
    }
    return list;
}

std::vector<std::string> splitAt(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = text.find(separator, begin);
        parts.push_back(text.substr(begin, end - begin));
        if (end == std::string::npos)
            return parts;
        begin = end + 1;
    }
}

struct Probe {
    bool reachable = true;
    std::string what;  // what could not be reached, for the message
};

// Connects to the X server as Qt's xcb plug-in does, through libxcb, which that plug-in loads
// anyway: the same parsing of the display name, the same sockets and the same authorisation.
bool connectsToX(const std::string& display) {
    void* library = ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr)
        return true;  // Qt cannot use X without it either, and says so itself
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    const auto connect = reinterpret_cast<Connect>(::dlsym(library, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(::dlsym(library, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(::dlsym(library, "xcb_disconnect"));
    bool connected = true;
    if (connect != nullptr && hasError != nullptr && disconnect != nullptr) {
        void* connection = connect(display.c_str(), nullptr);
        connected = hasError(connection) == 0;
        disconnect(connection);
    }
    ::dlclose(library);
    return connected;
}

Probe probeX(int argc, char** argv) {
    std::string source = "-display";
    std::string display = optionValue(argc, argv, "-display");
    if (display.empty()) {
        source = "DISPLAY";
        display = environment("DISPLAY");
    }
    if (display.empty())
        return {false, "DISPLAY ist nicht gesetzt"};
    if (connectsToX(display))
        return {};
    return {false, "der X-Server „" + display + "“ (" + source + ") ist nicht erreichbar"};
}

// Connects to the compositor's socket where libwayland-client looks for it.
Probe probeWayland() {
    if (std::getenv("WAYLAND_SOCKET") != nullptr)
        return {};  // a connection handed over by whoever started the program
    std::string name = environment("WAYLAND_DISPLAY");
    if (name.empty())
        name = "wayland-0";
    std::string path = name;
    if (!name.starts_with('/')) {
        const std::string folder = environment("XDG_RUNTIME_DIR");
        if (folder.empty()) {
            return {false, "der Wayland-Socket „" + name +
                               "“ (WAYLAND_DISPLAY) ist nicht erreichbar, denn XDG_RUNTIME_DIR "
                               "ist nicht gesetzt"};
        }
        path = folder + "/" + name;
    }
    const Probe unreachable{
        false, "der Wayland-Socket „" + path + "“ (WAYLAND_DISPLAY) ist nicht erreichbar"};
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path))
        return unreachable;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return unreachable;
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected ? Probe{} : unreachable;
}

std::string platformsTried;
QtMessageHandler previousHandler = nullptr;

// Qt's own failure to start any platform is fatal: it would print its plug-ins and abort.
void endWhereQtWouldAbort(QtMsgType type, const QMessageLogContext& context,
                          const QString& message) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr,
                     "Kelvaro braucht eine grafische Oberfläche: Qt konnte keine der Plattformen "
                     "„%s“ starten.\n",
                     platformsTried.c_str());
        std::fflush(stderr);
        std::_Exit(kFailureStatus);
    }
    if (previousHandler != nullptr) {
        previousHandler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
}

QtMessageHandler handlerBeforeTheWatch = nullptr;

// Qt's platform plug-ins say that their connection broke with a warning of their own, in
// English, and end the process right after it.
void translateLostDisplay(QtMsgType type, const QMessageLogContext& context,
                          const QString& message) {
    struct Lost {
        const char* qtWarning;
        const char* display;
    };
    constexpr Lost kLost[] = {{"The X11 connection broke", "zum X-Server"},
                              {"The Wayland connection broke", "zum Wayland-Compositor"}};
    for (const Lost& lost : kLost) {
        if (message.startsWith(QLatin1String(lost.qtWarning))) {
            std::fprintf(stderr,
                         "Kelvaro hat die Verbindung %s verloren und endet; Änderungen seit dem "
                         "letzten Speichern sind verloren.\n",
                         lost.display);
            std::fflush(stderr);
            return;
        }
    }
    if (handlerBeforeTheWatch != nullptr) {
        handlerBeforeTheWatch(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
}

}  // namespace

void tellWhenTheDisplayIsLost() {
    // Once for the process: a desktop started again (as the tests do) keeps the first watch.
    static const bool watching = [] {
        handlerBeforeTheWatch = qInstallMessageHandler(translateLostDisplay);
        return true;
    }();
    (void)watching;
}

bool displayReachable(int argc, char** argv) {
    std::vector<std::string> unreachable;
    for (const std::string& platform : splitAt(platformList(argc, argv), ';')) {
        const std::string base = platform.substr(0, platform.find(':'));
        Probe probe;
        if (base == "xcb") {
            probe = probeX(argc, argv);
        } else if (base.starts_with("wayland")) {
            probe = probeWayland();
        }
        if (probe.reachable)
            return true;
        unreachable.push_back(probe.what);
    }
    std::string text = "Kelvaro braucht eine grafische Oberfläche: ";
    for (std::size_t i = 0; i < unreachable.size(); ++i)
        text += (i == 0 ? "" : "; ") + unreachable[i];
    text += ".\n";
    std::fputs(text.c_str(), stderr);
    return false;
}

QApplication* startApplication(int& argc, char** argv) {
    platformsTried = platformList(argc, argv);
    previousHandler = qInstallMessageHandler(endWhereQtWouldAbort);
    auto* application = new QApplication(argc, argv);
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
    return application;
}

}  // namespace kelvaro::platform::qt
