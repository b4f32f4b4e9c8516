#include "app/application.h"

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
#include "raster/draw.h"
#include "render/draw_frame.h"
#include "render/export_images.h"

namespace kelvaro {

namespace {

constexpr int kPassWaitMs = 2;
constexpr int kStartupOnionCount = 5;
constexpr Rect kEditorCanvasRect{0, kCanvasTop, kCanvasSize, kCanvasSize};
constexpr Rect kStripRect{405, kCanvasTop, 110, kCanvasSize};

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
    platform::createCanvas(kEditorCanvas, kMainWindow, kEditorCanvasRect, false);
    state.doc.strip = createFrameStrip(kStripCanvas, kStripRect.x, kStripRect.y, kStripRect.width,
                                       kStripRect.height);
    return true;
}

// Pose editing reads the pointer when it runs, not where the triggering event happened.
Point pointerOnCanvas() {
    return canvasPointFromWindow(platform::pointerOverMainWindow());
}

void drawEditor(AppState& state, int onionCount) {
    if (state.editorCanvas.empty())
        state.editorCanvas = Image(kCanvasSize, kCanvasSize);
    // The preview, while it was open, moved the cursor from frame to frame; whatever the onion
    // count, the frame the user edits next is the one the strip highlights.
    const int selected = stripSelectedIndex(state.doc.strip.get());
    state.doc.frames.select(selected);
    const bool changed = drawEditorFrame(state.editorCanvas, state.doc.frames, state.doc.images,
                                         selected, Handles::Show, onionCount, &state.editorCache);
    // Repainting the screen costs far more than drawing: show only what changed.
    if (changed)
        platform::presentCanvas(kEditorCanvas, state.editorCanvas);
}

// Unsaved work is kept unless the user said No or a save completed.
bool mayDiscardProject(AppState& state) {
    if (state.doc.projectSaved)
        return true;
    switch (platform::askYesNoCancel(kAppCaption, "Möchten Sie das erstellte Projekt speichern?")) {
        case Answer::Yes:
            return saveProject(state.doc) == SaveOutcome::Saved;
        case Answer::No:
            return true;
        case Answer::Cancel:
            return false;
    }
    return false;
}

void showDraggedAngle(AppState& state) {
    const Bone& bone = state.doc.frames.current().bones[state.dragBone];
    const std::int32_t shown = saturateToInt32(std::int64_t{bone.angle} - 90);
    if (shown == state.lastShownAngle)
        return;
    state.lastShownAngle = shown;
    platform::setStatusFieldText(kAngleField, "Winkel: " + std::to_string(shown) + "°");
}

void createSeriesCommand(AppState& state) {
    const std::string answer = platform::inputBox("Bilderserie erstellen", "Anzahl Bilder", "5");
    const std::int32_t count = readLenientInt(answer);
    if (count != 0)
        createInBetweenSeries(state.doc, count);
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
    state.dragBone = -1;
}

void dispatchCommand(AppState& state, int command) {
    switch (command) {
        case kCmdNew:
            newProjectCommand(state);
            break;
        case kCmdLoadProject:
            loadProject(state.doc);
            break;
        case kCmdSaveProject:
            saveProject(state.doc);
            break;
        case kCmdNewFrame:
            newFrame(state.doc);
            break;
        case kCmdRemoveFrame:
            removeFrame(state.doc);
            break;
        case kCmdCreateSeries:
            createSeriesCommand(state);
            break;
        case kCmdPreview:
            openPreview(state.doc, state.playback);
            break;
        case kCmdExportImages:
            exportImages(state.doc);
            break;
        case kCmdQuit:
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
                if (!state.doc.frames.hasCurrent())
                    break;
                const int picked = pickBoneAt(state.doc.frames.current().bones, pointerOnCanvas());
                if (picked >= 0)
                    state.dragBone = picked;
            } else if (event.kind == GadgetEventKind::LeftButtonUp) {
                state.dragBone = -1;
                platform::setStatusFieldText(kAngleField, "");
                refreshFrameImages(state.doc);
            } else if (event.kind == GadgetEventKind::RightClick) {
                newFrame(state.doc);
            }
            break;
        case kStripCanvas:
            if (event.kind == GadgetEventKind::LeftClick) {
                stripFollowScrollBar(state.doc.strip.get());
                stripClick(state.doc.strip.get(), state.doc.frames, event.y);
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
    Frame& frame = doc.frames.insert();
    applyDefaultPose(frame.bones);
    recomputeOffsets(frame.bones);
    drawEditor(state, kStartupOnionCount);
    makeFrameImages(doc, frame);
    stripAddItem(doc.strip.get(), frame.thumbnail);
    doc.projectSaved = true;
    state.dragBone = -1;
    startStripRefreshThread(doc.strip.get(), doc.images);
    return true;
}

bool runPass(AppState& state, int waitMs) {
    const Event event = platform::waitEvent(waitMs);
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

    if (state.dragBone >= 0 && state.doc.frames.hasCurrent()) {
        setBonePoseToward(state.doc.frames.current().bones, state.dragBone, pointerOnCanvas());
        showDraggedAngle(state);
    }

    if (platform::isWindowOpen(kPreviewWindow)) {
        previewTick(state.doc, state.playback);
    } else {
        drawEditor(state, saturateToInt32(
                              std::int64_t{readLenientInt(platform::gadgetText(kOnionCombo))} + 1));
    }

    if (state.quitRequested && !mayDiscardProject(state))
        state.quitRequested = false;
    return !state.quitRequested;
}

void shutdownApplication(AppState& state) {
    stopStripRefreshThread(state.doc.strip.get());
    platform::shutdown();
    freeFrames(state.doc.images, state.doc.frames);
    state.doc.strip.reset();
}

void openProjectFile(AppState& state, const std::string& path) {
    const LoadResult result = loadProjectFrom(state.doc, path);
    if (result.outcome == LoadOutcome::Missing)
        platform::showError("Projekt laden", result.message);
}

int runApplication(const std::string& projectPath) {
    if (!platform::initialise())
        return 0;
    AppState state;
    if (startApplication(state)) {
        if (!projectPath.empty())
            openProjectFile(state, projectPath);
        while (runPass(state, kPassWaitMs)) {
        }
    }
    shutdownApplication(state);
    return 0;
}

}  // namespace kelvaro
