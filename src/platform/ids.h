#pragma once

// The system's fixed numbers for windows, gadgets and commands. Gadget numbers are unique across
// both windows, so a gadget event names its gadget alone.
namespace kelvaro {

enum WindowId : int {
    kMainWindow = 0,
    kPreviewWindow = 1,
};

enum GadgetId : int {
    kEditorCanvas = 0,
    kStripCanvas = 1,
    kOnionCombo = 2,
    kPreviewCanvas = 3,
    kPreviewSlider = 4,
    kPlayButton = 5,
    kFpsField = 6,
};

enum CommandId : int {
    kCmdNew = 0,
    kCmdLoadProject = 1,
    kCmdSaveProject = 2,
    kCmdNewFrame = 3,
    kCmdRemoveFrame = 4,
    kCmdCreateSeries = 5,
    kCmdPreview = 6,
    kCmdExportImages = 7,
    kCmdQuit = 8,
    kCmdInfo = 9,
};

}  // namespace kelvaro
