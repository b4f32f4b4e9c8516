/*
 * Creates native controls and keeps the program's own numbers for windows, gadgets and scroll bars
 * in step with the live window handles. The shared state is the one gui() returns: createControl
 * adds a control's logical rectangle to it, and closeWindow clears out what belongs to a window
 * before destroying it. Reads through a number without a live window give a neutral answer, such
 * as 0, an empty string or false.
 */
#include <windows.h>

#include <commctrl.h>

#include <string>

#include "platform/platform.h"
#include "platform/win32/scale.h"
#include "platform/win32/win32_internal.h"

namespace kelvaro::platform {

namespace win32 {

int createScrollBarHandle(HWND parent, int canvas, Rect rect, int minimum, int maximum,
                          int pageLength);
void setScrollBarHandle(int handle, int maximum, int pageLength, int position);

// Takes the rectangle in logical units and scales it by the parent's DPI. The unscaled one is
// stored, since the device values are already rounded for one scale. The gadget number goes into
// the child id only; this function does not enter it in gui().gadgets. On failure it returns null
// and records nothing.
HWND createControl(const wchar_t* className, std::string_view text, DWORD style, DWORD exStyle,
                   Rect rect, HWND parent, int gadget) {
    const int dpi = dpiOf(parent);
    const Rect shown = toDevice(rect, dpi);
    HWND hwnd =
        CreateWindowExW(exStyle, className, toWide(text).c_str(), WS_CHILD | WS_VISIBLE | style,
                        shown.x, shown.y, shown.width, shown.height, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kGadgetIdBase + gadget)),
                        gui().instance, nullptr);
    if (hwnd != nullptr) {
        gui().logicalRects[hwnd] = rect;
        // The control does not take ownership of the font, so the font must outlive it.
        SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(controlFont(dpi)), FALSE);
    }
    return hwnd;
}

namespace {

// Must run before DestroyWindow, because IsChild follows the parent links of live windows, at any
// depth. Entries whose own handle is already dead go as well. Rectangles and scroll bars are
// erased, while a gadget number keeps its entry with a null handle.
void forgetGadgetsOf(HWND window) {
    for (auto it = gui().logicalRects.begin(); it != gui().logicalRects.end();) {
        if (!IsWindow(it->first) || IsChild(window, it->first)) {
            it = gui().logicalRects.erase(it);
        } else {
            ++it;
        }
    }
    gui().logicalClients.erase(window);
    forgetWindowDpi(window);
    for (auto& [gadget, hwnd] : gui().gadgets) {
        if (hwnd != nullptr && (!IsWindow(hwnd) || IsChild(window, hwnd) || hwnd == window)) {
            hwnd = nullptr;
        }
    }
    for (auto it = gui().scrollBars.begin(); it != gui().scrollBars.end();) {
        if (!IsWindow(it->second.hwnd) || IsChild(window, it->second.hwnd)) {
            it = gui().scrollBars.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

}  // namespace win32

int createScrollBar(int window, int canvas, Rect rect, int minimum, int maximum, int pageLength) {
    HWND parent = win32::clientWindow(window);
    if (parent == nullptr) {
        return -1;
    }
    return win32::createScrollBarHandle(parent, canvas, rect, minimum, maximum, pageLength);
}

void setScrollBar(int handle, int maximum, int pageLength, int position) {
    win32::setScrollBarHandle(handle, maximum, pageLength, position);
}

int scrollBarPosition(int handle) {
    auto found = win32::gui().scrollBars.find(handle);
    if (found == win32::gui().scrollBars.end() || !IsWindow(found->second.hwnd)) {
        return 0;
    }
    // Zeroed first, so a failed GetScrollInfo also reads as position 0.
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    GetScrollInfo(found->second.hwnd, SB_CTL, &info);
    return info.nPos;
}

std::string gadgetText(int gadget) {
    if (gadget != kOnionCombo && gadget != kFpsField) {
        return {};
    }
    HWND hwnd = win32::gadgetWindow(gadget);
    if (hwnd == nullptr) {
        return {};
    }
    const int length = GetWindowTextLengthW(hwnd);
    // The extra character is for the terminator, which GetWindowTextW writes but does not count: a
    // text of 3 needs a buffer of 4, returns 3 and is cut back to 3.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(hwnd, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    return win32::toUtf8(text);
}

// Closing the main window closes the preview first. The stored handles are cleared before
// DestroyWindow, so code that runs during destruction already sees the window as closed, and a
// repeated call returns early.
void closeWindow(int window) {
    win32::GuiState& state = win32::gui();
    HWND hwnd = nullptr;
    if (window == kMainWindow) {
        closeWindow(kPreviewWindow);
        hwnd = state.mainWindow;
        state.mainWindow = nullptr;
        state.toolbar = nullptr;
        state.statusBar = nullptr;
    } else if (window == kPreviewWindow) {
        hwnd = state.previewWindow;
        state.previewWindow = nullptr;
    }
    if (hwnd == nullptr) {
        return;
    }
    // Asked before the window goes, since destroying it changes which window is active.
    const bool hadKeyboard = GetActiveWindow() == hwnd;
    win32::forgetGadgetsOf(hwnd);
    if (window == kMainWindow) {
        // Ends the registration while the window still exists and releases its reference to the
        // drop target.
        RevokeDragDrop(hwnd);
        // The toolbar's image list is not the toolbar's to free.
        HWND toolbar = GetDlgItem(hwnd, win32::kToolbarId);
        // The handle can be asked for only while the toolbar lives, but the list is destroyed
        // after it, so the toolbar never holds a freed list.
        HIMAGELIST images =
            toolbar != nullptr
                ? reinterpret_cast<HIMAGELIST>(SendMessageW(toolbar, TB_GETIMAGELIST, 0, 0))
                : nullptr;
        DestroyWindow(hwnd);
        if (images != nullptr) {
            ImageList_Destroy(images);
        }
    } else {
        DestroyWindow(hwnd);
    }
    // Activation returns to the main window only if the preview had it, so closing an inactive
    // preview does not move the keyboard.
    if (hadKeyboard && window == kPreviewWindow && state.mainWindow != nullptr) {
        SetActiveWindow(state.mainWindow);
    }
}

bool isWindowOpen(int window) {
    if (window == kMainWindow) {
        return win32::gui().mainWindow != nullptr;
    }
    if (window == kPreviewWindow) {
        return win32::gui().previewWindow != nullptr;
    }
    return false;
}

}  // namespace kelvaro::platform
