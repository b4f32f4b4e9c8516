/*
 * Checks how a list of words becomes a CommandLine, whose action says whether to open the window,
 * render, show the help or the version, or refuse the call. Rows of a table go through parse(),
 * which adds the options of a made-up desktop, and the resulting fields are compared. Refusals are
 * judged by a fragment of the German message, so the rest of a sentence can be reworded without
 * touching the tables. The later tests tie the help text to the tables of number ranges and exit
 * statuses, so that neither can change alone. Project names are mere words here: the tests create
 * no such files.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/text.h"

namespace kelvaro::cli {
namespace {

// A desktop that takes options of its own, as Qt does.
constexpr std::string_view kWithValue[] = {"-platform", "-display",    "-style",
                                           "-geometry", "-stylesheet", "-name"};
// Options that stand alone, whereas an entry of kWithValue takes the next word with it. In
// "-nograb -name n" the "n" therefore belongs to -name and is not read as a project.
constexpr std::string_view kSwitches[] = {"-reverse", "-nograb"};
// Prefixes that carry their value in the same word. A toolkit option written with = needs its own
// entry here: "-style=Fusion" passes, while "-platform=xcb" is refused although -platform itself
// is known.
constexpr std::string_view kWithEquals[] = {"-style=", "-qmljsdebugger="};
// The last field is the desktop's own sentence for the help text, which the help test looks for
// word for word.
const DesktopOptions kToolkit{kWithValue, kSwitches, kWithEquals, "Toolkit-Optionen gelten."};

// The list holds the arguments alone, without the program's name in front, so an empty list stands
// for a plain start.
CommandLine parse(const std::vector<std::string>& arguments) {
    return parseCommandLine(arguments, kToolkit);
}

// The text with every run of blanks and line breaks made one blank.
std::string flowed(const std::string& text) {
    // Blanks at the start vanish because out is still empty, but a run at the end leaves one
    // blank: "  0  ok\n" becomes "0 ok ".
    std::string out;
    for (const char c : text) {
        // Only the space and the line feed count as blank; a tab would stay in the text and could
        // make a comparison fail.
        const bool blank = c == ' ' || c == '\n';
        if (!blank)
            out += c;
        else if (!out.empty() && out.back() != ' ')
            out += ' ';
    }
    return out;
}

// Only the action is compared here. An export or a GIF option makes the call a render, while
// toolkit options leave it a window start. "-v" is refused rather than taken for --version,
// although "-h" does stand for --help.
TEST(ParseCommandLine, OwnOptionsDecideAndTheRestIsLeftForTheWindow) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        Action action;
    } cases[] = {
        {"nothing", {}, Action::Window},
        {"a project", {"walk.kvr"}, Action::Window},
        {"toolkit options", {"-platform", "offscreen", "walk.kvr"}, Action::Window},
        {"unknown option", {"--foo"}, Action::UsageError},
        {"no short version", {"-v"}, Action::UsageError},
        {"two projects", {"a.kvr", "b.kvr"}, Action::UsageError},
        {"help", {"--help"}, Action::Help},
        {"short help", {"-h"}, Action::Help},
        {"help wins over a render", {"--export", "out", "--help", "walk.kvr"}, Action::Help},
        {"version", {"--version"}, Action::Version},
        {"export", {"--export", "out/walk", "walk.kvr"}, Action::Render},
        {"gif", {"--gif", "walk.gif", "walk.kvr"}, Action::Render},
        {"gif beside the project", {"--gif-beside", "walk.kvr"}, Action::Render},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse(c.arguments).action, c.action) << c.name;
}

TEST(ParseCommandLine, RenderOptionsAreReadWithTheirValues) {
    // Mixes both ways of giving a value, "--from 2" as two words and "--to=5" as one, and puts the
    // options in front of the project.
    const CommandLine png = parse(std::vector<std::string>{
        "--format", "png", "--from", "2", "--to=5", "--export", "out/w", "walk.kvr"});
    ASSERT_EQ(png.action, Action::Render) << png.usageError;
    EXPECT_EQ(png.outBase, "out/w");
    EXPECT_EQ(png.format, PictureFormat::Png);
    EXPECT_EQ(png.from, 2);
    EXPECT_EQ(png.to, 5);
    EXPECT_EQ(png.project, "walk.kvr");
    EXPECT_TRUE(png.gifPath.empty());

    // Here the project comes first, so its place among the options must not matter. An omitted
    // --from stays without a value instead of becoming 1, and the picture format keeps its default
    // even though a GIF does not use it.
    const CommandLine gif =
        parse(std::vector<std::string>{"walk.kvr", "--gif", "w.gif", "--fps", "7", "--mirror"});
    ASSERT_EQ(gif.action, Action::Render) << gif.usageError;
    EXPECT_EQ(gif.gifPath, "w.gif");
    EXPECT_EQ(gif.framesPerSecond, 7);
    EXPECT_TRUE(gif.mirror);
    EXPECT_FALSE(gif.from.has_value());
    EXPECT_EQ(gif.format, PictureFormat::Bmp);

    // After "--" a word is no longer read as an option, which is the way to name a project that
    // starts with a dash.
    const CommandLine defaults =
        parse(std::vector<std::string>{"--gif", "w.gif", "--", "-odd.kvr"});
    ASSERT_EQ(defaults.action, Action::Render) << defaults.usageError;
    EXPECT_EQ(defaults.framesPerSecond, 20);
    EXPECT_FALSE(defaults.mirror);
    EXPECT_EQ(defaults.project, "-odd.kvr");
}

// Some calls appear twice because two parts of one message are checked. A rate of 51 is refused
// since a frame would last 100 / 51, about 1.96 hundredths of a second, below the 2 the message
// asks for. Values that are not usable numbers, such as "12x" or one too long for 32 bits, must be
// quoted back in the message.
TEST(ParseCommandLine, MistakesAreUsageErrorsThatSayWhat) {
    struct Case {
        std::vector<std::string> arguments;
        const char* says;
    } cases[] = {
        {{"--export", "out", "--gif", "w.gif", "p.kvr"}, "Genau eines"},
        {{"--format", "png", "p.kvr"}, "Genau eines"},
        {{"--export", "out"}, "Projektdatei"},
        {{"--export", "out", "a.kvr", "b.kvr"}, "Projektdatei"},
        {{"--export"}, "--export erwartet"},
        {{"--export", "", "p.kvr"}, "--export erwartet"},
        {{"--export", "out", "--format", "jpg", "p.kvr"}, "jpg"},
        {{"--gif", "w.gif", "--format", "png", "p.kvr"}, "--format gilt nur"},
        {{"--export", "out", "--fps", "10", "p.kvr"}, "nur mit --gif"},
        {{"--export", "out", "--mirror", "p.kvr"}, "nur mit --gif"},
        {{"--gif", "w.gif", "--fps", "0", "p.kvr"}, "1 bis 50"},
        {{"--gif", "w.gif", "--fps", "51", "p.kvr"}, "höchstens 50"},
        {{"--gif", "w.gif", "--fps", "51", "p.kvr"}, "unter 2 Hundertstelsekunden"},
        {{"--gif", "w.gif", "--fps=1000", "p.kvr"}, "mit --export"},
        {{"--export", "-", "p.kvr"}, "„-“ gilt nur mit --gif"},
        {{"--export=-", "p.kvr"}, "Standardausgabe"},
        {{"--gif", "w.gif", "--fps", "12x", "p.kvr"}, "12x"},
        {{"--gif", "w.gif", "--fps", "-3", "p.kvr"}, "-3"},
        {{"--gif", "w.gif", "--from", "0", "p.kvr"}, "ab 1"},
        {{"--gif", "w.gif", "--to", "99999999999", "p.kvr"}, "99999999999"},
        {{"--gif", "w.gif", "--from", "5", "--to", "3", "p.kvr"}, "--from 5 liegt hinter --to 3"},
        {{"--gif", "w.gif", "--from", "1", "--from", "2", "p.kvr"}, "mehrfach"},
        {{"--gif", "w.gif", "--mirror", "--mirror", "p.kvr"}, "mehrfach"},
        {{"--gif", "w.gif", "--loop", "p.kvr"}, "--loop"},
        {{"--gif-beside", "--gif", "w.gif", "p.kvr"}, "nicht mit --gif"},
        {{"--gif-beside", "--export", "out", "p.kvr"}, "Genau eines"},
        {{"--gif-beside", "--format", "png", "p.kvr"}, "--format gilt nur"},
        {{"--gif-beside"}, "Genau eine Projektdatei"},
        {{"--gif-beside", "a.kvr", "b.kvr"}, "Genau eine Projektdatei"},
        {{"--gif-beside=w.gif", "p.kvr"}, "erwartet keinen Wert"},
        {{"--gif-beside", "--gif-beside", "p.kvr"}, "mehrfach"},
    };
    for (const Case& c : cases) {
        // The checks below do not stop the loop, so one run lists all rows that fail.
        const CommandLine line = parse(c.arguments);
        EXPECT_EQ(line.action, Action::UsageError) << c.says;
        EXPECT_TRUE(contains(line.usageError, c.says)) << c.says << ": " << line.usageError;
    }
}

// 50 is the highest rate because its frames last exactly 100 / 50 = 2 hundredths of a second.
TEST(ParseCommandLine, GifRatesUpToFiftyAndStandardOutputAreAccepted) {
    for (const char* fps : {"1", "12", "49", "50"}) {
        const CommandLine line =
            parse(std::vector<std::string>{"--gif", "w.gif", "--fps", fps, "p.kvr"});
        ASSERT_EQ(line.action, Action::Render) << fps << ": " << line.usageError;
        // Turning the number back into text shows that the value was read whole: "12" must not end
        // up as 1.
        EXPECT_EQ(std::to_string(line.framesPerSecond), fps);
    }
    // A lone dash is a value here, not an option, and is passed on unchanged as the GIF's path.
    // With --export the same dash is refused, as the table of mistakes shows.
    const CommandLine out = parse(std::vector<std::string>{"--gif", "-", "p.kvr"});
    ASSERT_EQ(out.action, Action::Render) << out.usageError;
    EXPECT_EQ(out.gifPath, "-");
    EXPECT_EQ(out.project, "p.kvr");
}

// Explorer's verb passes only the project: the GIF takes its name and folder, whatever the
// case of the extension, and the GIF's other options keep their meaning.
TEST(ParseCommandLine, GifBesideNamesTheGifAfterTheProjectInItsFolder) {
    // Only a final .kvr of the file name is replaced. A dot in a folder's name does not count,
    // "lauf.kvr.kvr" loses just its last ending, and a foreign ending is kept with .gif added.
    // ".kvr" is a whole name rather than an ending, so it becomes ".kvr.gif". Paths with
    // backslashes are expected to work on all systems, since no row depends on the platform.
    struct Case {
        std::string project;
        const char* gif;
    } cases[] = {
        {"walk.kvr", "walk.gif"},
        {"C:\\Users\\Anna\\Documents\\Mein Lauf.KVR", "C:\\Users\\Anna\\Documents\\Mein Lauf.gif"},
        {"/home/anna/lauf.Kvr", "/home/anna/lauf.gif"},
        {"ordner.kvr/lauf", "ordner.kvr/lauf.gif"},
        {"lauf.kvr.kvr", "lauf.kvr.gif"},
        {"notiz.txt", "notiz.txt.gif"},
        {".kvr", ".kvr.gif"},
    };
    for (const Case& c : cases) {
        // The "--" stands between the option and the project, so --gif-beside must not take the
        // next word as its value.
        const CommandLine line = parse({"--gif-beside", "--", c.project});
        ASSERT_EQ(line.action, Action::Render) << c.project << ": " << line.usageError;
        EXPECT_EQ(line.gifPath, c.gif) << c.project;
        EXPECT_EQ(line.project, c.project);
        EXPECT_EQ(line.framesPerSecond, kDefaultFramesPerSecond);
        EXPECT_TRUE(line.outBase.empty());
    }
    // The project comes last, after options that follow --gif-beside, so the GIF's name can be
    // settled only once the whole line has been read.
    const CommandLine options =
        parse({"--fps", "12", "--gif-beside", "--mirror", "--from", "2", "lauf.kvr"});
    ASSERT_EQ(options.action, Action::Render) << options.usageError;
    EXPECT_EQ(options.gifPath, "lauf.gif");
    EXPECT_EQ(options.framesPerSecond, 12);
    EXPECT_TRUE(options.mirror);
    EXPECT_EQ(options.from, 2);
}

// The window's arguments are read before any display is looked at: the toolkit's own options
// (with their values) are set aside, everything else must be one project file at most.
TEST(ParseCommandLine, WindowArgumentsAreCheckedWithTheToolkitsOptionsSetAside) {
    // Toolkit options are accepted with one dash or two, though the tables list them with one. A
    // value is skipped together with its option: in "-display :0" the ":0" must not count as a
    // project. After "--" even "-platform" is a file name.
    struct Case {
        std::vector<std::string> arguments;
        Action action;
        const char* project;  // Window: the project; UsageError: part of the message
    } cases[] = {
        {{"-platform", "xcb", "walk.kvr"}, Action::Window, "walk.kvr"},
        {{"--platform", "offscreen"}, Action::Window, ""},
        {{"-style=Fusion", "--reverse", "-display", ":0", "-geometry", "9x9", "w.kvr"},
         Action::Window,
         "w.kvr"},
        {{"-stylesheet", "a.qss", "-qmljsdebugger=port:1", "-nograb", "-name", "n"},
         Action::Window,
         ""},
        {{"--", "-platform"}, Action::Window, "-platform"},
        {{"-platform"}, Action::UsageError, "-platform erwartet einen Wert"},
        {{"-platform=xcb"}, Action::UsageError, "-platform=xcb"},
        {{"-platform", "xcb", "a.kvr", "b.kvr"}, Action::UsageError, "Nur eine Projektdatei"},
        {{"--fullscreen", "-platform", "xcb"}, Action::UsageError, "--fullscreen"},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(c.arguments);
        // Failures are labelled with the first word, so a row added here needs at least one
        // argument.
        const std::string trace = c.arguments.front();
        ASSERT_EQ(line.action, c.action) << trace << ": " << line.usageError;
        // The assertion above has already matched the action, so the row's own action can decide
        // what its last column means.
        if (c.action == Action::Window) {
            EXPECT_EQ(line.project, c.project) << trace;
        } else {
            EXPECT_TRUE(contains(line.usageError, c.project)) << trace << ": " << line.usageError;
        }
    }
}

// This entry point is given no desktop options, so a word with a leading dash is refused unless
// "--" comes before it.
TEST(ParseWindowArguments, NothingOrOneProjectFile) {
    EXPECT_EQ(parseWindowArguments({}).action, Action::Window);
    EXPECT_EQ(parseWindowArguments({}).project, "");
    const std::vector<std::string> one = {"Mein Lauf.kvr"};
    EXPECT_EQ(parseWindowArguments(one).project, "Mein Lauf.kvr");
    const std::vector<std::string> dashed = {"--", "-lauf.kvr"};
    EXPECT_EQ(parseWindowArguments(dashed).project, "-lauf.kvr");

    const std::vector<std::string> two = {"a.kvr", "b.kvr"};
    EXPECT_EQ(parseWindowArguments(two).action, Action::UsageError);
    const std::vector<std::string> unknown = {"--fullscreen"};
    const CommandLine line = parseWindowArguments(unknown);
    EXPECT_EQ(line.action, Action::UsageError);
    EXPECT_TRUE(contains(line.usageError, "--fullscreen"));
}

// The version is written out here, so a new release has to change this line as well. The parts
// looked for in the help are short enough not to depend on where its lines break.
TEST(HelpAndVersion, GermanTextsNamingEveryOptionAndTheVersion) {
    EXPECT_EQ(versionText(), "Kelvaro 2.3\n");
    const std::string help = helpText(kToolkit);
    for (const char* part :
         {"Aufruf: kelvaro", "--export BASIS", "--format", "--gif DATEI.gif", "--fps", "--mirror",
          "--from A", "--to B", "--gif-beside", "PROJEKT.gif", "--help", "--version",
          "Projekt laden", "Rückgabewert", "Toolkit-Optionen gelten.", "--gif -", "Standardausgabe",
          "1 bis 50", "ersten Datei"}) {
        EXPECT_TRUE(contains(help, part)) << part;
    }
}

// A desktop that takes no options of its own (Win32) leaves Qt's words wrong calls, told before
// anything starts, and its help names no such options.
TEST(ParseCommandLine, ADesktopWithoutOptionsOfItsOwnRefusesTheToolkitsWords) {
    // Default-made options have empty tables and no sentence for the help.
    const DesktopOptions none;
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-style", "fusion", "walk.kvr"},
          std::vector<std::string>{"-platform", "offscreen"},
          std::vector<std::string>{"-reverse"}}) {
        // The first word must be the one named in the message. With "-style fusion walk.kvr" that
        // is -style, not a complaint about two project files.
        const CommandLine line = parseCommandLine(arguments, none);
        EXPECT_EQ(line.action, Action::UsageError) << arguments.front();
        EXPECT_TRUE(contains(line.usageError, "Unbekannte Option „" + arguments.front()))
            << line.usageError;
    }
    EXPECT_EQ(parseCommandLine(std::vector<std::string>{"walk.kvr"}, none).project, "walk.kvr");
    EXPECT_FALSE(contains(helpText(none), "Optionen wie -platform"));
    EXPECT_FALSE(contains(helpText(none), "Toolkit"));
}

// Each row of the limits table is what the reader enforces: both ends taken, one beyond either
// refused in words that give the range, and the default when the option is left out.
TEST(NumberLimits, EveryRangeIsEnforcedAtBothEnds) {
    // Builds a GIF call because --fps is refused without --gif. The value is a long long so that
    // one step beyond a limit can be written even where the limit is the largest int.
    const auto commandWith = [](std::string_view option, long long value) {
        return parse({"--gif", "w.gif", std::string(option), std::to_string(value), "p.kvr"});
    };
    // Without this an empty table would let the loop below pass with nothing checked.
    ASSERT_FALSE(numberLimits().empty());
    for (const NumberLimit& limit : numberLimits()) {
        SCOPED_TRACE(std::string(limit.option));
        // For --fps these are 1 and 50, and the next loop tries 0 and 51.
        for (const long long inside :
             {static_cast<long long>(limit.lowest), static_cast<long long>(limit.highest)}) {
            const CommandLine line = commandWith(limit.option, inside);
            EXPECT_EQ(line.action, Action::Render) << inside << ": " << line.usageError;
        }
        for (const long long outside : {static_cast<long long>(limit.lowest) - 1,
                                        static_cast<long long>(limit.highest) + 1}) {
            const CommandLine line = commandWith(limit.option, outside);
            EXPECT_EQ(line.action, Action::UsageError) << outside;
            EXPECT_TRUE(contains(line.usageError, std::string(limit.option))) << line.usageError;
        }
        // Only the message for a value that is too low is held to the exact range text; for --fps
        // 51 the table of mistakes expects "höchstens 50".
        const CommandLine tooLow = commandWith(limit.option, limit.lowest - 1LL);
        EXPECT_TRUE(contains(tooLow.usageError, rangeText(limit))) << tooLow.usageError;
        EXPECT_TRUE(contains(helpText(kToolkit), rangeText(limit))) << rangeText(limit);
    }
    // The row for --fps has to stay first in the table, because these lines reach it by its index.
    const CommandLine plain = parse({"--gif", "w.gif", "p.kvr"});
    EXPECT_EQ(plain.framesPerSecond, numberLimits()[0].fallback);
    EXPECT_EQ(numberLimits()[0].option, "--fps");
    EXPECT_EQ(rangeText(numberLimits()[0]), "1 bis 50");
}

TEST(ExitStatuses, TheTableHoldsTheStatusesTheProgramEndsWithAndTheHelpExplainsEach) {
    // The order of the rows is fixed too, and the size is asserted first so that the indexing
    // below stays within the table.
    const std::vector<StatusMeaning> statuses = exitStatuses();
    ASSERT_EQ(statuses.size(), 3u);
    EXPECT_EQ(statuses[0].status, kSuccess);
    EXPECT_EQ(statuses[1].status, kFailure);
    EXPECT_EQ(statuses[2].status, kUsage);
    // The help may break a meaning across lines, so its breaks are flattened before the search.
    // The meanings themselves are not flattened and must hold single blanks only.
    const std::string help = flowed(helpText(kToolkit));
    for (const StatusMeaning& status : statuses)
        EXPECT_TRUE(contains(help, std::to_string(status.status) + " " + status.meaning))
            << status.meaning;
    EXPECT_TRUE(contains(statuses[2].meaning, "--fps über 50"));
}

TEST(UsageErrors, OneFormForEveryWrongCall) {
    // The message is framed by the program's name and a pointer to --help, and the text ends its
    // last line itself.
    EXPECT_EQ(usageErrorText("Unbekannte Option „-x“."),
              "kelvaro: Unbekannte Option „-x“.\nHilfe: kelvaro --help\n");
}

// What the file layer refuses to write over is said as it holds on the system the program runs
// on: Windows has no sockets or block devices to name.
TEST(HelpAndVersion, TheTargetsNeverWrittenOverAreTheFileLayersOwn) {
    // A plain desktop is enough, as this sentence does not come from the toolkit.
    const std::string help = flowed(helpText(DesktopOptions{}));
#ifdef _WIN32
    // The search text includes the end of the sentence before, so nothing may be inserted between
    // the two.
    EXPECT_TRUE(contains(help, "beschrieben; ein Ordner wird nicht überschrieben.")) << help;
    EXPECT_FALSE(contains(help, "Socket"));
#else
    EXPECT_TRUE(
        contains(help, "ein Ordner, ein Socket oder ein Blockgerät wird nicht überschrieben."))
        << help;
#endif
}

}  // namespace
}  // namespace kelvaro::cli
