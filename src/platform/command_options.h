#pragma once

#include <span>
#include <string_view>

// The options a desktop takes out of the program's command line itself, as Qt does with
// -platform and -style. The command line sets them aside when it reads the rest, so that a wrong
// call is told before any desktop or display is touched; a desktop that takes none names none,
// and there such a word is a wrong call like any other.
namespace kelvaro {

struct DesktopOptions {
    std::span<const std::string_view> withValue;   // the value is the next argument
    std::span<const std::string_view> switches;    // no value
    std::span<const std::string_view> withEquals;  // the value joined by "=": "-style="
    // One German sentence for --help about these options; empty when the desktop takes none.
    std::string_view help;
};

}  // namespace kelvaro
