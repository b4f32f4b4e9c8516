#pragma once

#include <optional>
#include <span>
#include <string>

// What the program is asked to do by its command line. Reading it needs no display, so the
// answers that need none (help, version, rendering) are given without starting the toolkit.
namespace kelvaro::cli {

enum class Action { Window, Help, Version, Render, UsageError };
enum class PictureFormat { Bmp, Png };

struct CommandLine {
    Action action = Action::Window;
    std::string project;  // Window: "" for a new project; Render: the project to read

    // Render: either pictures under `outBase` or one animation in `gifPath`.
    std::string outBase;
    std::string gifPath;
    PictureFormat format = PictureFormat::Bmp;
    int framesPerSecond = 20;
    bool mirror = false;
    std::optional<int> from;  // 1-based, as the strip counts
    std::optional<int> to;

    std::string usageError;  // UsageError: what was wrong, German
};

// The arguments after the program's name. Our own options decide the action; for the window
// anything else is left to the toolkit, whose options are taken out before windowArguments.
[[nodiscard]] CommandLine parseCommandLine(std::span<const std::string> arguments);

// What the toolkit left: nothing, or one project file to open.
[[nodiscard]] CommandLine parseWindowArguments(std::span<const std::string> arguments);

[[nodiscard]] std::string helpText();
[[nodiscard]] std::string versionText();
// The line that follows every usage error.
[[nodiscard]] std::string usageHint();

}  // namespace kelvaro::cli
