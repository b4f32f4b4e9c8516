// Runs a verb of a file type as Explorer runs it, for the install test under Wine, whose `start`
// reads only the machine-wide file types: the command registered under
// HKCU\Software\Classes\PROGID\shell\VERB\command, "%1" replaced by the file, started with no
// console and no standard streams, as a program started from Explorer gets it. Prints the command
// line it ran and ends with the program's exit status (125 when it could not run it).
//   shell_verb.exe PROGID VERB FILE
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::fputs("usage: shell_verb.exe PROGID VERB FILE\n", stderr);
        return 125;
    }
    const std::wstring key = std::wstring(L"Software\\Classes\\") + argv[1] + L"\\shell\\" +
                             argv[2] + L"\\command";
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, nullptr,
                     &size) != ERROR_SUCCESS) {
        std::fwprintf(stderr, L"no command under HKCU\\%ls\n", key.c_str());
        return 125;
    }
    std::wstring command(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr,
                     command.data(), &size) != ERROR_SUCCESS) {
        return 125;
    }
    command.resize(command.find(L'\0'));
    for (std::size_t at; (at = command.find(L"%1")) != std::wstring::npos;)
        command.replace(at, 2, argv[3]);

    const int length = WideCharToMultiByte(CP_UTF8, 0, command.c_str(), -1, nullptr, 0, nullptr,
                                           nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, command.c_str(), -1, utf8.data(), length, nullptr, nullptr);
    std::printf("%s\n", utf8.c_str());
    std::fflush(stdout);

    // Wine would hand a child its own streams otherwise: Explorer has none to give.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = nullptr;
    startup.hStdError = nullptr;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS,
                        nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "CreateProcess failed: %lu\n", GetLastError());
        return 125;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 125;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}
