/*
 * Runs a command line that needs no window and turns its outcome into an exit status.
 * runWithoutWindow picks the action; a render loads the poses, settles the range of pictures and
 * goes on to either separate picture files or one GIF. The range is counted from 1 on the command
 * line and in messages, but from 0 with both ends included once it reaches writePictures and
 * writeGif. The Document belongs to runRenderCommand and is lent to these writers by reference.
 * Failures end as a German message on the `messages` stream, apart from the data on standard
 * output.
 */
#include "cli/render_command.h"

#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "cli/gif_writer.h"
#include "cli/png_writer.h"
#include "messages/file_errors.h"
#include "platform/files.h"
#include "preview/preview.h"
#include "project/project_io.h"
#include "raster/mirror.h"
#include "render/draw_frame.h"
#include "render/export_images.h"

namespace kelvaro::cli {

namespace {

// Ends the text with exactly one line break unless it is empty or already has one, and flushes so
// that the message shows at once.
void say(std::FILE* messages, const std::string& text) {
    std::fputs(text.c_str(), messages);
    if (!text.empty() && text.back() != '\n')
        std::fputc('\n', messages);
    std::fflush(messages);
}

// "Frames done of total" on one line that overwrites itself, for a person watching a terminal.
class ProgressLine {
public:
    ProgressLine(std::FILE* messages, bool shown, int total)
        : messages_(messages), shown_(shown), total_(total) {}
    // The carriage return goes back to the start of the line without erasing it, so a shorter text
    // would leave old characters behind. With no line break to push it out, the text needs the
    // flush.
    void step(int done) {
        if (!shown_)
            return;
        std::fprintf(messages_, "\rBild %d von %d", done, total_);
        std::fflush(messages_);
        started_ = true;
    }
    // Writes the line break only after a step was shown, so a hidden or unused line leaves no
    // blank one, and a second call does nothing. It must come before any message, which would
    // otherwise continue the progress line.
    void end() {
        if (started_)
            std::fputc('\n', messages_);
        started_ = false;
    }

private:
    std::FILE* messages_;
    bool shown_;
    int total_;
    bool started_ = false;
};

// Both ends count: pictures 2 to 5 of the command arrive as first 1 and last 4, giving a total of
// 4 - 1 + 1 = 4. For a format other than PNG the target keeps its own default extension and
// encoder.
int writePictures(Document& doc, const CommandLine& command, int first, int last,
                  std::FILE* messages, bool progressLine) {
    ExportTarget target;
    target.base = command.outBase;
    if (command.format == PictureFormat::Png) {
        target.extension = ".png";
        target.encode = encodePng;
    }
    target.first = first;
    target.last = last;
    target.stopAtFirstFailure = true;
    ProgressLine progress(messages, progressLine, last - first + 1);
    const ExportReport report = exportPictures(doc, target, [&](int done) {
        progress.step(done);
        return true;
    });
    progress.end();
    // The export stops at the first failure, so the front entry is the picture that firstReason
    // explains.
    if (!report.failed.empty()) {
        say(messages, "Das Bild „" + report.failed.front() +
                          "“ konnte nicht geschrieben werden:\n" + report.firstReason);
        return kFailure;
    }
    return kSuccess;
}

int writeGif(Document& doc, const CommandLine& command, int first, int last, std::FILE* messages,
             bool progressLine) {
    // Each picture is drawn from its pose when the encoder asks for it, into one kept buffer,
    // exactly as the export draws it: no onion skin, no handles.
    Image drawn;
    Image mirrored;
    // The return type is spelled out because a lambda would otherwise return a copy, and the
    // reference handed to the encoder would dangle. The next call overwrites the same buffers,
    // which PictureAt allows. Since the encoder may ask for a picture again, drawing depends only
    // on k and the unchanged poses.
    const PictureAt picture = [&](int k) -> const Image& {
        renderPicture(drawn, doc.frames.at(first + k).bones);
        if (!command.mirror)
            return drawn;
        mirrorLeftRight(drawn, mirrored);
        return mirrored;
    };
    const bool toStandardOutput = command.gifPath == "-";
    // Shared by all failures below; it ends in a line break so that the reason stands on its own
    // line.
    const std::string cannot =
        toStandardOutput
            ? std::string("Das GIF konnte nicht in die Standardausgabe geschrieben werden:\n")
            : "Das GIF „" + command.gifPath + "“ konnte nicht geschrieben werden:\n";
    ProgressLine progress(messages, progressLine, last - first + 1);
    GifResult gif;
    try {
        gif = encodeGif(last - first + 1, picture, playbackInterval(command.framesPerSecond),
                        [&](int done) { progress.step(done); });
    } catch (const std::bad_alloc&) {
        // Running out of memory while drawing or encoding takes the same path as an encoder error,
        // so the progress line is still ended first.
        gif.error = "Nicht genug Arbeitsspeicher";
    }
    progress.end();
    if (gif.tooManyColours) {
        // The encoder counts from 0 within the range: with first 4 and a reported 2, the message
        // names picture 4 + 2 + 1 = 7.
        say(messages, cannot + "Bild " + std::to_string(first + *gif.tooManyColours + 1) +
                          " hat mehr als " + std::to_string(kGifMaxColours) +
                          " Farben; ein GIF-Bild fasst nicht mehr.");
        return kFailure;
    }
    if (!gif.error.empty()) {
        say(messages, cannot + gif.error);
        return kFailure;
    }
    // Writing starts only once the whole GIF is in memory, so a failed encoding leaves an existing
    // file untouched.
    const std::optional<files::Error> error = toStandardOutput
                                                  ? files::writeStandardOutput(gif.bytes)
                                                  : files::replaceFile(command.gifPath, gif.bytes);
    if (error) {
        say(messages, cannot + files::describe(*error));
        return kFailure;
    }
    return kSuccess;
}

// Writes the text to standard output, all of it or a message saying why not.
int answer(const std::string& text, std::FILE* messages) {
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    if (const std::optional<files::Error> error = files::writeStandardOutput(bytes)) {
        say(messages,
            "kelvaro: Die Ausgabe konnte nicht geschrieben werden: " + files::describe(*error));
        return kFailure;
    }
    return kSuccess;
}

}  // namespace

int reportUsageError(std::string_view problem, std::FILE* messages) {
    say(messages, usageErrorText(problem));
    return kUsage;
}

int runWithoutWindow(const CommandLine& command, const DesktopOptions& desktop, std::FILE* messages,
                     bool progressLine) {
    switch (command.action) {
        case Action::Help:
            return answer(helpText(desktop), messages);
        case Action::Version:
            return answer(versionText(), messages);
        case Action::UsageError:
            return reportUsageError(command.usageError, messages);
        case Action::Render:
            // A GIF on a terminal would only garble it; compressors refuse the same.
            if (command.gifPath == "-" && files::standardOutputIsTerminal()) {
                return reportUsageError(
                    "--gif - schreibt das GIF in die Standardausgabe, und die ist ein Terminal. "
                    "Die Ausgabe in eine Datei oder Pipe umleiten oder nach --gif einen "
                    "Dateinamen angeben.",
                    messages);
            }
            return runRenderCommand(command, messages, progressLine);
        case Action::Window:
            break;  // main() starts the window
    }
    // Reached for Action::Window, which has nothing to do here.
    return kUsage;
}

int runRenderCommand(const CommandLine& command, std::FILE* messages, bool progressLine) {
    // The poses are all the command needs: each frame is drawn when it is written, so a long
    // animation never holds more than a picture or two.
    Document doc;
    const LoadResult loaded = readProjectPoses(command.project, doc.frames);
    if (loaded.outcome != LoadOutcome::Loaded) {
        // The loader's own message is preferred; the general sentence stands in when it gave none.
        say(messages, loaded.message.empty()
                          ? "Das Projekt „" + command.project + "“ wurde nicht geladen."
                          : loaded.message);
        return kFailure;
    }
    const int count = doc.frames.size();
    // Missing ends mean the first and the last picture. A project without frames is refused too,
    // since from is then at least the default 1 and exceeds a count of 0.
    const int from = command.from.value_or(1);
    const int to = command.to.value_or(count);
    if (from > count || to > count) {
        // Names the first end that does not exist: with 3 pictures, from 2 and to 5, it says that
        // picture 5 is missing.
        return reportUsageError("Das Projekt „" + command.project + "“ hat " +
                                    std::to_string(count) + (count == 1 ? " Bild" : " Bilder") +
                                    "; Bild " + std::to_string(from > count ? from : to) +
                                    " gibt es nicht.",
                                messages);
    }
    const int status = command.gifPath.empty()
                           ? writePictures(doc, command, from - 1, to - 1, messages, progressLine)
                           : writeGif(doc, command, from - 1, to - 1, messages, progressLine);
    return status;
}

}  // namespace kelvaro::cli
