#include <windows.h>

#include <commctrl.h>
#include <mmsystem.h>
#include <objbase.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/desktop/clock.h"
#include "platform/platform.h"
#include "platform/win32/scale.h"
#include "platform/win32/win32_internal.h"

namespace kelvaro::platform {

namespace win32 {

namespace {

// Keys reach the shortcuts only while the main window is the active one and no box is up; the
// accelerator table then sees them before the focused control does.
bool acceleratorsTake(MSG& message) {
    GuiState& state = gui();
    if (state.accelerators == nullptr || state.mainWindow == nullptr) {
        return false;
    }
    // Alt combinations arrive as WM_SYSKEYDOWN, so both kinds of key press are let through.
    if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) {
        return false;
    }
    if (GetActiveWindow() != state.mainWindow || !IsWindowEnabled(state.mainWindow)) {
        return false;
    }
    if (message.hwnd != state.mainWindow && !IsChild(state.mainWindow, message.hwnd)) {
        return false;
    }
    // A match sends its command straight to the main window's procedure; true then tells deliver()
    // that the message is used up.
    return TranslateAcceleratorW(state.mainWindow, state.accelerators, &message) != 0;
}

// The order matters: a wheel message routed to a canvas goes nowhere else, and a key taken as a
// shortcut must not reach TranslateMessage, which would also type its character into the focused
// field.
void deliver(MSG& message) {
    if (message.message == WM_MOUSEWHEEL && routeWheel(message)) {
        return;
    }
    if (acceleratorsTake(message)) {
        return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

// Windows steps its timers in 15.6 ms unless asked for finer ones, which costs power: the finer
// step is held only while a timed wait is pending (a drag, a playing preview).
void holdFineTimer(bool fine) {
    GuiState& state = gui();
    if (fine && !state.timerRaised) {
        // Recorded only on success, so each timeBeginPeriod(1) is matched by exactly one
        // timeEndPeriod(1). After a failure the next timed wait tries again.
        state.timerRaised = timeBeginPeriod(1) == TIMERR_NOERROR;
    } else if (!fine && state.timerRaised) {
        timeEndPeriod(1);
        state.timerRaised = false;
    }
}

}  // namespace

GuiState& gui() {
    static GuiState state;
    return state;
}

// Delivers everything the system holds for this thread; the window procedures queue events.
void dispatchPending() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // WM_QUIT belongs to no window and does not end the pump; what is queued behind it is
        // still delivered.
        if (message.message == WM_QUIT) {
            continue;
        }
        deliver(message);
    }
}

// Converts in two passes, the first only counting. The explicit size keeps a terminator out of the
// count, so the text need not end in a null. A failed conversion gives an empty string. It touches
// no shared state, which lets drawText() use it on other threads.
std::wstring toWide(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    if (length > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    }
    return wide;
}

std::string toUtf8(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(std::max(length, 0)), '\0');
    if (length > 0) {
        // The last two arguments have to be null for CP_UTF8. One UTF-16 unit may become several
        // bytes: "ä" gives a length of 2.
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
    }
    return utf8;
}

void pushEvent(const Event& event) {
    gui().events.push_back(event);
}

HWND gadgetWindow(int gadget) {
    auto found = gui().gadgets.find(gadget);
    // An entry can outlive its window, for instance when a parent takes its children down with it,
    // so the handle is checked before it is handed out.
    if (found == gui().gadgets.end() || !IsWindow(found->second)) {
        return nullptr;
    }
    return found->second;
}

int gadgetOfWindow(HWND hwnd) {
    for (const auto& [gadget, window] : gui().gadgets) {
        if (window == hwnd) {
            return gadget;
        }
    }
    return -1;
}

HWND clientWindow(int window) {
    if (window == kMainWindow) {
        return gui().mainWindow;
    }
    if (window == kPreviewWindow) {
        return gui().previewWindow;
    }
    return nullptr;
}

void registerGadget(int gadget, HWND hwnd) {
    // Registering the same window again must not destroy it; it merely refreshes the stored text.
    if (HWND old = gadgetWindow(gadget); old != nullptr && old != hwnd) {
        DestroyWindow(old);
    }
    gui().gadgets[gadget] = hwnd;
    // A field starts with the text it was built with; only the user's edits change it.
    std::wstring text;
    if (hwnd != nullptr) {
        // GetWindowTextW writes a terminator but does not count it. For "abc" the buffer has 4
        // characters and is then cut back to 3.
        text.resize(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1);
        text.resize(static_cast<std::size_t>(
            std::max(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size())), 0)));
    }
    gui().fieldTexts[gadget] = text;
}

