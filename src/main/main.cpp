#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <QGuiApplication>

#include "app/application.h"
#include "base/version.h"
#include "cli/command_line.h"
#include "cli/render_command.h"
#include "platform/platform.h"
#include "platform/qt/command_line.h"
#include "program.h"

namespace {

std::vector<std::string> argumentsOf(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return arguments;
}

int usageError(const kelvaro::cli::CommandLine& line) {
    std::fprintf(stderr, "kelvaro: %s\n%s", line.usageError.c_str(),
                 kelvaro::cli::usageHint().c_str());
    return kelvaro::cli::kUsage;
}

}  // namespace

int runProgram(int argc, char** argv) {
    using namespace kelvaro;
    // Everything that needs no window is answered before the toolkit starts, so it works without
    // a display and without any of the toolkit's platform plug-ins.
    const cli::CommandLine line = cli::parseCommandLine(argumentsOf(argc, argv));
    switch (line.action) {
        case cli::Action::Help:
            std::fputs(cli::helpText().c_str(), stdout);
            return cli::kSuccess;
        case cli::Action::Version:
            std::fputs(cli::versionText().c_str(), stdout);
            return cli::kSuccess;
        case cli::Action::UsageError:
            return usageError(line);
        case cli::Action::Render:
            return cli::runRenderCommand(line, stderr, ::isatty(STDERR_FILENO) == 1);
        case cli::Action::Window:
            break;
    }

    QGuiApplication::setApplicationName(QStringLiteral("kelvaro"));
    QGuiApplication::setApplicationVersion(QStringLiteral(KELVARO_VERSION));
    // Ties the windows to the installed menu entry: its icon and name in task bars.
    QGuiApplication::setDesktopFileName(QStringLiteral(KELVARO_APP_ID));
    platform::qt::useCommandLine(argc, argv);
    if (!platform::initialise())
        return 0;
    // The toolkit has taken out its own options; what is left is ours.
    const cli::CommandLine window = cli::parseWindowArguments(argumentsOf(argc, argv));
    if (window.action == cli::Action::UsageError) {
        platform::shutdown();
        return usageError(window);
    }
    return runApplication(window.project);
}

#ifndef _WIN32
int main(int argc, char** argv) {
    return runProgram(argc, argv);
}
#endif
