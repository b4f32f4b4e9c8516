#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "platform/desktop/scroll_range.h"
#include "platform/platform.h"
#include "platform/win32/scale.h"
#include "platform/win32/win32_internal.h"

namespace kelvaro::platform {

namespace win32 {

namespace {

constexpr wchar_t kMainClass[] = L"KelvaroMainWindow";
// Control ids are a base plus the gadget number, so the id in a notification tells which gadget
// sent it.
constexpr int kComboId = kGadgetIdBase + kOnionCombo;

// The control that had the keyboard when the window lost the activation gets it back with it.
HWND& savedFocus() {
    // The handle can outlive its control, so mainProc checks that it is still a window and still a
    // child before giving it the focus.
    static HWND focus = nullptr;
    return focus;
}

LRESULT CALLBACK mainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (handleChildNotification(hwnd, message, wParam, lParam, result)) {
        return result;
    }
    switch (message) {
        case WM_CLOSE:
            // The window stays open; the loop decides.
            pushEvent(closeRequestEvent(kMainWindow));
            return 0;
        case WM_DPICHANGED:
            rescaleWindow(hwnd, HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
            return 0;
        case WM_NOTIFY:
            if (reinterpret_cast<const NMHDR*>(lParam)->code == TBN_GETINFOTIPW) {
                // The toolbar's tooltip asks for the text of the button under the pointer.
                auto* tip = reinterpret_cast<NMTBGETINFOTIPW*>(lParam);
                auto found = gui().toolbarTips.find(tip->iItem);
                if (found != gui().toolbarTips.end() && tip->pszText != nullptr &&
                    tip->cchTextMax > 0) {
                    lstrcpynW(tip->pszText, found->second.c_str(), tip->cchTextMax);
                }
                return 0;
            }
            break;
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focus = GetFocus();
                savedFocus() = focus != nullptr && IsChild(hwnd, focus) ? focus : nullptr;
            } else if (savedFocus() != nullptr && IsWindow(savedFocus()) &&
                       IsChild(hwnd, savedFocus())) {
                SetFocus(savedFocus());
                return 0;
            }
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The combo box inside the status bar reports to the bar, its parent; the main window is where
// notifications are handled.
LRESULT CALLBACK statusBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                               UINT_PTR /*id*/, DWORD_PTR /*data*/) {
    // The parameters are passed on unchanged, so handleChildNotification still finds the combo's
    // id and handle in them.
    if (message == WM_COMMAND && gui().mainWindow != nullptr) {
        return SendMessageW(gui().mainWindow, message, wParam, lParam);
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

// GetWindowTextW also writes a terminating null, hence the extra character. The string is then cut
// to what was really copied, which makes it empty on failure.
std::wstring windowText(HWND hwnd) {
    const int length = GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(hwnd, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return text;
}

// An edit is reported only when it changed the text: an edit box that refuses a character over
// its limit may still announce a change.
void reportFieldText(int gadget, const std::wstring& text) {
    // The reference writes to the shared record, so a second notification with the same text finds
    // no difference and pushes nothing.
    std::wstring& last = gui().fieldTexts[gadget];
    if (text != last) {
        last = text;
        pushEvent(changedEvent(gadget));
    }
}

// The base is taken off again, so the event carries the command number given in the menu, shortcut
// or toolbar spec. Ids outside the command range are dropped.
void pushCommandOf(WPARAM wParam) {
    const int id = LOWORD(wParam);
    if (id >= kCommandIdBase && id < kCommandIdBase + kCommandIdCount) {
        pushEvent(commandEvent(id - kCommandIdBase));
    }
}

// Win32 counts the page into the range: its last position is nMax - nPage + 1.
void applyScrollRange(HWND bar, int minimum, int maximum, int pageLength, int position,
                      BOOL redraw) {
    const desktop::ScrollRange range = desktop::scrollRange(minimum, maximum, pageLength);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    info.nMin = range.minimum;
    info.nMax = range.page > 0 ? range.top + range.page - 1 : range.top;
    info.nPage = static_cast<UINT>(range.page);
    info.nPos = range.clamp(position);
    SetScrollInfo(bar, SB_CTL, &info, redraw);
}

// A scroll bar control only reports what the user did and does not move its own thumb, so the new
// position is worked out and set here. Bars without a record in gui() are ignored.
void scrollByUser(HWND bar, WPARAM wParam) {
    for (const auto& [handle, state] : gui().scrollBars) {
        if (state.hwnd != bar) {
            continue;
        }
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_ALL;
        GetScrollInfo(bar, SB_CTL, &info);
        const int page = static_cast<int>(info.nPage);
        // The reverse of the sum in applyScrollRange: nMax 99 with page 20 gives back the top
        // position 80.
        const int top = page > 0 ? info.nMax - page + 1 : info.nMax;
        int position = info.nPos;
        switch (LOWORD(wParam)) {
            case SB_LINEUP:
                position -= 1;
                break;
            case SB_LINEDOWN:
                position += 1;
                break;
            case SB_PAGEUP:
                // A bar with page length 0 still moves by one position.
                position -= std::max(page, 1);
                break;
            case SB_PAGEDOWN:
                position += std::max(page, 1);
                break;
            case SB_THUMBTRACK:
            case SB_THUMBPOSITION:
                // The tracking position is taken from SCROLLINFO because the message itself
                // carries only 16 bits of it.
                position = info.nTrackPos;
                break;
            case SB_TOP:
                position = info.nMin;
                break;
            case SB_BOTTOM:
                position = top;
                break;
            // Other codes, such as the end of scrolling, move nothing and report nothing.
            default:
                return;
        }
        position = std::clamp(position, info.nMin, std::max(info.nMin, top));
        // The thumb is set before the event is pushed, so whoever handles the event reads the new
        // position from the bar. Pushing against either end changes nothing and stays silent.
        if (position != info.nPos) {
            info.fMask = SIF_POS;
            info.nPos = position;
            SetScrollInfo(bar, SB_CTL, &info, TRUE);
            pushEvent(changedEvent(handle));
        }
        return;
    }
}

}  // namespace

bool registerTopLevelClass(HINSTANCE instance, WNDPROC procedure, const wchar_t* name) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = name;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool registerWindowClasses(HINSTANCE instance) {
    return registerTopLevelClass(instance, mainProc, kMainClass) &&
           registerPreviewWindowClass(instance);
}

// A true return means the message is finished and the window procedure must return the result;
// false leaves it to the procedure's own handling. The order of the tests matters: commands come
// first, then the quiet check, then the single controls.
bool handleChildNotification(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                             LRESULT& result) {
    GuiState& state = gui();
    result = 0;
    if (message == WM_COMMAND) {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        // Menus and accelerators send no control handle. A toolbar button does send one, so it is
        // recognised by its id range instead.
        if (lParam == 0 || (id >= kCommandIdBase && id < kCommandIdBase + kCommandIdCount)) {
            // A menu item, an accelerator or a toolbar button.
            pushCommandOf(wParam);
            return true;
        }
        // While the program itself fills or sets controls, their notifications are swallowed so
        // that they don't look like user edits. Commands were handled above and get through even
        // then.
        if (state.quiet) {
            return true;
        }
        if (id == kComboId && code == CBN_SELCHANGE) {
            // Sent before the edit box shows the chosen entry.
            HWND combo = reinterpret_cast<HWND>(lParam);
            const LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
            const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, index, 0);
            // CB_ERR means there is no selection or no such entry; nothing is reported then.
            if (index != CB_ERR && length != CB_ERR) {
                std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
                SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
                text.resize(static_cast<std::size_t>(length));
                reportFieldText(kOnionCombo, text);
            }
            return true;
        }
        if (id == kComboId && code == CBN_EDITCHANGE) {
            reportFieldText(kOnionCombo, windowText(reinterpret_cast<HWND>(lParam)));
            return true;
        }
        if (id == kGadgetIdBase + kFpsField && code == EN_CHANGE) {
            reportFieldText(kFpsField, windowText(reinterpret_cast<HWND>(lParam)));
            return true;
        }
        if (id == kGadgetIdBase + kPlayButton && code == BN_CLICKED) {
            // The button has toggled its pressed state before it reports the click.
            pushEvent(changedEvent(kPlayButton));
            return true;
        }
        return false;
    }
    // Only scroll bar controls send their handle; a window's built-in scroll bars send null and
    // are not handled here.
    if (message == WM_VSCROLL && lParam != 0) {
        scrollByUser(reinterpret_cast<HWND>(lParam), wParam);
        return true;
    }
    if (message == WM_HSCROLL && lParam != 0 &&
        reinterpret_cast<HWND>(lParam) == gadgetWindow(kPreviewSlider)) {
        // One event for each position the user moves the slider to.
        const int position =
            static_cast<int>(SendMessageW(reinterpret_cast<HWND>(lParam), TBM_GETPOS, 0, 0));
        // A trackbar also notifies when a drag ends, with the position it has already reported;
        // the comparison drops that repeat.
        if (position != state.lastSliderPosition) {
            state.lastSliderPosition = position;
            pushEvent(changedEvent(kPreviewSlider));
        }
        return true;
    }
    (void)hwnd;
    return false;
}

// The outer size of a window whose client area is `client` logical pixels at `dpi`. A menu
// takes its height out of that client area, as it does at every scale.
SIZE frameSize(SIZE client, DWORD exStyle, int dpi) {
    RECT frame{0, 0, toDevice(static_cast<int>(client.cx), dpi),
               toDevice(static_cast<int>(client.cy), dpi)};
    AdjustWindowRectExForDpi(&frame, kWindowStyle, FALSE, exStyle, static_cast<UINT>(dpi));
    return {frame.right - frame.left, frame.bottom - frame.top};
}

// Makes the client area of a window without a menu exactly its logical size at its scale,
// whatever the frame the system drew around it: the frame's own size may follow another scale
// than the one the window was sized for.
void fitClient(HWND window) {
    if (GetMenu(window) != nullptr) {
        return;
    }
    const int dpi = dpiOf(window);
    const SIZE logical = gui().logicalClients[window];
    RECT outer;
    RECT client;
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    const int width = toDevice(static_cast<int>(logical.cx), dpi);
    const int height = toDevice(static_cast<int>(logical.cy), dpi);
    if (client.right == width && client.bottom == height) {
        return;
    }
    SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left + width - client.right,
                 outer.bottom - outer.top + height - client.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A window opens at the scale of the system; where the system then puts it on a monitor of
// another scale, it takes that one at once.
void settleScale(HWND window, DWORD exStyle, int dpi) {
    setWindowDpi(window, dpi);
    const UINT actual = gui().forcedDpi > 0 ? 0 : GetDpiForWindow(window);
    if (actual > 0 && static_cast<int>(actual) != dpi) {
        setWindowDpi(window, static_cast<int>(actual));
        const SIZE size =
            frameSize(gui().logicalClients[window], exStyle, static_cast<int>(actual));
        SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    fitClient(window);
}

HWND createMainWindowHandle(const MainWindowSpec& spec) {
    const int dpi = dpiForNewWindow();
    const SIZE client{spec.clientWidth, spec.clientHeight};
    const SIZE size = frameSize(client, 0, dpi);
    const int width = static_cast<int>(size.cx);
    const int height = static_cast<int>(size.cy);
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int x = work.left + (work.right - work.left - width) / 2;
    const int y = work.top + (work.bottom - work.top - height) / 2;
    HWND window = CreateWindowExW(0, kMainClass, toWide(spec.title).c_str(), kWindowStyle, x, y,
                                  width, height, nullptr, nullptr, gui().instance, nullptr);
    if (window != nullptr) {
        gui().logicalClients[window] = client;
        settleScale(window, 0, dpi);
    }
    return window;
}

int createScrollBarHandle(HWND parent, int canvas, Rect rect, int minimum, int maximum,
                          int pageLength) {
    GuiState& state = gui();
    const int handle = state.nextScrollBarHandle++;
    const Rect shown = toDevice(rect, dpiOf(parent));
    HWND bar =
        CreateWindowExW(0, L"SCROLLBAR", L"", WS_CHILD | WS_VISIBLE | SBS_VERT, shown.x, shown.y,
                        shown.width, shown.height, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kScrollBarIdBase + handle)),
                        state.instance, nullptr);
    if (bar == nullptr) {
        return -1;
    }
    state.logicalRects[bar] = rect;
    applyScrollRange(bar, minimum, maximum, pageLength, minimum, TRUE);
    state.scrollBars[handle] = ScrollBarState{bar, minimum, canvas, false};
    return handle;
}

void setScrollBarHandle(int handle, int maximum, int pageLength, int position) {
    auto found = gui().scrollBars.find(handle);
    if (found == gui().scrollBars.end() || !IsWindow(found->second.hwnd)) {
        return;
    }
    applyScrollRange(found->second.hwnd, found->second.minimum, maximum, pageLength, position,
                     FALSE);
    found->second.stale = true;
}

void drawStaleScrollBars() {
    for (auto& [handle, state] : gui().scrollBars) {
        if (state.stale && IsWindow(state.hwnd)) {
            InvalidateRect(state.hwnd, nullptr, TRUE);
        }
        state.stale = false;
    }
}

}  // namespace win32

bool openMainWindow(const MainWindowSpec& spec) {
    win32::GuiState& state = win32::gui();
    if (!state.initialised || spec.clientWidth <= 0 || spec.clientHeight <= 0) {
        return false;
    }
    closeWindow(kMainWindow);
    HWND window = win32::createMainWindowHandle(spec);
    if (window == nullptr) {
        return false;
    }
    state.mainWindow = window;
    state.toolbarHeight = spec.toolbarHeight;
    if (state.bigIcon == nullptr) {
        state.bigIcon = win32::applicationIcon(GetSystemMetrics(SM_CXICON));
        state.smallIcon = win32::applicationIcon(GetSystemMetrics(SM_CXSMICON));
    }
    if (state.bigIcon != nullptr) {
        SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(state.bigIcon));
    }
    if (state.smallIcon != nullptr) {
        SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(state.smallIcon));
    }
    win32::acceptDroppedProjects(window);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    SetForegroundWindow(window);
    SetActiveWindow(window);
    return true;
}

// The whole menu is built first and attached in one step, after which the window owns it.
bool createMenuBar(std::span<const MenuSpec> menus) {
    HWND window = win32::gui().mainWindow;
    if (window == nullptr) {
        return false;
    }
    HMENU bar = CreateMenu();
    if (bar == nullptr) {
        return false;
    }
    for (const MenuSpec& menuSpec : menus) {
        HMENU menu = CreatePopupMenu();
        for (const MenuItemSpec& item : menuSpec.items) {
            if (item.kind == MenuItemSpec::Kind::Separator) {
                AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
                continue;
            }
            // The text after the tab is only a label: the keys go through the accelerators.
            AppendMenuW(menu, MF_STRING,
                        static_cast<UINT_PTR>(win32::kCommandIdBase + item.command),
                        win32::toWide(item.text).c_str());
        }
        // The popup now belongs to the bar and is destroyed together with it.
        AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(menu),
                    win32::toWide(menuSpec.title).c_str());
    }
    // The menu takes its height out of the client area the window was opened with.
    if (!SetMenu(window, bar)) {
        // A menu that was never attached is not freed by the window. Destroying the bar takes its
        // popups along.
        DestroyMenu(bar);
        return false;
    }
    DrawMenuBar(window);
    return true;
}

