#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_options.h"

// What the program is asked to do by its command line. Reading it needs no display, so the
// answers that need none (help, version, rendering) are given without starting the toolkit.
namespace kelvaro::cli {

enum class Action { Window, Help, Version, Render, UsageError };
enum ExitStatus : int { kSuccess = 0, kFailure = 1, kUsage = 2 };
enum class PictureFormat { Bmp, Png };

// The preview's rate when the GIF's is not given.
inline constexpr int kDefaultFramesPerSecond = 20;

struct CommandLine {
    Action action = Action::Window;
    std::string project;  // Window: "" for a new project; Render: the project to read

    // Render: either pictures under `outBase` or one animation in `gifPath`.
    std::string outBase;
    std::string gifPath;
    PictureFormat format = PictureFormat::Bmp;
    int framesPerSecond = kDefaultFramesPerSecond;
    bool mirror = false;
    std::optional<int> from;  // 1-based, as the strip counts
    std::optional<int> to;

    std::string usageError;  // UsageError: what was wrong, German
};

// The arguments after the program's name. Our own options decide the action; for the window
// the desktop's options (with their values) are set aside, and what is left must be one project
// file at most.
[[nodiscard]] CommandLine parseCommandLine(std::span<const std::string> arguments,
                                           const DesktopOptions& desktop);

// What the desktop left once it took its options: nothing, or one project file to open.
[[nodiscard]] CommandLine parseWindowArguments(std::span<const std::string> arguments);

// A number an option takes, with the range the command line enforces.
struct NumberLimit {
    std::string_view option;
    int lowest;
    int highest;
    std::optional<int> fallback;  // the value without the option
};

// Every option that takes a number, as the command line reads it; --help and the manual page
// state the same ranges.
[[nodiscard]] std::span<const NumberLimit> numberLimits();
// A row's range in words: "1 bis 50", or "ab 1" where the top is only the reader's bound.
[[nodiscard]] std::string rangeText(const NumberLimit& limit);

// What each exit status means, in the words --help and the manual page use.
struct StatusMeaning {
    int status;
    std::string meaning;
};
[[nodiscard]] std::vector<StatusMeaning> exitStatuses();

// The help says what holds where it runs: the desktop's options and the file layer's targets.
[[nodiscard]] std::string helpText(const DesktopOptions& desktop);
[[nodiscard]] std::string versionText();
// A wrong call as it is told: "kelvaro: " and what was wrong, then where the help is.
[[nodiscard]] std::string usageErrorText(std::string_view problem);

}  // namespace kelvaro::cli