ModalScope::ModalScope() {
    GuiState& state = gui();
    active_ = GetActiveWindow();
    owner_ = state.mainWindow;
    // Only a window this scope disabled itself is marked. An inner scope finds both already
    // disabled, marks neither, and so leaves them disabled until the outer scope ends.
    if (state.mainWindow != nullptr && IsWindowEnabled(state.mainWindow)) {
        EnableWindow(state.mainWindow, FALSE);
        disabledMain_ = true;
    }
    if (state.previewWindow != nullptr && IsWindowEnabled(state.previewWindow)) {
        EnableWindow(state.previewWindow, FALSE);
        disabledPreview_ = true;
    }
}

ModalScope::~ModalScope() {
    GuiState& state = gui();
    if (disabledPreview_ && state.previewWindow != nullptr) {
        EnableWindow(state.previewWindow, TRUE);
    }
    if (disabledMain_ && state.mainWindow != nullptr) {
        EnableWindow(state.mainWindow, TRUE);
    }
    // Activation follows the enabling above, so the keyboard goes to a window that can take input.
    // If the formerly active window is gone, the main window gets it.
    HWND back = active_ != nullptr && IsWindow(active_) ? active_ : state.mainWindow;
    if (back != nullptr) {
        SetActiveWindow(back);
    }
}

}  // namespace win32

// The system hands the program no options of its own: every argument is the program's.
DesktopOptions desktopOptions() {
    return {};
}

// The system hands the program no options of its own: every argument is the program's.
void useCommandLine(int&, char**) {}

bool initialise() {
    win32::GuiState& state = win32::gui();
    if (state.initialised) {
        return true;
    }
    state.instance = GetModuleHandleW(nullptr);
    // The manifest asks for the same; a program without it (a test) is made aware here, before
    // its first window. Refused when the manifest has set it already, which is as good.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    INITCOMMONCONTROLSEX controls{
        sizeof(INITCOMMONCONTROLSEX),
        ICC_BAR_CLASSES | ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    // The file dialogs host shell views, which want a single-threaded apartment.
    const HRESULT com = OleInitialize(nullptr);
    if (FAILED(com)) {
        return false;
    }
    if (!win32::registerCanvasClass(state.instance) ||
        !win32::registerWindowClasses(state.instance)) {
        OleUninitialize();
        return false;
    }
    win32::captureTextSettings();
    state.initialised = true;
    return true;
}

void shutdown() {
    win32::GuiState& state = win32::gui();
    if (!state.initialised) {
        return;
    }
    // Windows close while the state and OLE are still there for their procedures. The event queue
    // is emptied afterwards, which also drops anything queued by the closing.
    endProgress();
    closeWindow(kPreviewWindow);
    closeWindow(kMainWindow);
    if (state.accelerators != nullptr) {
        DestroyAcceleratorTable(state.accelerators);
        state.accelerators = nullptr;
    }
    for (HICON icon : {state.bigIcon, state.smallIcon}) {
        if (icon != nullptr) {
            DestroyIcon(icon);
        }
    }
    // The loop worked on copies of the handles, so the members are cleared here.
    state.bigIcon = nullptr;
    state.smallIcon = nullptr;
    win32::holdFineTimer(false);
    state.events.clear();
    state.gadgets.clear();
    state.scrollBars.clear();
    state.fieldTexts.clear();
    OleUninitialize();
    state.initialised = false;
}

std::int64_t monotonicMillis() {
    return desktop::steadyClockMillis();
}

Event waitEvent(std::optional<std::int64_t> deadline) {
    win32::GuiState& state = win32::gui();
    if (!state.initialised) {
        return {};
    }
    // What the logic changed since the last wait is shown now, before the program sleeps.
    win32::drawStaleScrollBars();
    if (state.events.empty()) {
        win32::dispatchPending();
    }
    while (state.events.empty()) {
        DWORD timeout = INFINITE;
        if (deadline) {
            const std::int64_t left = *deadline - monotonicMillis();
            if (left <= 0) {
                break;
            }
            timeout = static_cast<DWORD>(std::min<std::int64_t>(left, INFINITE - 1));
        }
        win32::holdFineTimer(deadline.has_value());
        // Input already seen by an earlier peek wakes the wait too, so nothing waiting in the
        // queue can be slept through.
        MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        win32::dispatchPending();
    }
    if (state.events.empty()) {
        return {};
    }
    Event event = state.events.front();
    state.events.pop_front();
    return event;
}

Point pointerOverMainWindow() {
    HWND main = win32::gui().mainWindow;
    if (main == nullptr || !IsWindowVisible(main)) {
        return {-1, -1};
    }
    POINT pointer;
    if (!GetCursorPos(&pointer) || !ScreenToClient(main, &pointer)) {
        return {-1, -1};
    }
    RECT client;
    GetClientRect(main, &client);
    if (!PtInRect(&client, pointer)) {
        return {-1, -1};
    }
    const int dpi = win32::dpiOf(main);
    return {win32::toLogical(static_cast<int>(pointer.x), dpi),
            win32::toLogical(static_cast<int>(pointer.y), dpi)};
}

// The window's close box reaches the loop, which asks about unsaved work itself.
void reportUnsavedWork(bool) {}

}  // namespace kelvaro::platform
