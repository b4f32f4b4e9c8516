#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/colour.h"
#include "base/geometry.h"
#include "platform/command_options.h"
#include "platform/events.h"
#include "platform/ids.h"
#include "platform/ui_spec.h"
#include "raster/image.h"

// Everything the logic needs from a desktop. One implementation is linked in: for the program
// the Qt one (platform/qt, Linux), the Win32 one (platform/win32, Windows) or the page's
// (platform/web, a browser), for the tests the scripted one. Unless a function says otherwise it is called from the main thread only.
namespace kelvaro::platform {

// --- Start, stop, time --------------------------------------------------------------------
// Hands the program's real command line to the desktop before initialise(): a desktop may take
// its own options out of it (argc and argv then hold what is left). Both must live until
// shutdown. Without this call the desktop sees only the program's name.
void useCommandLine(int& argc, char** argv);
// The options this desktop takes out of the command line; answered without starting anything.
DesktopOptions desktopOptions();
// Starts the desktop. False when it cannot run (no display to reach); it has then told why.
[[nodiscard]] bool initialise();
void shutdown();                 // closes every window and releases what the toolkit holds
std::int64_t monotonicMillis();  // any thread

// The next user-interface event, waiting for it until monotonicMillis() reaches `deadline`, or
// for as long as it takes without one: nothing but an event or the deadline wakes the caller.
// A deadline already past returns what is pending, or a None event. One event per call; a canvas
// action that yields two kinds is returned by two calls. Edits of a text gadget and moves of a
// scroll bar by the user come as Changed events, so that a loop waiting for events sees them.
Event waitEvent(std::optional<std::int64_t> deadline);

// Pointer in MainWindow's client coordinates (below the menu bar), (-1, -1) outside it.
Point pointerOverMainWindow();

// Whether the project holds work that is not saved; the loop tells it whenever that changes. A
// desktop that can be closed without the loop being asked first (a browser tab) asks the user by
// it itself; the others ask through the loop and ignore it.
void reportUnsavedWork(bool unsaved);

// --- Main window furniture ----------------------------------------------------------------
[[nodiscard]] bool openMainWindow(const MainWindowSpec& spec);
bool createMenuBar(std::span<const MenuSpec> menus);
void bindShortcuts(std::span<const ShortcutSpec> shortcuts);
// Each button shows the largest image of the toolbar icon the platform carries under the
// button's icon name, scaled to iconSize.
bool createToolbar(std::span<const ToolbarButtonSpec> buttons, int iconSize);
bool createStatusBar(const StatusBarSpec& spec);
void setStatusFieldText(int field, std::string_view text);

// --- Gadgets ------------------------------------------------------------------------------
// A canvas that takes the keyboard focus can be tabbed to and starts with the focus.
enum class CanvasFocus { Never, Takes };
void createCanvas(int gadget, int window, Rect rect, CanvasFocus focus);
// Shows a copy of the image on the canvas. Any thread; the GUI thread paints it later.
void presentCanvas(int gadget, const Image& image);

// A vertical scroll bar with a handle of the platform's choosing (never a gadget number used
// here), scrolling the content of `canvas`: the wheel turned over the bar is that canvas's
// wheel (-1: no canvas's). A move by the user is reported as a Changed event of the handle; the
// logic reads the position.
int createScrollBar(int window, int canvas, Rect rect, int minimum, int maximum, int pageLength);
void setScrollBar(int handle, int maximum, int pageLength, int position);
int scrollBarPosition(int handle);

std::string gadgetText(int gadget);  // OnionCombo, FpsField; "" when the gadget does not exist

int sliderPosition(int gadget);
void setSliderRange(int gadget, int minimum, int maximum);
void setSliderPosition(int gadget, int position);  // reports no event
bool isToggleDown(int gadget);
void setToggleDown(int gadget, bool down);

// --- Windows ------------------------------------------------------------------------------
// Owned by MainWindow, centred over it, kept on screen. Replaces an open one.
[[nodiscard]] bool openPreviewWindow(const PreviewWindowSpec& spec);
void closeWindow(int window);
bool isWindowOpen(int window);

// --- Boxes (modal; the loop waits) --------------------------------------------------------
[[nodiscard]] Answer askYesNoCancel(std::string_view caption, std::string_view text);
void showInfo(std::string_view caption, std::string_view text);
void showError(std::string_view caption, std::string_view text);
// The confirmed text, or "" when cancelled.
std::string inputBox(std::string_view title, std::string_view prompt, std::string_view preset);
// The chosen path as file-system bytes, or "" when cancelled. No extension is added, an
// existing file is accepted without a question, the open dialog accepts a name that does not
// exist.
std::string saveFileDialog(std::string_view title, const FileFilter& filter);
std::string openFileDialog(std::string_view title, const FileFilter& filter);

// A progress box for long work; the loop does not run meanwhile. progressStep returns false
// when the user asked to cancel.
void beginProgress(std::string_view title, std::string_view text, std::int64_t maximum);
[[nodiscard]] bool progressStep(std::int64_t done);
void endProgress();

// --- Text on images -----------------------------------------------------------------------
// Transparent-background text in the system font, top-left corner at (x, y). Any thread.
void drawText(Image& target, int x, int y, std::string_view text, Colour colour);
// Width and height of the text in the system font. Any thread.
Point measureText(std::string_view text);
// The desktop's link/hot-track highlight colour.
Colour hotlightColour();

}  // namespace kelvaro::platform
