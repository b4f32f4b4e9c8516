#include "app/application.h"

#include <memory>
#include <string>

#include "app/ui_layout.h"
#include "base/layout.h"
#include "base/numbers.h"
#include "edit/frame_operations.h"
#include "edit/inbetween_series.h"
#include "edit/onion_skin.h"
#include "figure/pose.h"
#include "platform/platform.h"
#include "project/project_io.h"
#include "raster/image.h"
#include "render/draw_frame.h"
#include "render/export_images.h"

namespace kelvaro {

namespace {

// While a bone is dragged the pose follows the pointer pass by pass, read this often.
constexpr std::int64_t kDragPollMs = 2;
constexpr int kStartupOnionCount = 5;
// Shorter work is over before a progress box would be worth opening.
constexpr std::int64_t kSeriesProgressFrom = 100;
constexpr std::int64_t kLoadProgressFrom = 100;
constexpr std::int64_t kExportProgressFrom = 10;
const FileFilter kProjectFilter{"Kelvaro Projekt", "*.kvr"};

bool createMainWindow(AppState& state) {
    if (!platform::openMainWindow(mainWindowSpec()))
        return false;
    const auto menus = menuSpecs();
    platform::createMenuBar(menus);
    const auto shortcuts = shortcutSpecs();
    platform::bindShortcuts(shortcuts);
    const auto buttons = toolbarSpecs();
    platform::createToolbar(buttons, kToolbarIconSize);
    platform::createStatusBar(statusBarSpec());
    const MainWindowGadgets gadgets = mainWindowGadgets();
    platform::createCanvas(kEditorCanvas, kMainWindow, gadgets.editorCanvas,
                           platform::CanvasFocus::Never);
    state.doc.strip = createFrameStrip(kStripCanvas, gadgets.strip);
    return true;
}

// Pose editing reads the pointer when it runs, not where the triggering event happened.
Point pointerOnCanvas() {
    return canvasPointFromWindow(platform::pointerOverMainWindow());
}

// The frame the editor's actions work on: the selected one, or while the preview is open the one
// it shows.
int currentFrame(const AppState& state) {
    return platform::isWindowOpen(kPreviewWindow) ? state.playback.position : state.doc.selected;
}

// An action that selected a frame (or walked the frames and came back to the selection) takes
// an open preview there too, so that the next action works on what the user just chose.
void previewFollowsSelection(AppState& state) {
    if (platform::isWindowOpen(kPreviewWindow))
        state.playback.position = state.doc.selected;
}

// A progress box for work of at least `showFrom` units: shorter work is over before a box
// would be worth opening.
ProgressSink progressBox(std::string title, std::string text, std::int64_t showFrom) {
    // The three callbacks are separate closures that capture by value, so a plain bool would give
    // each its own copy. Through the shared pointer the step and end callbacks see what the begin
    // callback decided. Without a box the step callback answers true; with one it passes on the
    // answer of progressStep.
    auto shown = std::make_shared<bool>(false);
    return {
        [=](std::int64_t units) {
            *shown = units >= showFrom;
            if (*shown)
                platform::beginProgress(title, text, units);
        },
        [shown](std::int64_t done) { return !*shown || platform::progressStep(done); },
        [shown] {
            // Clearing the flag afterwards means a second call of the end callback does not close
            // a box again.
            if (*shown)
                platform::endProgress();
            *shown = false;
        },
    };
}

void drawEditor(AppState& state, int onionCount) {
    if (state.editorCanvas.empty())
        state.editorCanvas = Image(kCanvasSize, kCanvasSize);
    const bool changed =
        drawEditorFrame(state.editorCanvas, state.doc.frames, state.pictures, state.doc.selected,
                        Handles::Show, onionCount, &state.editorCache);
    // Repainting the screen costs far more than drawing: show only what changed.
    if (changed)
        platform::presentCanvas(kEditorCanvas, state.editorCanvas);
}

// Saving walks every frame and comes back to the selection, and an open preview with it.
SaveOutcome saveCommand(AppState& state) {
    const std::string chosen = platform::saveFileDialog("Projekt speichern", kProjectFilter);
    if (chosen.empty())
        return SaveOutcome::Cancelled;
    // The preview is moved after a failed save as well, since the frames may have been walked by
    // then. The outcome goes back to mayDiscardProject, which lets the project go only on Saved.
    const SaveResult result = saveProjectTo(state.doc, chosen);
    previewFollowsSelection(state);
    if (result.outcome == SaveOutcome::Failed)
        platform::showError("Projekt speichern", result.message);
    return result.outcome;
}

// Loads the file as "Projekt laden" does, with its progress box for long projects. Whatever
// the name came from (the dialog, the command line, a drop), a file it cannot load is told.
LoadOutcome loadFile(AppState& state, const std::string& path) {
    const LoadResult result = loadProjectFrom(
        state.doc, path,
        progressBox("Projekt laden", "Bilder werden erstellt …", kLoadProgressFrom));
    if (result.outcome == LoadOutcome::Loaded)
        previewFollowsSelection(state);
    if (result.outcome == LoadOutcome::Refused || result.outcome == LoadOutcome::Missing)
        platform::showError("Projekt laden", result.message);
    return result.outcome;
}

void exportCommand(AppState& state) {
    // Without frames the command ends before the file dialog opens.
    if (state.doc.frames.empty())
        return;
    const std::string base = platform::saveFileDialog("Bilder exportieren", FileFilter{});
    if (base.empty())
        return;
    const ExportReport report = exportImagesTo(
        state.doc, base,
        progressBox("Bilder exportieren", "Bilder werden exportiert …", kExportProgressFrom));
    if (!report.failed.empty())
        platform::showError("Bilder exportieren", exportFailureText(report));
}

// Unsaved work is kept unless the user said No or a save completed.
bool mayDiscardProject(AppState& state) {
    if (state.doc.projectSaved)
        return true;
    switch (platform::askYesNoCancel(kAppCaption, "Möchten Sie das erstellte Projekt speichern?")) {
        case Answer::Yes:
            // A cancelled file dialog or a failed write gives false here, so the caller drops its
            // plan and the project stays open.
            return saveCommand(state) == SaveOutcome::Saved;
        case Answer::No:
            return true;
        case Answer::Cancel:
            return false;
    }
    // Reached only if the answer is none of the three cases; the project is then kept.
    return false;
}

// A load replaces the project as "Neu" does, so unsaved work is offered for saving before the
// dialog opens.
void loadCommand(AppState& state) {
    if (!mayDiscardProject(state))
        return;
    const std::string path = platform::openFileDialog("Projekt laden", kProjectFilter);
    if (!path.empty())
        loadFile(state, path);
}

// Needs dragBone to be 0 or more and the current frame to exist; runPass tests both before
// calling.
void showDraggedAngle(AppState& state) {
    const Bone& bone = state.doc.frames.at(currentFrame(state)).bones[state.dragBone];
    // The field counts from 90, so a stored angle of 135 is shown as 45. Subtracting in 64 bits
    // keeps an angle near the lower 32-bit limit from overflowing before it is brought back into
    // range.
    const std::int32_t shown = saturateToInt32(std::int64_t{bone.angle} - 90);
    if (shown == state.lastShownAngle)
        return;
    state.lastShownAngle = shown;
    platform::setStatusFieldText(kAngleField, "Winkel: " + std::to_string(shown) + "°");
}

void createSeriesCommand(AppState& state) {
    const std::string answer = platform::inputBox("Bilderserie erstellen", "Anzahl Bilder", "5");
    // An answer that reads as 0 ends the command without a message. Other numbers, negative ones
    // included, go on to createInBetweenSeries.
    const std::int32_t count = readLenientInt(answer);
    if (count == 0)
        return;
    const SeriesOutcome outcome = createInBetweenSeries(
        state.doc, currentFrame(state), count,
        progressBox("Bilderserie erstellen", "Bilder werden erstellt …", kSeriesProgressFrom));
    // An outcome other than the two tested here passes without a message and leaves the preview
    // where it is.
    if (outcome == SeriesOutcome::TooLarge) {
        platform::showError("Bilderserie erstellen",
                            "Eine Serie von " + std::to_string(count) +
                                " Bildern passt nicht in den verfügbaren Arbeitsspeicher. "
                                "Es wurden keine Bilder erstellt.");
    } else if (outcome == SeriesOutcome::Created) {
        previewFollowsSelection(state);
    }
}

// A project file dropped onto the window replaces the project as "Neu" does, so the question
// about unsaved work comes first; then the file is opened as "Projekt laden" opens it.
void openDroppedProject(AppState& state, const std::string& path) {
    if (!mayDiscardProject(state))
        return;
    openProjectFile(state, path);
}

}  // namespace

void newProjectCommand(AppState& state) {
    if (!mayDiscardProject(state))
        return;
    newProject(state.doc);
    previewFollowsSelection(state);
    // Without this, runPass would go on with the drag and turn the bone of the same index in the
    // new project's frame.
    state.dragBone = -1;
}

void dispatchCommand(AppState& state, int command) {
    switch (command) {
        case kCmdNew:
            newProjectCommand(state);
            break;
        case kCmdLoadProject:
            loadCommand(state);
            break;
        case kCmdSaveProject:
            saveCommand(state);
            break;
        case kCmdNewFrame:
            // With the preview open the new frame is based on the frame shown there, not on the
            // selection. The preview then moves to whatever newFrame selected.
            newFrame(state.doc, currentFrame(state));
            previewFollowsSelection(state);
            break;
        case kCmdRemoveFrame:
            removeFrame(state.doc);
            previewFollowsSelection(state);
            break;
        case kCmdCreateSeries:
            createSeriesCommand(state);
            break;
        case kCmdPreview:
            openPreview(state.doc, state.playback);
            break;
        case kCmdExportImages:
            exportCommand(state);
            break;
        case kCmdQuit:
            // Nothing is closed here: runPass sees the flag at the end of the same pass and may
            // still clear it.
            state.quitRequested = true;
            break;
        case kCmdInfo:
            platform::showInfo("Info", infoText());
            break;
        default:
            break;
    }
}

void dispatchGadgetEvent(AppState& state, const Event& event) {
    switch (event.gadget) {
        case kEditorCanvas:
            if (event.kind == GadgetEventKind::LeftButtonDown) {
                const int current = currentFrame(state);
                // The current index need not name a frame, so it is tested before at() uses it.
                // The break leaves the whole switch and no drag begins.
                if (!state.doc.frames.contains(current))
                    break;
                const int picked =
                    pickBoneAt(state.doc.frames.at(current).bones, pointerOnCanvas());
                // A negative result means that no bone was hit, and dragBone keeps its value.
                if (picked >= 0)
                    state.dragBone = picked;
            } else if (event.kind == GadgetEventKind::LeftButtonUp) {
                // Ending the drag first makes runPass skip its pose step in this pass, so the pose
                // does not change again after the images are refreshed below. During the drag this
                // handler makes no refresh; it happens once, on release.
                state.dragBone = -1;
                platform::setStatusFieldText(kAngleField, "");
                refreshFrameImages(state.doc, currentFrame(state));
            } else if (event.kind == GadgetEventKind::RightClick) {
                newFrame(state.doc, currentFrame(state));
                previewFollowsSelection(state);
            }
            break;
        case kStripCanvas:
            if (event.kind == GadgetEventKind::LeftClick) {
                // The strip takes over the scroll bar's position before the row is looked up, so
                // that event.y is matched against the rows as they are scrolled now.
                stripFollowScrollBar(state.doc.strip.get());
                // A click that hits no row gives a negative number and leaves the selection alone,
                // yet an open preview still returns to the selected frame.
                if (const int row = stripRowAt(state.doc.strip.get(), event.y); row >= 0)
                    selectFrame(state.doc, row);
                previewFollowsSelection(state);
            } else if (event.kind == GadgetEventKind::Wheel) {
                stripFollowScrollBar(state.doc.strip.get());
                stripScrollByWheel(state.doc.strip.get(), event.wheelNotches);
            }
            break;
        case kPreviewSlider:
            previewSliderMoved(state.doc, state.playback);
            break;
        case kPlayButton:
            previewPlayClicked(state.doc, state.playback);
            break;
        default:
            break;
    }
}

bool startApplication(AppState& state) {
    if (!createMainWindow(state))
        return false;
    Document& doc = state.doc;
    Frame& frame = doc.frames.append();
    applyDefaultPose(frame.bones);
    recomputeOffsets(frame.bones);
    selectFrame(doc, 0);
    drawEditor(state, kStartupOnionCount);
    frame.pictured = frame.bones;
    stripInsertItem(doc.strip.get(), 0, frame.pictured);
    doc.projectSaved = true;
    state.dragBone = -1;
    if (state.stripRepaint == StripRepaint::OnThread)
        startStripRefreshThread(doc.strip.get(), drawFrameThumbnail);
    else
        state.stripPainting.emplace(drawFrameThumbnail);
    return true;
}

namespace {

// Where no strip thread runs: what the pass changed reaches the strip before the loop sleeps.
void repaintStripOnLoop(AppState& state) {
    if (!state.stripPainting || !state.doc.strip)
        return;
    stripRepaint(*state.doc.strip, *state.stripPainting);
}

// Tells the desktop when the project's unsaved state changed, once for each change.
void reportUnsavedWork(AppState& state) {
    const bool unsaved = !state.doc.projectSaved;
    if (state.reportedUnsaved == unsaved)
        return;
    state.reportedUnsaved = unsaved;
    platform::reportUnsavedWork(unsaved);
}

}  // namespace

bool runPass(AppState& state, std::optional<std::int64_t> deadline) {
    reportUnsavedWork(state);
    repaintStripOnLoop(state);
    const Event event = platform::waitEvent(deadline);
    switch (event.type) {
        case EventType::CloseRequest:
            if (event.window == kMainWindow) {
                state.quitRequested = true;
            } else {
                platform::closeWindow(event.window);
            }
            break;
        case EventType::Command:
            dispatchCommand(state, event.command);
            break;
        case EventType::Gadget:
            dispatchGadgetEvent(state, event);
            break;
        case EventType::OpenFile:
            openDroppedProject(state, event.path);
            break;
        case EventType::None:
            break;
    }
    stripFollowScrollBar(state.doc.strip.get());

    if (const int current = currentFrame(state);
        state.dragBone >= 0 && state.doc.frames.contains(current)) {
        setBonePoseToward(state.doc.frames.at(current).bones, state.dragBone, pointerOnCanvas());
        showDraggedAngle(state);
    }

    if (platform::isWindowOpen(kPreviewWindow)) {
        previewTick(state.doc, state.playback, state.pictures);
    } else {
        drawEditor(state, saturateToInt32(
                              std::int64_t{readLenientInt(platform::gadgetText(kOnionCombo))} + 1));
    }

    if (state.quitRequested && !mayDiscardProject(state))
        state.quitRequested = false;
    return !state.quitRequested;
}

// A drag takes precedence over an open preview: at clock 1000 its next pass is due at 1002. With
// neither in progress there is no deadline, and the next pass waits for an event.
std::optional<std::int64_t> nextDeadline(const AppState& state) {
    if (state.dragBone >= 0)
        return platform::monotonicMillis() + kDragPollMs;
    if (platform::isWindowOpen(kPreviewWindow))
        return previewNextStepTime(state.doc, state.playback);
    return std::nullopt;
}

void shutdownApplication(AppState& state) {
    stopStripRefreshThread(state.doc.strip.get());
    platform::shutdown();
    state.doc.frames.clear();
    state.doc.strip.reset();
}

void openProjectFile(AppState& state, const std::string& path) {
    loadFile(state, path);
}

int runApplication(const std::string& projectPath) {
    // Fails before an AppState exists, so shutdownApplication is not called. The result is 0 here
    // as well as after a normal run.
    if (!platform::initialise())
        return 0;
    AppState state;
    if (startApplication(state)) {
        if (!projectPath.empty())
            openProjectFile(state, projectPath);
        // The first pass runs at once: it shows what a project opened above changed.
        std::optional<std::int64_t> deadline = platform::monotonicMillis();
        while (runPass(state, deadline))
            deadline = nextDeadline(state);
    }
    shutdownApplication(state);
    return 0;
}

}  // namespace kelvaro
