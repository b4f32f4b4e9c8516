/*
 * Turns the argument list into one CommandLine value and words the program's answers about itself:
 * help, version, exit statuses and usage errors. A request for help wins over one for the version;
 * otherwise a single rendering option sends the whole list through the strict rendering parser,
 * and without one the desktop's options are taken out and the rest is read as a call for the
 * window. Nothing is printed or opened here: a wrong call travels back as a CommandLine whose
 * action is UsageError. The number limits feed both the option readers and the help, so the stated
 * ranges follow the enforced ones.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <string_view>
#include <vector>

#include "base/version.h"
#include "messages/file_errors.h"
#include "platform/files.h"

namespace kelvaro::cli {

namespace {

// A GIF counts delays in hundredths of a second, and viewers show a delay under 2 hundredths as
// 10: above 50 frames a second the preview's intervals would come out below that.
constexpr int kMaxGifFramesPerSecond = 50;
// Stays below the largest 32-bit int, 2,147,483,647. It also works as a marker: rangeText prints a
// limit with exactly this top as open-ended, so another limit that borrows the value loses its
// upper bound in the texts.
constexpr int kMaxFrameNumber = 2'000'000'000;

// The rows of the limits table, by name, for the readers below.
constexpr NumberLimit kFps{"--fps", 1, kMaxGifFramesPerSecond, kDefaultFramesPerSecond};
// No fallback: without the option the bound in CommandLine stays empty, which is different from a
// bound of 1.
constexpr NumberLimit kFrom{"--from", 1, kMaxFrameNumber, std::nullopt};
constexpr NumberLimit kTo{"--to", 1, kMaxFrameNumber, std::nullopt};
// Holds copies of the rows above with static lifetime, so the span numberLimits hands out stays
// valid. A new numeric option needs its row here as well as a reader in kRenderOptions.
constexpr NumberLimit kNumberLimits[] = {kFps, kFrom, kTo};

// Starts from a fresh CommandLine, so nothing read before the mistake, such as a project or an
// output path, reaches the caller along with the error.
CommandLine usageError(std::string message) {
    CommandLine line;
    line.action = Action::UsageError;
    line.usageError = std::move(message);
    return line;
}

bool isOneOf(std::string_view argument, std::span<const std::string_view> names) {
    return std::find(names.begin(), names.end(), argument) != names.end();
}

// The arguments without the desktop's options and their values. A desktop option that wants a
// value and has none is an error; an empty result means none.
std::vector<std::string> withoutDesktopOptions(std::span<const std::string> arguments,
                                               const DesktopOptions& desktop, std::string& error) {
    std::vector<std::string> left;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--") {
            // The separator is kept along with what follows it, because parseWindowArguments needs
            // it: without it, a file named "-x" after "--" would be taken for an unknown option.
            left.insert(left.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i),
                        arguments.end());
            break;
        }
        // Qt reads "--platform" as "-platform"; a desktop's options all start with one dash.
        const std::string_view name =
            std::string_view(argument).substr(argument.starts_with("--") ? 1 : 0);
        if (isOneOf(name, desktop.switches))
            continue;
        // These entries are prefixes that carry their value in the same argument, so only this one
        // argument is dropped and the next is still looked at.
        if (std::any_of(desktop.withEquals.begin(), desktop.withEquals.end(),
                        [&](std::string_view prefix) { return name.starts_with(prefix); })) {
            continue;
        }
        // The value is the next argument, whatever it looks like. With "-platform" in withValue,
        // the arguments "--platform", "offscreen", "a.kvr" leave only "a.kvr".
        if (isOneOf(name, desktop.withValue)) {
            if (i + 1 == arguments.size()) {
                // Quotes the argument as typed, not the form with one dash removed. The caller has
                // to test the error text, since an empty result is also what a call without
                // arguments gives.
                error = argument + " erwartet einen Wert.";
                return {};
            }
            ++i;
            continue;
        }
        left.push_back(argument);
    }
    return left;
}

// The whole text must be one decimal number inside the limit. std::from_chars skips no blanks and
// takes no plus sign, so " 5" and "+5" fail; "12x" fails because reading stops before the end, and
// a number too large for int fails through the error code.
std::optional<int> readWholeNumber(std::string_view text, const NumberLimit& limit) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end || value < limit.lowest ||
        value > limit.highest)
        return std::nullopt;
    return value;
}

// What an option makes of its value: nothing when it is fine, else the usage error.
using OptionReader = std::optional<std::string> (*)(CommandLine& line, std::string_view value);

// An empty value has to be refused here, because parseRender takes an empty outBase to mean that
// --export was not given.
std::optional<std::string> readExport(CommandLine& line, std::string_view value) {
    if (value.empty())
        return "--export erwartet einen Dateinamen-Anfang.";
    if (value == "-") {
        return "--export schreibt mehrere Dateien und nicht in die Standardausgabe; "
               "„-“ gilt nur mit --gif.";
    }
    line.outBase = value;
    return std::nullopt;
}

// Empty is refused for the same reason as in readExport. A value of "-" is stored like any other
// path, so whoever writes the GIF has to recognise it.
std::optional<std::string> readGif(CommandLine& line, std::string_view value) {
    if (value.empty())
        return "--gif erwartet einen Dateinamen.";
    line.gifPath = value;
    return std::nullopt;
}

// Explorer's "Als GIF exportieren" names only the project: the GIF is named after it.
std::optional<std::string> readGifBeside(CommandLine&, std::string_view) {
    // Nothing can be stored yet, since the project may come later in the arguments. parseRender
    // finds the option in its list of seen names after the loop and sets the path then.
    return std::nullopt;
}

// PROJECT minus its .kvr (in any case, as Windows matches names), plus .gif, in the same folder.
std::string gifBesideProject(std::string_view project) {
    constexpr std::string_view kProjectExtension = ".kvr";
    // Strictly longer, so that a name consisting of the extension alone is not cut down to
    // nothing: "tanz.KVR" becomes "tanz.gif", "tanz" also becomes "tanz.gif", but ".kvr" becomes
    // ".kvr.gif".
    if (project.size() > kProjectExtension.size()) {
        const std::string_view tail = project.substr(project.size() - kProjectExtension.size());
        const bool isProjectExtension = std::equal(
            tail.begin(), tail.end(), kProjectExtension.begin(), [](char a, char b) {
                // Only the project's letters are lowered, and only A to Z, so the result does not
                // depend on the locale. The constant it is compared with must therefore stay in
                // lower case.
                return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
            });
        if (isProjectExtension)
            project.remove_suffix(kProjectExtension.size());
    }
    return std::string(project) + ".gif";
}

// The names are matched exactly, so "PNG" is refused.
std::optional<std::string> readFormat(CommandLine& line, std::string_view value) {
    if (value == "bmp") {
        line.format = PictureFormat::Bmp;
    } else if (value == "png") {
        line.format = PictureFormat::Png;
    } else {
        return "--format kennt nur bmp und png, nicht „" + std::string(value) + "“.";
    }
    return std::nullopt;
}

std::optional<std::string> readFps(CommandLine& line, std::string_view value) {
    // Any whole rate above the limit is told as too fast once the command is known to be a GIF.
    NumberLimit anyRate = kFps;
    // Only the top is widened: 0 and "abc" still fail here, while 60 is stored and left for
    // parseRender to refuse. The message below nevertheless quotes the range of kFps, not the
    // widened one.
    anyRate.highest = std::numeric_limits<int>::max();
    const std::optional<int> fps = readWholeNumber(value, anyRate);
    if (!fps) {
        return "--fps erwartet eine ganze Zahl von " + rangeText(kFps) + ", nicht „" +
               std::string(value) + "“.";
    }
    line.framesPerSecond = *fps;
    return std::nullopt;
}

std::optional<std::string> readMirror(CommandLine& line, std::string_view) {
    line.mirror = true;
    return std::nullopt;
}

// `bound` refers to a field of the CommandLine being filled and is emptied when the value is bad.
// That does no harm, because parseRender then returns a separate error value instead of that line.
std::optional<std::string> readFrameNumber(std::optional<int>& bound, const NumberLimit& limit,
                                           std::string_view value) {
    bound = readWholeNumber(value, limit);
    if (!bound)
        return std::string(limit.option) + " erwartet eine Bildnummer " + rangeText(limit) +
               ", nicht „" + std::string(value) + "“.";
    return std::nullopt;
}

std::optional<std::string> readFrom(CommandLine& line, std::string_view value) {
    return readFrameNumber(line.from, kFrom, value);
}

std::optional<std::string> readTo(CommandLine& line, std::string_view value) {
    return readFrameNumber(line.to, kTo, value);
}

// One row drives parseRender: `takesValue` decides whether a value is required or forbidden, and
// `read` runs only once that is settled, so a reader without a value gets an empty view.
struct RenderOption {
    std::string_view name;
    bool takesValue;
    OptionReader read;
};

// Every option of a rendering command; --help lists the same.
constexpr std::array<RenderOption, 8> kRenderOptions = {{
    {"--export", true, readExport},
    {"--gif", true, readGif},
    {"--gif-beside", false, readGifBeside},
    {"--format", true, readFormat},
    {"--fps", true, readFps},
    {"--mirror", false, readMirror},
    {"--from", true, readFrom},
    {"--to", true, readTo},
}};

// Looks up the part before the first "=", so "--fps=30" finds "--fps"; without "=" the whole
// argument is compared. The pointer leads into the constant table and stays valid, and it is null
// for an unknown name.
const RenderOption* renderOption(std::string_view argument) {
    const std::string_view name = argument.substr(0, argument.find('='));
    const auto found =
        std::find_if(kRenderOptions.begin(), kRenderOptions.end(),
                     [&](const RenderOption& option) { return option.name == name; });
    return found == kRenderOptions.end() ? nullptr : &*found;
}

bool isRenderOption(std::string_view argument) {
    return renderOption(argument) != nullptr;
}

// The strict reading of a rendering command: every option known, none twice, one project.
CommandLine parseRender(std::span<const std::string> arguments) {
    CommandLine line;
    line.action = Action::Render;
    std::vector<std::string_view> seen;
    bool optionsEnded = false;
    // Counted rather than refused at the second file, so that mistakes in the options are reported
    // first. Until the count has been checked, line.project merely holds the last name met.
    int projects = 0;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // A lone "-" and an empty argument count as projects too, as does everything after "--",
        // even when it begins with a dash.
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            line.project = argument;
            ++projects;
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        const RenderOption* option = renderOption(argument);
        if (option == nullptr)
            return usageError("Unbekannte Option „" + std::string(argument) + "“.");
        const std::size_t equals = argument.find('=');
        // Stays empty for an option that takes none. "--fps=" also gives an empty value, and the
        // option's reader is what refuses it.
        std::string_view value;
        if (!option->takesValue) {
            if (equals != std::string_view::npos)
                return usageError(std::string(option->name) + " erwartet keinen Wert.");
        } else if (equals != std::string_view::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // The next argument is consumed even if it starts with a dash; that is what lets
            // "--gif -" work. The increment keeps the loop from reading the value again as an
            // option or project.
            value = arguments[++i];
        } else {
            return usageError(std::string(option->name) + " erwartet einen Wert.");
        }
        // The table's name is compared, not the argument, so "--fps=20" followed by "--fps 30" is
        // caught as a repetition.
        if (isOneOf(option->name, seen))
            return usageError(std::string(option->name) + " ist mehrfach angegeben.");
        seen.push_back(option->name);
        if (std::optional<std::string> error = option->read(line, value))
            return usageError(std::move(*error));
    }
    // Format and rate have defaults, so the filled-in line cannot tell whether they were given;
    // only the list of seen names can.
    const bool seenFormat = isOneOf("--format", seen);
    const bool seenFps = isOneOf("--fps", seen);
    if (isOneOf("--gif-beside", seen)) {
        if (!line.gifPath.empty())
            return usageError("--gif-beside benennt das GIF nach dem Projekt; nicht mit --gif.");
        // The general check for one project comes further down, but the GIF's name is derived from
        // the project, so the count must be right before that.
        if (projects != 1)
            return usageError("Genau eine Projektdatei angeben.");
        // From here on the path is never empty, so the checks below treat --gif-beside just like
        // --gif.
        line.gifPath = gifBesideProject(line.project);
    }
    // Equal means both are empty or both are filled, and either is wrong: exactly one output must
    // be named.
    if (line.outBase.empty() == line.gifPath.empty())
        return usageError("Genau eines von --export, --gif und --gif-beside angeben.");
    if (seenFormat && line.outBase.empty())
        return usageError("--format gilt nur mit --export; ein GIF ist immer ein GIF.");
    if ((seenFps || line.mirror) && line.gifPath.empty())
        return usageError("--fps und --mirror gelten nur mit --gif oder --gif-beside.");
    // Comes after the check that a GIF is being written: "--export b --fps 60 p.kvr" is told that
    // --fps does not belong there, while "--gif a.gif --fps 60 p.kvr" is told that 60 is too fast.
    if (line.framesPerSecond > kFps.highest) {
        return usageError("--fps " + std::to_string(line.framesPerSecond) +
                          " ist für ein GIF zu schnell: höchstens " + std::to_string(kFps.highest) +
                          " Bilder pro Sekunde, denn eine Bilddauer unter 2 Hundertstelsekunden "
                          "spielen Browser und Betrachter nicht wie geschrieben ab. Schnellere "
                          "Animationen als Einzelbilder mit --export schreiben.");
    }
    if (projects != 1)
        return usageError("Genau eine Projektdatei angeben.");
    // Equal bounds are allowed and select a single picture. With only one bound given there is
    // nothing to compare.
    if (line.from && line.to && *line.from > *line.to) {
        return usageError("--from " + std::to_string(*line.from) + " liegt hinter --to " +
                          std::to_string(*line.to) + ".");
    }
    return line;
}

}  // namespace

CommandLine parseCommandLine(std::span<const std::string> arguments,
                             const DesktopOptions& desktop) {
    const auto has = [&](std::string_view option) {
        return std::find(arguments.begin(), arguments.end(), option) != arguments.end();
    };
    // Tested before any other reading, so help is given even when the rest of the call is wrong.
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
        // Gets the arguments unfiltered: the desktop's options are not set aside for rendering, so
        // parseRender reports them as unknown.
        return parseRender(arguments);
    }
    // The window: read now, with the desktop's options set aside, so that a wrong call is told
    // with or without a display.
    std::string error;
    const std::vector<std::string> ours = withoutDesktopOptions(arguments, desktop, error);
    if (!error.empty())
        return usageError(error);
    return parseWindowArguments(ours);
}

CommandLine parseWindowArguments(std::span<const std::string> arguments) {
    std::vector<std::string_view> names;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        if (!optionsEnded && argument == "--") {
            // Only the first separator is swallowed; a second "--" counts as a file name.
            optionsEnded = true;
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            return usageError("Unbekannte Option „" + argument + "“.");
        } else {
            names.push_back(argument);
        }
    }
    // Checked after the loop, so an unknown option anywhere is reported before a surplus file.
    if (names.size() > 1)
        return usageError("Nur eine Projektdatei kann geöffnet werden.");
    // The action is already Window by default, and without a name the project stays empty, which
    // stands for a new one.
    CommandLine line;
    if (!names.empty())
        line.project = names.front();
    return line;
}

std::span<const NumberLimit> numberLimits() {
    return kNumberLimits;
}

std::string rangeText(const NumberLimit& limit) {
    if (limit.highest == kMaxFrameNumber)
        return "ab " + std::to_string(limit.lowest);
    return std::to_string(limit.lowest) + " bis " + std::to_string(limit.highest);
}

std::vector<StatusMeaning> exitStatuses() {
    return {
        {kSuccess,
         "Erledigt: die Bilder oder das GIF sind geschrieben, die Hilfe oder die "
         "Version ist ausgegeben, oder das Fenster wurde geschlossen."},
        {kFailure,
         "Eine Datei konnte nicht gelesen oder geschrieben werden (die Meldung auf der "
         "Standardfehlerausgabe nennt sie und den Grund), die Hilfe oder die Version "
         "konnte nicht vollständig ausgegeben werden, oder das Fenster konnte nicht "
         "starten oder hat seine grafische Oberfläche verloren."},
        {kUsage,
         "Falscher Aufruf: eine unbekannte Option, ein fehlender oder ungültiger Wert, "
         "mehr als eine Projektdatei, --fps über " +
             std::to_string(kFps.highest) +
             ", --export - oder --gif - auf einem Terminal; gemeldet, bevor eine "
             "grafische Oberfläche gesucht wird."},
    };
}

// The version is joined to its neighbours at compile time, so KELVARO_VERSION must be a string
// literal.
std::string versionText() {
    return "Kelvaro " KELVARO_VERSION "\n";
}

std::string usageErrorText(std::string_view problem) {
    return "kelvaro: " + std::string(problem) + "\nHilfe: kelvaro --help\n";
}

namespace {

// Breaks the text into lines of at most `width` characters (counted as code points), each
// begun with `indent`.
std::string wrapped(std::string_view text, std::size_t width, std::string_view indent) {
    // Skips UTF-8 continuation bytes, those of the form 10xxxxxx: "ä" is two bytes but counts as
    // one character, so German text is not wrapped too early.
    const auto length = [](std::string_view s) {
        return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }));
    };
    std::string out;
    std::string line;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t stop = text.find(' ', start);
        if (stop == std::string_view::npos)
            stop = text.size();
        const std::string_view word = text.substr(start, stop - start);
        // The 1 is the space before the word. The indent is not part of `width`, and a word longer
        // than `width` is never split but gets a line to itself.
        if (!line.empty() && length(line) + 1 + length(word) > width) {
            out.append(indent).append(line).append("\n");
            line.clear();
        }
        if (!line.empty())
            line += ' ';
        line += word;
        // After the last word this passes the end of the text, which ends the loop; the line still
        // being gathered is written below.
        start = stop + 1;
    }
    if (!line.empty())
        out.append(indent).append(line).append("\n");
    return out;
}

}  // namespace

std::string helpText(const DesktopOptions& desktop) {
    std::string help =
        "Aufruf: kelvaro [PROJEKT.kvr]\n"
        "       kelvaro --export BASIS [--format bmp|png] [--from A] [--to B] PROJEKT.kvr\n"
        "       kelvaro --gif DATEI.gif [--fps N] [--mirror] [--from A] [--to B] PROJEKT.kvr\n"
        "       kelvaro --gif-beside [--fps N] [--mirror] [--from A] [--to B] PROJEKT.kvr\n"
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
        "                    „--gif -“ schreibt es in die Standardausgabe, wenn diese kein\n"
        "                    Terminal ist (--export nicht)\n"
        "  --gif-beside      das GIF neben das Projekt, benannt wie dieses: PROJEKT.gif\n"
        "                    im selben Ordner wie PROJEKT.kvr\n"
        "  --fps N           Bilder pro Sekunde des GIF wie in der Vorschau, " +
        rangeText(kFps) + "\n" + "                    (Vorgabe " + std::to_string(*kFps.fallback) +
        "); schnellere GIFs spielen Betrachter langsamer ab\n"
        "  --mirror          das GIF aus den gespiegelten Bildern\n"
        "  --from A --to B   nur die Bilder A bis B, " +
        rangeText(kFrom) +
        " gezählt wie im Bildstreifen\n"
        "\n"
        "  --help            diese Hilfe\n"
        "  --version         die Version\n"
        "\n";
    if (!desktop.help.empty())
        help += std::string(desktop.help) + "\n";
    help += wrapped(
        "Ein Pfad, der auf eine benannte Pipe oder ein Gerät zeigt, wird direkt "
        "beschrieben; " +
            files::listOfTargets(files::refusedTargetKinds()) + " wird nicht überschrieben.",
        78, "");
    help += "\nRückgabewert:\n";
    // The wrapped text is indented by 5 and 73 wide, which fits the 78 used above. Cutting 3 of
    // the first line's 5 spaces makes room for two blanks and the status digit, so "  0  Erledigt"
    // lines up with the lines after it. This relies on one-digit statuses and on meanings that are
    // not empty, as substr throws when the text is shorter than 3.
    for (const StatusMeaning& status : exitStatuses())
        help +=
            "  " + std::to_string(status.status) + wrapped(status.meaning, 73, "     ").substr(3);
    return help;
}

}  // namespace kelvaro::cli
