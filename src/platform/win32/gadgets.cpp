#include <windows.h>

#include <commctrl.h>

#include <string>

#include "platform/platform.h"
#include "platform/win32/scale.h"
#include "platform/win32/win32_internal.h"

namespace kelvaro::platform {

namespace win32 {

HWND createPreviewWindowHandle(const PreviewWindowSpec& spec, HWND owner);
int createScrollBarHandle(HWND parent, int canvas, Rect rect, int minimum, int maximum,
                          int pageLength);
void setScrollBarHandle(int handle, int maximum, int pageLength, int position);

namespace {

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
        SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(controlFont(dpi)), FALSE);
    }
    return hwnd;
}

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
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(hwnd, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    return win32::toUtf8(text);
}

int sliderPosition(int gadget) {
    HWND slider = gadget == kPreviewSlider ? win32::gadgetWindow(gadget) : nullptr;
    return slider != nullptr ? static_cast<int>(SendMessageW(slider, TBM_GETPOS, 0, 0)) : 0;
}

void setSliderRange(int gadget, int minimum, int maximum) {
    if (HWND slider = gadget == kPreviewSlider ? win32::gadgetWindow(gadget) : nullptr;
        slider != nullptr) {
        SendMessageW(slider, TBM_SETRANGEMIN, FALSE, minimum);
        SendMessageW(slider, TBM_SETRANGEMAX, TRUE, maximum);
        win32::gui().lastSliderPosition = static_cast<int>(SendMessageW(slider, TBM_GETPOS, 0, 0));
    }
}

void setSliderPosition(int gadget, int position) {
    if (HWND slider = gadget == kPreviewSlider ? win32::gadgetWindow(gadget) : nullptr;
        slider != nullptr) {
        SendMessageW(slider, TBM_SETPOS, TRUE, position);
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
        SendMessageW(button, BM_SETCHECK, down ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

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
    state.quiet = true;
    win32::createCanvasWindow(kPreviewCanvas, window, spec.canvas, false);

    win32::registerGadget(kPreviewSlider, nullptr);
    // Both sides flat: a thumb without a pointed side.
    HWND slider =
        win32::createControl(TRACKBAR_CLASSW, "", WS_TABSTOP | TBS_HORZ | TBS_NOTICKS | TBS_BOTH, 0,
                             spec.slider, window, kPreviewSlider);
    if (slider != nullptr) {
        SendMessageW(slider, TBM_SETRANGEMIN, FALSE, spec.sliderMin);
        SendMessageW(slider, TBM_SETRANGEMAX, TRUE, spec.sliderMax);
        state.lastSliderPosition = static_cast<int>(SendMessageW(slider, TBM_GETPOS, 0, 0));
    }
    win32::registerGadget(kPreviewSlider, slider);

    win32::registerGadget(kPlayButton, nullptr);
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
    const bool hadKeyboard = GetActiveWindow() == hwnd;
    win32::forgetGadgetsOf(hwnd);
    if (window == kMainWindow) {
        RevokeDragDrop(hwnd);
        // The toolbar's image list is not the toolbar's to free.
        HWND toolbar = GetDlgItem(hwnd, win32::kToolbarId);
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
