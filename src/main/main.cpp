#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/application.h"
#include "cli/command_line.h"
#include "cli/render_command.h"
#include "platform/entry.h"
#include "platform/platform.h"

namespace {

std::vector<std::string> argumentsOf(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return arguments;
}

}  // namespace

int runProgram(int argc, char** argv, std::FILE* messages) {
    using namespace kelvaro;
    // The whole command line is read before any display is looked at, so a wrong call is status 2
    // with or without one. Everything that needs no window is answered before the toolkit starts,
    // so it works without a display and without any of the toolkit's platform plug-ins.
    const DesktopOptions desktop = platform::desktopOptions();
    const cli::CommandLine line = cli::parseCommandLine(argumentsOf(argc, argv), desktop);
    if (line.action != cli::Action::Window)
        return cli::runWithoutWindow(line, desktop, messages, ::isatty(::fileno(messages)) == 1);

    platform::useCommandLine(argc, argv);
    // No display to be reached: the platform has said what it could not reach.
    if (!platform::initialise())
        return cli::kFailure;
    // The desktop has taken out its own options; what is left is ours. It was read above with the
    // desktop's options set aside; this reading of what the desktop really left decides.
    const cli::CommandLine window = cli::parseWindowArguments(argumentsOf(argc, argv));
    if (window.action == cli::Action::UsageError) {
        platform::shutdown();
        return cli::reportUsageError(window.usageError, messages);
    }
    return runApplication(window.project);
}
