/*
 * Builds a secondary window owned by the main window and turns what the user does in it into
 * queued events. Its class must be registered before the window opens; opening computes a frame,
 * creates the window, settles its scale, fills it with controls and only then shows it. Messages
 * from the controls pass through the handler shared with the main window, which relies on two
 * values in the common GUI state: a quiet flag raised while controls are built, and the last known
 * slider position. The accessors at the end talk directly to the live controls.
 */
#include <windows.h>

#include <commctrl.h>

#include <algorithm>

#include "platform/platform.h"
#include "platform/win32/scale.h"
#include "platform/win32/win32_internal.h"

// The preview window: its class, its messages, its gadgets (the canvas, the slider, Play and the
// rate field) and what the logic asks of the slider and Play.
namespace kelvaro::platform {

namespace win32 {

namespace {

constexpr wchar_t kPreviewClass[] = L"KelvaroPreviewWindow";

// Child notifications are tried first; when the shared handler claims one, its result is returned
// and DefWindowProcW never sees the message.
LRESULT CALLBACK previewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (handleChildNotification(hwnd, message, wParam, lParam, result)) {
        return result;
    }
    // Returning 0 keeps DefWindowProcW from destroying the window, so it stays open until the
    // queued request is acted on.
    if (message == WM_CLOSE) {
        pushEvent(closeRequestEvent(kPreviewWindow));
        return 0;
    }
    if (message == WM_DPICHANGED) {
        // Of the suggested rectangle only the top left corner is used; the size is worked out
        // again from the logical client size.
        rescaleWindow(hwnd, HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
        return 0;
    }
    if (message == WM_CTLCOLORSTATIC) {
        // The label sits on the window's own face.
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        // A system colour brush belongs to the system, so nobody here has to delete it.
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

bool registerPreviewWindowClass(HINSTANCE instance) {
    // Registering a second time also succeeds, because an already existing class counts as
    // success.
    return registerTopLevelClass(instance, previewProc, kPreviewClass);
}

HWND createPreviewWindowHandle(const PreviewWindowSpec& spec, HWND owner) {
    const int dpi = dpiOf(owner);
    const SIZE client{spec.clientWidth, spec.clientHeight};
    const SIZE size = frameSize(client, WS_EX_DLGMODALFRAME, dpi);
    const int width = static_cast<int>(size.cx);
    const int height = static_cast<int>(size.cy);
    // Centred over the owner, then pushed right and down as far as needed to keep the title bar
    // reachable.
    RECT ownerRect;
    GetWindowRect(owner, &ownerRect);
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // With an owner from 100 to 900 and a width of 300, x is (1000 - 300) / 2 = 350. An owner from
    // 100 to 300 and a width of 600 would give -100, which a work area starting at 0 raises to 0.
    const int x = std::max<int>(work.left, (ownerRect.left + ownerRect.right - width) / 2);
    const int y = std::max<int>(work.top, (ownerRect.top + ownerRect.bottom - height) / 2);
    HWND window =
        CreateWindowExW(WS_EX_DLGMODALFRAME, kPreviewClass, toWide(spec.title).c_str(),
                        kWindowStyle, x, y, width, height, owner, nullptr, gui().instance, nullptr);
    if (window != nullptr) {
        // Must be stored before settleScale, which reads the logical size back to fit the client
        // area.
        gui().logicalClients[window] = client;
        settleScale(window, WS_EX_DLGMODALFRAME, dpi);
    }
    return window;
}

}  // namespace win32

bool openPreviewWindow(const PreviewWindowSpec& spec) {
    win32::GuiState& state = win32::gui();
    HWND owner = state.mainWindow;
    if (owner == nullptr || spec.clientWidth <= 0 || spec.clientHeight <= 0) {
        return false;
    }
    closeWindow(kPreviewWindow);
    HWND window = win32::createPreviewWindowHandle(spec, owner);
    if (window == nullptr) {
        return false;
    }
    state.previewWindow = window;
    // While this is set, notifications the controls send through WM_COMMAND are swallowed, so
    // filling them in does not look like user input.
    state.quiet = true;
    win32::createCanvasWindow(kPreviewCanvas, window, spec.canvas, false);

    win32::registerGadget(kPreviewSlider, nullptr);
    // Both sides flat: a thumb without a pointed side.
    HWND slider =
        win32::createControl(TRACKBAR_CLASSW, "", WS_TABSTOP | TBS_HORZ | TBS_NOTICKS | TBS_BOTH, 0,
                             spec.slider, window, kPreviewSlider);
    if (slider != nullptr) {
        // The first message skips the redraw and the second asks for it, so the slider is painted
        // once with both limits in place.
        SendMessageW(slider, TBM_SETRANGEMIN, FALSE, spec.sliderMin);
        SendMessageW(slider, TBM_SETRANGEMAX, TRUE, spec.sliderMax);
        // The starting position becomes the baseline: a scroll message that reports the same
        // position pushes no event.
        state.lastSliderPosition = static_cast<int>(SendMessageW(slider, TBM_GETPOS, 0, 0));
    }
    win32::registerGadget(kPreviewSlider, slider);

    win32::registerGadget(kPlayButton, nullptr);
    // An automatic check box drawn as a push button: it flips its own state on a click, and
    // isToggleDown reads that state.
    win32::registerGadget(kPlayButton,
                          win32::createControl(L"BUTTON", spec.playCaption,
                                               WS_TABSTOP | BS_AUTOCHECKBOX | BS_PUSHLIKE, 0,
                                               spec.playButton, window, kPlayButton));

    win32::createControl(L"STATIC", spec.fpsLabelText, SS_LEFT, 0, spec.fpsLabel, window, -1);

    win32::registerGadget(kFpsField, nullptr);
    win32::registerGadget(
        kFpsField,
        win32::createControl(L"EDIT", spec.fpsText, WS_TABSTOP | ES_AUTOHSCROLL | ES_LEFT,
                             WS_EX_CLIENTEDGE, spec.fpsField, window, kFpsField));
    state.quiet = false;
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    SetForegroundWindow(window);
    SetActiveWindow(window);
    return true;
}

// Gives 0 for another gadget or a missing slider, which a caller can't tell from a real position
// 0.
int sliderPosition(int gadget) {
    HWND slider = gadget == kPreviewSlider ? win32::gadgetWindow(gadget) : nullptr;
    return slider != nullptr ? static_cast<int>(SendMessageW(slider, TBM_GETPOS, 0, 0)) : 0;
}

void setSliderRange(int gadget, int minimum, int maximum) {
    if (HWND slider = gadget == kPreviewSlider ? win32::gadgetWindow(gadget) : nullptr;
        slider != nullptr) {
        SendMessageW(slider, TBM_SETRANGEMIN, FALSE, minimum);
        SendMessageW(slider, TBM_SETRANGEMAX, TRUE, maximum);
        // Narrowing the range can move the thumb: at position 10, a new maximum of 6 leaves it at
        // 6. Reading it back keeps the baseline true.
        win32::gui().lastSliderPosition = static_cast<int>(SendMessageW(slider, TBM_GETPOS, 0, 0));
    }
}

void setSliderPosition(int gadget, int position) {
    if (HWND slider = gadget == kPreviewSlider ? win32::gadgetWindow(gadget) : nullptr;
        slider != nullptr) {
        SendMessageW(slider, TBM_SETPOS, TRUE, position);
        // The trackbar limits the position to its range, so the value is read back rather than
        // copied from the argument: 12 in a range of 0 to 9 is remembered as 9.
        win32::gui().lastSliderPosition = static_cast<int>(SendMessageW(slider, TBM_GETPOS, 0, 0));
    }
}

bool isToggleDown(int gadget) {
    HWND button = gadget == kPlayButton ? win32::gadgetWindow(gadget) : nullptr;
    return button != nullptr && SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void setToggleDown(int gadget, bool down) {
    if (HWND button = gadget == kPlayButton ? win32::gadgetWindow(gadget) : nullptr;
        button != nullptr) {
        // BM_SETCHECK sends no click notification, so a change made here pushes no event.
        SendMessageW(button, BM_SETCHECK, down ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}
}  // namespace kelvaro::platform
