#pragma once

#include <windows.h>

#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/geometry.h"
#include "platform/events.h"
#include "platform/ui_spec.h"

// What the Win32 implementation of the desktop shares between its files and with its own tests.
// Everything here belongs to the GUI thread unless it says otherwise.
namespace kelvaro::platform::win32 {

// Control identifiers inside the windows. Commands travel as WM_COMMAND identifiers from the
// menu, the accelerators and the toolbar alike; gadgets get identifiers of their own above them.
constexpr int kCommandIdBase = 1000;
constexpr int kCommandIdCount = 100;
constexpr int kGadgetIdBase = 2000;
constexpr int kToolbarId = 3000;
constexpr int kStatusBarId = 3001;
constexpr int kScrollBarIdBase = 4000;

// Posted to a canvas when a presented image waits to be painted.
constexpr UINT kPresentMessage = WM_APP + 1;

// A device-independent bitmap laid out as the program's pictures are: rows top-down, 24 bits
// (blue, green, red) or 32 (with alpha), no compression.
inline BITMAPINFO topDownBitmap(int width, int height, WORD bitsPerPixel) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = bitsPerPixel;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

struct ScrollBarState {
    HWND hwnd = nullptr;
    int minimum = 0;
    int canvas = -1;     // the canvas it scrolls, whose wheel it passes on
    bool stale = false;  // set by the logic since it was last drawn
};

struct GuiState {
    bool initialised = false;
    HINSTANCE instance = nullptr;
    HWND mainWindow = nullptr;
    HWND previewWindow = nullptr;
    HWND toolbar = nullptr;
    HWND statusBar = nullptr;
    HACCEL accelerators = nullptr;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    std::deque<Event> events;
    std::map<int, HWND> gadgets;
    std::map<int, ScrollBarState> scrollBars;
    int nextScrollBarHandle = 100;  // above every fixed gadget number
    int lastSliderPosition = 0;
    std::map<int, std::wstring> fieldTexts;
    std::map<int, std::wstring> toolbarTips;  // by the button's command identifier  // what each
                                              // text gadget showed at its last report
    // A gadget being built may report its first text; nothing the program does is an event.
    bool quiet = false;
    bool timerRaised = false;  // timeBeginPeriod(1) is in force
    int forcedDpi = 0;         // a test's scale for the windows it opens; 0: the system's

    // What the furniture was built from, in logical pixels, so that a change of scale
    // (WM_DPICHANGED) can build it again at the new one.
    std::map<HWND, Rect> logicalRects;    // every control placed by the logic, by its window
    std::map<HWND, SIZE> logicalClients;  // the client size of each top-level window
    int toolbarHeight = 0;                // the main window's: the canvases begin below it
    std::vector<ToolbarButtonSpec> toolbarButtons;
    int toolbarIconSize = 0;
    StatusBarSpec statusBarSpec;
    bool hasStatusBar = false;
};

GuiState& gui();

std::wstring toWide(std::string_view text);
std::string toUtf8(std::wstring_view text);

void pushEvent(const Event& event);
// Delivers everything the system holds for this thread as the loop does, shortcuts and the
// wheel's routing included; the window procedures queue events.
void dispatchPending();

HWND gadgetWindow(int gadget);
int gadgetOfWindow(HWND hwnd);  // -1 when it is none
// The window gadgets of `window` are children of; its client area is the gadgets' origin.
HWND clientWindow(int window);

// Registers a control under its gadget number, destroying an earlier one.
void registerGadget(int gadget, HWND hwnd);

// A title bar with the system menu and the close box; no minimise or maximise box, no sizing
// border: both windows'.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;

// Window classes of this implementation, registered by initialise().
bool registerCanvasClass(HINSTANCE instance);
bool registerWindowClasses(HINSTANCE instance);
bool registerPreviewWindowClass(HINSTANCE instance);
// A window class for a top-level window on the dialog face, as both windows are.
bool registerTopLevelClass(HINSTANCE instance, WNDPROC procedure, const wchar_t* name);

// The outer size of a window whose client area is `client` logical pixels at `dpi`.
SIZE frameSize(SIZE client, DWORD exStyle, int dpi);
// Gives a new window the scale of the monitor the system put it on.
void settleScale(HWND window, DWORD exStyle, int dpi);
// Lays a window out anew at a monitor's new scale (WM_DPICHANGED), in the size suggested.
void rescaleWindow(HWND window, int dpi, const RECT* suggested);
// A common control as a gadget (or -1 for none) of `parent`, placed in logical pixels, with the
// control font of the parent's scale.
HWND createControl(const wchar_t* className, std::string_view text, DWORD style, DWORD exStyle,
                   Rect rect, HWND parent, int gadget);
HWND createCanvasWindow(int gadget, HWND parent, Rect rect, bool takesFocus);
// Sends a wheel message to the canvas under the pointer (or to the one beside a scroll bar
// under it); false when there is none.
bool routeWheel(const MSG& message);

// Draws the scroll bars the logic changed since they were last drawn, each once. The logic may
// set a bar thousands of times in one command (a load appends a strip item at a time), and a
// bar drawn at each of them costs more than the load itself.
void drawStaleScrollBars();

// The messages the main and preview windows share: commands, scroll bars, sliders, fields.
bool handleChildNotification(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                             LRESULT& result);

// A project file dragged from the file manager onto the main window is opened: the window
// becomes a drop target. A drop's names, and the one a drop opens ("" when it opens none: not
// exactly one file, or neither named *.kvr nor beginning like a project).
void acceptDroppedProjects(HWND window);
std::vector<std::wstring> filesOfDrop(HGLOBAL drop);
// The one file of a drop that opens as a project (platform/desktop/project_drop.h decides), or
// an empty path.
std::wstring droppedProjectPath(const std::vector<std::wstring>& files);

// Called by initialise(): the font and colours text drawing uses on every thread.
void captureTextSettings();
// The largest image of the toolbar icon named `name` as 32-bit premultiplied pixels, scaled to
// size × size; nullptr when there is none.
HBITMAP iconBitmap(std::string_view name, int size);
HICON applicationIcon(int size);

// Keeps every window of the program disabled while a modal box is shown and hands the keyboard
// back afterwards.
class ModalScope {
public:
    ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
    ~ModalScope();

    HWND owner() const { return owner_; }

private:
    HWND owner_ = nullptr;
    HWND active_ = nullptr;
    bool disabledMain_ = false;
    bool disabledPreview_ = false;
};

}  // namespace kelvaro::platform::win32