// Replaces the whole set of shortcuts. An empty list removes the old table and leaves the program
// without accelerators.
void bindShortcuts(std::span<const ShortcutSpec> shortcuts) {
    win32::GuiState& state = win32::gui();
    if (!state.initialised) {
        return;
    }
    std::vector<ACCEL> table;
    for (const ShortcutSpec& shortcut : shortcuts) {
        ACCEL entry{};
        // Virtual keys: a table entry then matches only with exactly its modifiers.
        entry.fVirt = FVIRTKEY;
        const auto bits = static_cast<unsigned>(shortcut.modifiers);
        if ((bits & static_cast<unsigned>(Modifiers::Shift)) != 0) {
            entry.fVirt |= FSHIFT;
        }
        if ((bits & static_cast<unsigned>(Modifiers::Ctrl)) != 0) {
            entry.fVirt |= FCONTROL;
        }
        // Apart from Delete, the key value is used as a virtual-key code as it stands, so letters
        // have to be given in upper case: 'S' is the S key.
        entry.key = static_cast<WORD>(shortcut.key == static_cast<int>(Key::Delete) ? VK_DELETE
                                                                                    : shortcut.key);
        entry.cmd = static_cast<WORD>(win32::kCommandIdBase + shortcut.command);
        table.push_back(entry);
    }
    if (state.accelerators != nullptr) {
        DestroyAcceleratorTable(state.accelerators);
        state.accelerators = nullptr;
    }
    if (!table.empty()) {
        // The system makes its own table from the array, so the local vector can go.
        state.accelerators = CreateAcceleratorTableW(table.data(), static_cast<int>(table.size()));
    }
}

