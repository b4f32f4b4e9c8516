/*
 * Turns the argument list into one CommandLine that says what to do, or into a usage error with a
 * German message; nothing is opened, drawn or printed here. parseCommandLine picks the mode: help
 * first, then version, then rendering as soon as one render option appears, otherwise the window.
 * Rendering goes through parseRender, while window arguments first lose the toolkit's options and
 * then pass through parseWindowArguments. Reading stops at the first mistake, so the user gets one
 * message at a time.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <string_view>
#include <vector>

#include "base/version.h"

namespace kelvaro::cli {

namespace {

// A GIF counts delays in hundredths of a second, and viewers show a delay under 2 hundredths as
// 10: above 50 frames a second the preview's intervals would come out below that.
constexpr int kMaxGifFramesPerSecond = 50;
// Lies below the largest 32-bit int, 2'147'483'647, so an accepted number can still be raised by
// one without overflow.
constexpr int kMaxFrameNumber = 2'000'000'000;

// The options the toolkit (Qt 6) takes out of the command line itself, on any of its platforms,
// each also written with two dashes; their values come as the next argument. Known here so that
// a wrong call is told before any display is looked at.
// clang-format off
constexpr std::array<std::string_view, 17> kToolkitOptionsWithValue = {
    "-platform", "-platformpluginpath", "-platformtheme", "-plugin",  // the platform
    "-qwindowgeometry", "-qwindowtitle", "-qwindowicon",              // the first window
    "-geometry", "-title", "-icon",                                   // the same, on X
    "-session", "-style", "-stylesheet", "-qmljsdebugger",            // the application
    "-display", "-name", "-visual"};                                  // X alone
// clang-format on
constexpr std::array<std::string_view, 6> kToolkitSwitches = {
    "-reverse", "-widgetcount", "-testability", "-qdevel", "-nograb", "-dograb"};
// Here the value is part of the same argument, so one argument is dropped and the next one stays.
// The spelling without "=" is in the list with values.
constexpr std::array<std::string_view, 3> kToolkitOptionsWithEquals = {
    "-style=", "-stylesheet=", "-qmljsdebugger="};

// Serves both to choose the rendering mode and to reject unknown options in it. A new name also
// needs its own branch in parseRender, or it would land in the last one and be read as --to.
constexpr std::array<std::string_view, 7> kRenderOptions = {
    "--export", "--gif", "--format", "--fps", "--mirror", "--from", "--to"};

// Compares only the part before "=", so "--fps=12" counts as "--fps". Without "=", find gives npos
// and substr keeps the whole argument.
bool isRenderOption(std::string_view argument) {
    const std::string_view name = argument.substr(0, argument.find('='));
    return std::find(kRenderOptions.begin(), kRenderOptions.end(), name) != kRenderOptions.end();
}

CommandLine usageError(std::string message) {
    CommandLine line;
    line.action = Action::UsageError;
    line.usageError = std::move(message);
    return line;
}

bool isOneOf(std::string_view argument, std::span<const std::string_view> names) {
    return std::find(names.begin(), names.end(), argument) != names.end();
}

// The arguments without the toolkit's options and their values. A toolkit option that wants a
// value and has none is an error; an empty result means none.
std::vector<std::string> withoutToolkitOptions(std::span<const std::string> arguments,
                                               std::string& error) {
    std::vector<std::string> left;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--") {
            // The "--" is kept along with everything after it, because parseWindowArguments needs
            // it to accept a file name such as "-a.kvr".
            left.insert(left.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i),
                        arguments.end());
            break;
        }
        // The toolkit reads "--platform" as "-platform".
        const std::string_view name =
            std::string_view(argument).substr(argument.starts_with("--") ? 1 : 0);
        if (isOneOf(name, kToolkitSwitches))
            continue;
        if (std::any_of(kToolkitOptionsWithEquals.begin(), kToolkitOptionsWithEquals.end(),
                        [&](std::string_view prefix) { return name.starts_with(prefix); })) {
            // Matched by prefix, since any text may follow the "=": "-style=x" goes as a whole.
            continue;
        }
        if (isOneOf(name, kToolkitOptionsWithValue)) {
            // The message quotes the argument as typed, with one dash or two. The empty list
            // returned with it means nothing; the caller looks at the error first.
            if (i + 1 == arguments.size()) {
                error = argument + " erwartet einen Wert.";
                return {};
            }
            // Steps over the value unread, whatever it looks like: "-platform", "x", "a.kvr"
            // leaves just "a.kvr".
            ++i;
            continue;
        }
        left.push_back(argument);
    }
    return left;
}

// The whole text must be the number: from_chars takes no blanks and no plus sign, and stopping
// before the end refuses "12x". A number too large for int comes back as an error, and a negative
// one falls below the lowest value the callers pass.
std::optional<int> readWholeNumber(std::string_view text, int lowest, int highest) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

// The strict reading of a rendering command: every option known, none twice, one project.
CommandLine parseRender(std::span<const std::string> arguments) {
    CommandLine line;
    line.action = Action::Render;
    // Format and frame rate hold a value even when not given, so flags must record that they were.
    // The file names and bounds show it themselves by no longer being empty.
    bool seenFormat = false, seenFps = false, optionsEnded = false;
    int projects = 0;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // The empty test comes before the look at the first character, which an empty argument
        // does not have. An empty argument and a lone "-" both count as a project.
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            line.project = argument;
            // Counted rather than judged by the name, so that a second project, or an empty one,
            // is still noticed after the loop.
            ++projects;
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t equals = argument.find('=');
        const std::string_view name = argument.substr(0, equals);
        // Handled ahead of the value lookup below, which would otherwise swallow the next
        // argument, often the project file.
        if (name == "--mirror") {
            if (equals != std::string_view::npos)
                return usageError("--mirror erwartet keinen Wert.");
            if (line.mirror)
                return usageError("--mirror ist mehrfach angegeben.");
            line.mirror = true;
            continue;
        }
        // Refused before a value is fetched, so the message names the unknown option and not a
        // missing value.
        if (!isRenderOption(argument))
            return usageError("Unbekannte Option „" + std::string(argument) + "“.");
        std::string_view value;
        if (equals != std::string_view::npos) {
            // Splits at the first "=", so "--gif=a=b.gif" keeps "a=b.gif". "--gif=" gives an empty
            // value, which the branches below refuse.
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // Takes the next argument even when it begins with a dash; that is how "--gif -" gets
            // its value.
            value = arguments[++i];
        } else {
            return usageError(std::string(name) + " erwartet einen Wert.");
        }
        auto twice = [&] { return usageError(std::string(name) + " ist mehrfach angegeben."); };
        if (name == "--export") {
            // Not empty means already given, which holds because an empty value is refused just
            // below.
            if (!line.outBase.empty())
                return twice();
            if (value.empty())
                return usageError("--export erwartet einen Dateinamen-Anfang.");
            if (value == "-") {
                return usageError(
                    "--export schreibt mehrere Dateien und nicht in die Standardausgabe; "
                    "„-“ gilt nur mit --gif.");
            }
            line.outBase = value;
        } else if (name == "--gif") {
            if (!line.gifPath.empty())
                return twice();
            if (value.empty())
                return usageError("--gif erwartet einen Dateinamen.");
            line.gifPath = value;
        } else if (name == "--format") {
            if (seenFormat)
                return twice();
            seenFormat = true;
            if (value == "bmp") {
                line.format = PictureFormat::Bmp;
            } else if (value == "png") {
                line.format = PictureFormat::Png;
            } else {
                return usageError("--format kennt nur bmp und png, nicht „" + std::string(value) +
                                  "“.");
            }
        } else if (name == "--fps") {
            if (seenFps)
                return twice();
            // Set before the value is read; from then on the rate counts as given by the user.
            seenFps = true;
            // Any rate above the limit is told as too fast once the command is known to be a GIF.
            const std::optional<int> fps =
                readWholeNumber(value, 1, std::numeric_limits<int>::max());
            // Reached for 0, negative numbers, text and numbers past int. A rate of 60 passes here
            // and is refused after the loop.
            if (!fps) {
                return usageError("--fps erwartet eine ganze Zahl von 1 bis " +
                                  std::to_string(kMaxGifFramesPerSecond) + ", nicht „" +
                                  std::string(value) + "“.");
            }
            line.framesPerSecond = *fps;
        } else {
            // Only --from and --to are left at this point. The reference lets both share the check
            // for repetition, the range and the message.
            std::optional<int>& bound = name == "--from" ? line.from : line.to;
            if (bound)
                return twice();
            bound = readWholeNumber(value, 1, kMaxFrameNumber);
            if (!bound) {
                return usageError(std::string(name) + " erwartet eine Bildnummer ab 1, nicht „" +
                                  std::string(value) + "“.");
            }
        }
    }
    // Both sides are equal when neither output is given or when both are, so one comparison
    // catches the two mistakes. These checks wait until after the loop because options may come in
    // any order.
    if (line.outBase.empty() == line.gifPath.empty())
        return usageError("Genau eines von --export und --gif angeben.");
    if (seenFormat && line.outBase.empty())
        return usageError("--format gilt nur mit --export; ein GIF ist immer ein GIF.");
    if ((seenFps || line.mirror) && line.gifPath.empty())
        return usageError("--fps und --mirror gelten nur mit --gif.");
    // One frame at 50 a second lasts exactly 2 hundredths; at 60 it would last about 1.7. A rate
    // given without --gif has already been refused above.
    if (line.framesPerSecond > kMaxGifFramesPerSecond) {
        return usageError("--fps " + std::to_string(line.framesPerSecond) +
                          " ist für ein GIF zu schnell: höchstens " +
                          std::to_string(kMaxGifFramesPerSecond) +
                          " Bilder pro Sekunde, denn eine Bilddauer unter 2 Hundertstelsekunden "
                          "spielen Browser und Betrachter nicht wie geschrieben ab. Schnellere "
                          "Animationen als Einzelbilder mit --export schreiben.");
    }
    // Catches none as well as several.
    if (projects != 1)
        return usageError("Genau eine Projektdatei angeben.");
    // Equal bounds pass and mean a single frame. Whether the project has that many frames cannot
    // be known here, as it is not opened.
    if (line.from && line.to && *line.from > *line.to) {
        return usageError("--from " + std::to_string(*line.from) + " liegt hinter --to " +
                          std::to_string(*line.to) + ".");
    }
    return line;
}

}  // namespace

// Help and version are looked for as whole arguments in any position, so they win over mistakes
// elsewhere in the call.
CommandLine parseCommandLine(std::span<const std::string> arguments) {
    const auto has = [&](std::string_view option) {
        return std::find(arguments.begin(), arguments.end(), option) != arguments.end();
    };
    if (has("--help") || has("-h")) {
        CommandLine line;
        line.action = Action::Help;
        return line;
    }
    if (has("--version")) {
        CommandLine line;
        line.action = Action::Version;
        return line;
    }
    if (std::any_of(arguments.begin(), arguments.end(),
                    [](const std::string& a) { return isRenderOption(a); })) {
        // Gets the full list, toolkit options included, so "-platform" beside "--gif" is an
        // unknown option: rendering opens no window it could apply to.
        return parseRender(arguments);
    }
    // The window: read now, with the toolkit's options set aside, so that a wrong call is told
    // with or without a display.
    std::string error;
    const std::vector<std::string> ours = withoutToolkitOptions(arguments, error);
    if (!error.empty())
        return usageError(error);
    return parseWindowArguments(ours);
}

// Accepts no options of its own: before "--", anything longer than "-" that starts with a dash is
// an error. A second "--" is taken as a file name.
CommandLine parseWindowArguments(std::span<const std::string> arguments) {
    std::vector<std::string_view> names;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            return usageError("Unbekannte Option „" + argument + "“.");
        } else {
            names.push_back(argument);
        }
    }
    // Checked after the loop, so an unknown option is reported ahead of a surplus file.
    if (names.size() > 1)
        return usageError("Nur eine Projektdatei kann geöffnet werden.");
    // The action keeps its default, and without a name so does the project.
    CommandLine line;
    if (!names.empty())
        line.project = names.front();
    return line;
}

// The pieces join at compile time, so KELVARO_VERSION must be a macro for a string literal.
std::string versionText() {
    return "Kelvaro " KELVARO_VERSION "\n";
}

std::string usageHint() {
    return "Hilfe: kelvaro --help\n";
}

// Limits and option names are written out by hand: changing kMaxGifFramesPerSecond or
// kRenderOptions means changing this text too.
std::string helpText() {
    return "Aufruf: kelvaro [PROJEKT.kvr]\n"
           "       kelvaro --export BASIS [--format bmp|png] [--from A] [--to B] PROJEKT.kvr\n"
           "       kelvaro --gif DATEI.gif [--fps N] [--mirror] [--from A] [--to B] PROJEKT.kvr\n"
           "\n"
           "Kelvaro " KELVARO_VERSION
           " zeichnet Strichmännchen-Animationen. Ohne Angaben beginnt es ein\n"
           "neues Projekt; mit einer Projektdatei öffnet es diese wie „Projekt laden“.\n"
           "\n"
           "Ohne Fenster und ohne Bildschirm:\n"
           "  --export BASIS    schreibt jedes Bild wie „Bilder exportieren“ als BASIS0l.bmp,\n"
           "                    gespiegelt als BASIS0r.bmp, dann BASIS1l.bmp … (ab 0 gezählt);\n"
           "                    hält bei der ersten Datei an, die nicht geschrieben werden kann\n"
           "  --format png      dieselben Bilder verlustfrei als PNG-Dateien\n"
           "  --gif DATEI.gif   ein GIF aller Bilder, das endlos läuft, verlustfrei;\n"
           "                    „--gif -“ schreibt es in die Standardausgabe (--export nicht)\n"
           "  --fps N           Bilder pro Sekunde des GIF wie in der Vorschau, 1 bis 50\n"
           "                    (Vorgabe 20); schnellere GIFs spielen Betrachter langsamer ab\n"
           "  --mirror          das GIF aus den gespiegelten Bildern\n"
           "  --from A --to B   nur die Bilder A bis B, ab 1 gezählt wie im Bildstreifen\n"
           "\n"
           "  --help            diese Hilfe\n"
           "  --version         die Version\n"
           "\n"
           "Qt-Optionen wie -platform gelten für das Fenster.\n"
           "Ein Pfad, der auf eine benannte Pipe oder ein Gerät zeigt, wird direkt beschrieben;\n"
           "ein Ordner, ein Socket oder ein Blockgerät wird nicht überschrieben.\n"
           "Rückgabewert: 0 erfolgreich, 1 Fehler (auch ohne erreichbare grafische Oberfläche),\n"
           "2 falscher Aufruf.\n";
}

}  // namespace kelvaro::cli
