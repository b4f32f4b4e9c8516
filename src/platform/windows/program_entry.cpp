// Windows hands the program its arguments as UTF-16; everything inside speaks UTF-8. The program
// is one GUI-subsystem executable that also serves the command line, so when a console started
// it, its output goes back there.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/entry.h"

namespace {

std::string utf8Of(const wchar_t* text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) {
        return {};
    }
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), length, nullptr, nullptr);
    utf8.pop_back();
    return utf8;
}

bool usable(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// A GUI program gets no console of its own. Streams the caller redirected (a file, a pipe) are
// kept; the others go to the console of the process that started it, if there is one.
void reachParentConsole() {
    const bool out = usable(STD_OUTPUT_HANDLE);
    const bool err = usable(STD_ERROR_HANDLE);
    if ((out && err) || !AttachConsole(ATTACH_PARENT_PROCESS)) {
        return;
    }
    if (!out) {
        std::freopen("CONOUT$", "w", stdout);
    }
    if (!err) {
        std::freopen("CONOUT$", "w", stderr);
    }
}

}  // namespace

// Linked with -municode: the runtime calls this instead of main.
int wmain(int argc, wchar_t** argv) {
    reachParentConsole();
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(utf8Of(argv[i]));
    }
    std::vector<char*> pointers;
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    return runProgram(argc, pointers.data());
}