bool createToolbar(std::span<const ToolbarButtonSpec> buttons, int iconSize) {
    win32::GuiState& state = win32::gui();
    HWND window = state.mainWindow;
    if (window == nullptr || iconSize <= 0) {
        return false;
    }
    if (state.toolbar != nullptr) {
        DestroyWindow(state.toolbar);
        state.toolbar = nullptr;
    }
    state.toolbarButtons.assign(buttons.begin(), buttons.end());
    state.toolbarIconSize = iconSize;
    RECT client;
    GetClientRect(window, &client);
    // Icons and bar grow with the display's scale; the icons are drawn from their larger images.
    const int dpi = win32::dpiOf(window);
    const int barHeight = win32::toDevice(state.toolbarHeight, dpi);
    iconSize = win32::toDevice(iconSize, dpi);
    // The toolbar would size itself to 42 pixels and cover the canvas: it keeps the height it
    // is given.
    HWND bar = CreateWindowExW(0, TOOLBARCLASSNAMEW, L"",
                               WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS |
                                   CCS_NODIVIDER | CCS_NORESIZE | CCS_NOPARENTALIGN,
                               0, 0, client.right, barHeight, window,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(win32::kToolbarId)),
                               state.instance, nullptr);
    if (bar == nullptr) {
        return false;
    }
    SendMessageW(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    // A tooltip control of the program's own, given before any button: the toolbar registers
    // every button with it, and it shows tips also while another window is active.
    HWND tipWindow =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr, state.instance, nullptr);
    if (tipWindow != nullptr) {
        SendMessageW(bar, TB_SETTOOLTIPS, reinterpret_cast<WPARAM>(tipWindow), 0);
    }
    SendMessageW(bar, TB_SETBITMAPSIZE, 0, MAKELPARAM(iconSize, iconSize));
    HIMAGELIST images = ImageList_Create(iconSize, iconSize, ILC_COLOR32, 8, 0);
    std::vector<TBBUTTON> entries;
    std::vector<std::wstring> tips;
    state.toolbarTips.clear();
    tips.reserve(buttons.size());
    for (const ToolbarButtonSpec& button : buttons) {
        TBBUTTON entry{};
        if (button.separator) {
            entry.fsStyle = BTNS_SEP;
            entries.push_back(entry);
            continue;
        }
        entry.iBitmap = I_IMAGENONE;
        if (HBITMAP bitmap = win32::iconBitmap(button.icon, iconSize); bitmap != nullptr) {
            entry.iBitmap = ImageList_Add(images, bitmap, nullptr);
            DeleteObject(bitmap);
        }
        entry.idCommand = win32::kCommandIdBase + button.command;
        entry.fsState = TBSTATE_ENABLED;
        entry.fsStyle = BTNS_BUTTON;
        tips.push_back(win32::toWide(button.tooltip));
        entry.iString = reinterpret_cast<INT_PTR>(tips.back().c_str());
        state.toolbarTips[entry.idCommand] = tips.back();
        entries.push_back(entry);
    }
    SendMessageW(bar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
    // Without text rows a button's text is only its tooltip.
    SendMessageW(bar, TB_SETMAXTEXTROWS, 0, 0);
    SendMessageW(bar, TB_ADDBUTTONSW, entries.size(), reinterpret_cast<LPARAM>(entries.data()));
    SendMessageW(bar, TB_AUTOSIZE, 0, 0);
    SetWindowPos(bar, nullptr, 0, 0, client.right, barHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    state.toolbar = bar;
    return true;
}

bool createStatusBar(const StatusBarSpec& spec) {
    win32::GuiState& state = win32::gui();
    HWND window = state.mainWindow;
    if (window == nullptr) {
        return false;
    }
    if (state.statusBar != nullptr) {
        DestroyWindow(state.statusBar);
        state.statusBar = nullptr;
    }
    state.statusBarSpec = spec;
    state.hasStatusBar = true;
    const int dpi = win32::dpiOf(window);
    HFONT font = win32::controlFont(dpi);
    // No size grip: the window has a fixed size.
    HWND bar = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(win32::kStatusBarId)),
                               state.instance, nullptr);
    if (bar == nullptr) {
        return false;
    }
    SendMessageW(bar, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // At least its minimum, and high enough to hold the combo placed on it.
    const int barHeight = std::max(spec.minimumHeight, spec.comboRect.y + spec.comboRect.height);
    SendMessageW(bar, SB_SETMINHEIGHT, win32::toDevice(barHeight, dpi), 0);
    SendMessageW(bar, WM_SIZE, 0, 0);
    // Each part ends at the sum of the widths so far; the bar beyond the last stays empty.
    std::vector<int> edges;
    int right = 0;
    for (int width : spec.fieldWidths) {
        right += width;
        edges.push_back(win32::toDevice(right, dpi));
    }
    if (!edges.empty()) {
        SendMessageW(bar, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
        SendMessageW(bar, SB_SETTEXTW, 0,
                     reinterpret_cast<LPARAM>(win32::toWide(spec.onionLabel).c_str()));
    }
    SetWindowSubclass(bar, win32::statusBarProc, 1, 0);
    state.statusBar = bar;

    // The drop-down list's height comes on top of the edit box's.
    const Rect place = win32::toDevice(spec.comboRect, dpi);
    const int listHeight = place.height * 12;
    win32::registerGadget(kOnionCombo, nullptr);
    HWND combo = CreateWindowExW(
        0, WC_COMBOBOXW, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN,
        place.x, place.y, place.width, listHeight, bar,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(win32::kComboId)), state.instance, nullptr);
    if (combo == nullptr) {
        return true;
    }
    state.quiet = true;
    SendMessageW(combo, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageW(combo, CB_LIMITTEXT, static_cast<WPARAM>(spec.comboMaxLength), 0);
    for (const std::string& entry : spec.comboEntries) {
        SendMessageW(combo, CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(win32::toWide(entry).c_str()));
    }
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(spec.comboSelected), 0);
    // The edit box's height follows the font; the box is as high as the layout says.
    SendMessageW(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1),
                 std::max(place.height - win32::toDevice(6, dpi), win32::toDevice(8, dpi)));
    state.quiet = false;
    win32::registerGadget(kOnionCombo, combo);
    return true;
}

