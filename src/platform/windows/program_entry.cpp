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

// Explorer starts the program for a verb of a project file ("Als GIF exportieren") with no
// console and no streams at all: a failure told on standard error would be lost, so the text is
// kept in a temporary file and shown in a message box instead. (The C runtime's stderr cannot be
// reopened there under every runtime: Wine's refuses a stream that never had a handle.)
class ErrorsForAMessageBox {
public:
    ErrorsForAMessageBox() {
        if (usable(STD_ERROR_HANDLE))
            return;
        wchar_t folder[MAX_PATH + 1];
        const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
        if (length == 0 || length > MAX_PATH)
            return;
        wchar_t path[MAX_PATH];
        if (GetTempFileNameW(folder, L"kvr", 0, path) == 0)
            return;
        file_ = _wfopen(path, L"w+b");
        if (file_ == nullptr) {
            DeleteFileW(path);
            return;
        }
        path_ = path;
    }

    ErrorsForAMessageBox(const ErrorsForAMessageBox&) = delete;
    ErrorsForAMessageBox& operator=(const ErrorsForAMessageBox&) = delete;

    ~ErrorsForAMessageBox() {
        if (file_ == nullptr)
            return;
        std::fclose(file_);
        DeleteFileW(path_.c_str());
    }

    std::FILE* stream() const { return file_ != nullptr ? file_ : stderr; }

    // What the program told, when it ended with a failure and nobody could read it on standard
    // error.
    void showAfter(int status) {
        if (file_ == nullptr || status == 0)
            return;
        std::string text;
        if (std::fflush(file_) == 0 && std::fseek(file_, 0, SEEK_SET) == 0) {
            char buffer[4096];
            for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file_)) > 0;)
                text.append(buffer, got);
        }
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        if (text.empty())
            return;
        const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(),
                                               static_cast<int>(text.size()), nullptr, 0);
        if (length <= 0)
            return;
        std::wstring wide(static_cast<std::size_t>(length), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                            length);
        MessageBoxW(nullptr, wide.c_str(), L"Kelvaro", MB_OK | MB_ICONERROR);
    }

private:
    std::FILE* file_ = nullptr;
    std::wstring path_;
};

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
    ErrorsForAMessageBox errors;
    const int status = runProgram(argc, pointers.data(), errors.stream());
    errors.showAfter(status);
    return status;
}