void setStatusFieldText(int field, std::string_view text) {
    HWND bar = win32::gui().statusBar;
    if (bar == nullptr || field < 0) {
        return;
    }
    // The number of parts is asked from the bar itself, so a field beyond those set up in
    // createStatusBar is ignored.
    const int parts = static_cast<int>(SendMessageW(bar, SB_GETPARTS, 0, 0));
    if (field >= parts) {
        return;
    }
    SendMessageW(bar, SB_SETTEXTW, static_cast<WPARAM>(field),
                 reinterpret_cast<LPARAM>(win32::toWide(text).c_str()));
}

namespace win32 {

// A window moved to a monitor of another scale (or whose monitor changed its scale) takes the
// size the system suggests and places its furniture again at the new scale, from the logical
// rectangles it was built from. The toolbar and the status bar are built anew; what the user
// typed into the onion field and what the angle field shows stay.
void rescaleWindow(HWND window, int dpi, const RECT* suggested) {
    GuiState& state = gui();
    setWindowDpi(window, dpi);
    const DWORD exStyle =
        static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)) & WS_EX_DLGMODALFRAME;
    const SIZE size = frameSize(state.logicalClients[window], exStyle, dpi);
    const int x = suggested != nullptr ? suggested->left : 0;
    const int y = suggested != nullptr ? suggested->top : 0;
    SetWindowPos(window, nullptr, x, y, size.cx, size.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE | (suggested == nullptr ? SWP_NOMOVE : 0));
    fitClient(window);
    for (const auto& [child, rect] : state.logicalRects) {
        if (!IsWindow(child) || GetParent(child) != window) {
            continue;
        }
        const Rect shown = toDevice(rect, dpi);
        SetWindowPos(child, nullptr, shown.x, shown.y, shown.width, shown.height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(controlFont(dpi)), FALSE);
    }
    if (window == state.mainWindow) {
        const bool quiet = state.quiet;
        state.quiet = true;
        if (state.toolbar != nullptr) {
            HIMAGELIST images =
                reinterpret_cast<HIMAGELIST>(SendMessageW(state.toolbar, TB_GETIMAGELIST, 0, 0));
            const std::vector<ToolbarButtonSpec> buttons = state.toolbarButtons;
            createToolbar(buttons, state.toolbarIconSize);
            if (images != nullptr) {
                ImageList_Destroy(images);
            }
        }
        if (state.statusBar != nullptr && state.hasStatusBar) {
            const std::string onion = gadgetText(kOnionCombo);
            wchar_t angle[64] = {};
            SendMessageW(state.statusBar, SB_GETTEXTW, 1, reinterpret_cast<LPARAM>(angle));
            const StatusBarSpec spec = state.statusBarSpec;
            createStatusBar(spec);
            if (HWND combo = gadgetWindow(kOnionCombo); combo != nullptr) {
                SetWindowTextW(combo, toWide(onion).c_str());
                state.fieldTexts[kOnionCombo] = toWide(onion);
            }
            if (state.statusBar != nullptr) {
                SendMessageW(state.statusBar, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(angle));
            }
        }
        state.quiet = quiet;
    }
    InvalidateRect(window, nullptr, TRUE);
}

}  // namespace win32

}  // namespace kelvaro::platform
