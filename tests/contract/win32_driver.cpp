#include <windows.h>

#include <commctrl.h>
#include <ole2.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/ui_layout.h"
#include "platform/ids.h"
#include "platform/win32/win32_internal.h"
#include "tests/contract/driver.h"
#include "tests/contract/win32_drop_list.h"

// The user's part on the Win32 desktop: the messages the system would send, delivered to the
// real controls (under Wine here).
namespace kelvaro::contract {

namespace {

namespace win32 = platform::win32;

// Bumped at the end of each test, so that an action a test armed and never used cannot act on
// a later test's windows.
int testGeneration = 0;

// A box still up this long after the user's key has ignored it; it is cancelled so that the
// test fails on its result instead of hanging.
constexpr UINT kBoxPatienceMs = 3000;
// How often a box the user waits for is looked for.
constexpr UINT kLookMs = 20;

// The standard dialogs' name field (the combo box of the Explorer-style dialog, or its edit).
constexpr int kFileNameCombo = 1148;
constexpr int kFileNameEdit = 1152;

struct Timed {
    int generation = 0;
    std::function<void()> action;
};

std::map<UINT_PTR, Timed>& timers() {
    static std::map<UINT_PTR, Timed> pending;
    return pending;
}

void CALLBACK fire(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    auto found = timers().find(timer);
    if (found == timers().end()) {
        return;
    }
    Timed timed = std::move(found->second);
    timers().erase(found);
    if (timed.generation == testGeneration && timed.action) {
        timed.action();
    }
}

void after(UINT delayMs, std::function<void()> action) {
    const UINT_PTR timer = SetTimer(nullptr, 0, delayMs, fire);
    timers()[timer] = Timed{testGeneration, std::move(action)};
}

HWND canvasWindow(int canvas) {
    HWND hwnd = win32::gadgetWindow(canvas);
    EXPECT_NE(hwnd, nullptr) << "canvas " << canvas;
    return hwnd;
}

// The edit control the user types into: the onion field's is inside its combo box.
HWND fieldEdit(int gadget) {
    HWND hwnd = win32::gadgetWindow(gadget);
    EXPECT_NE(hwnd, nullptr) << "field " << gadget;
    if (gadget == kOnionCombo && hwnd != nullptr) {
        return GetWindow(hwnd, GW_CHILD);
    }
    return hwnd;
}

LPARAM pointAt(Point at) {
    return MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y));
}

// Keeps the first dialog-class window that is enabled and visible. A named CALLBACK function
// rather than a lambda: on 32-bit Windows the system calls it with the stdcall convention.
BOOL CALLBACK keepVisibleBox(HWND hwnd, LPARAM result) {
    wchar_t name[16] = {};
    GetClassNameW(hwnd, name, 16);
    if (std::wcscmp(name, L"#32770") == 0 && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
        *reinterpret_cast<HWND*>(result) = hwnd;
        return FALSE;
    }
    return TRUE;
}

// The modal box of this thread the user sees now.
HWND modalBox() {
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), keepVisibleBox, reinterpret_cast<LPARAM>(&found));
    return found;
}

void pressKey(HWND target, BoxKey key) {
    switch (key) {
        case BoxKey::Enter:
            PostMessageW(target, WM_KEYDOWN, VK_RETURN, 1);
            break;
        case BoxKey::Escape:
            PostMessageW(target, WM_KEYDOWN, VK_ESCAPE, 1);
            break;
        case BoxKey::YesLetter:
            PostMessageW(target, WM_CHAR, L'j', 1);
            break;
        case BoxKey::NoLetter:
            PostMessageW(target, WM_CHAR, L'n', 1);
            break;
    }
}

void actOnBox(HWND box, const BoxInput& input) {
    after(kBoxPatienceMs, [box] {
        if (IsWindow(box) && IsWindowVisible(box)) {
            ADD_FAILURE() << "the box ignored the user's key";
            PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
        }
    });
    HWND name = GetDlgItem(box, kFileNameCombo);
    if (name == nullptr) {
        name = GetDlgItem(box, kFileNameEdit);
    }
    if (name != nullptr) {
        // Set whole rather than typed, as a pasted path would be.
        if (!input.typed.empty()) {
            SetWindowTextW(name, win32::toWide(input.typed).c_str());
        }
        pressKey(GetFocus() != nullptr ? GetFocus() : box, input.key);
        return;
    }
    HWND focus = GetFocus();
    if (focus == nullptr || GetAncestor(focus, GA_ROOT) != box) {
        focus = box;
    }
    for (wchar_t ch : win32::toWide(input.typed)) {
        PostMessageW(focus, WM_CHAR, ch, 1);
    }
    pressKey(focus, input.key);
}

// Boxes block the calling code; the user's part runs from the message loop the box runs.
void whenBoxShows(const BoxInput& input) {
    after(kLookMs, [input] {
        HWND box = modalBox();
        if (box == nullptr || GetActiveWindow() != box) {
            whenBoxShows(input);
            return;
        }
        actOnBox(box, input);
    });
}

// Delivers what is queued, the painting of presented pictures among it; the events it makes
// stay queued for the test.
void deliverPending() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// The modifiers are set in the thread's key state, which is where the accelerator table and the
// controls read them.
void holdModifiers(Modifiers modifiers) {
    const bool ctrl =
        (static_cast<unsigned>(modifiers) & static_cast<unsigned>(Modifiers::Ctrl)) != 0;
    const bool shift =
        (static_cast<unsigned>(modifiers) & static_cast<unsigned>(Modifiers::Shift)) != 0;
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_CONTROL] = keys[VK_LCONTROL] = ctrl ? 0x80 : 0;
    keys[VK_SHIFT] = keys[VK_LSHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
}

// The file list a drag from Explorer carries, as the one format it offers.
class DroppedFiles final : public IDataObject {
public:
    explicit DroppedFiles(const std::vector<std::string>& paths) {
        for (const std::string& path : paths)
            names_.push_back(win32::toWide(path));
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDataObject)) {
            *object = static_cast<IDataObject*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override { return --references_; }

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (QueryGetData(format) != S_OK || medium == nullptr) {
            return DV_E_FORMATETC;
        }
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = dropList(names_);
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        return format != nullptr && format->cfFormat == CF_HDROP &&
                       (format->tymed & TYMED_HGLOBAL) != 0
                   ? S_OK
                   : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        if (out != nullptr) {
            out->ptd = nullptr;
        }
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }

private:
    ULONG references_ = 1;
    std::vector<std::wstring> names_;
};

// The user's hand in the drag: it carries the files over the window for a moment, so that the
// window sees them come in, then lets go.
class LettingGo final : public IDropSource {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropSource)) {
            *object = static_cast<IDropSource*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override { return --references_; }

    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD) override {
        if (escape) {
            return DRAGDROP_S_CANCEL;
        }
        return ++asked_ > 2 ? DRAGDROP_S_DROP : S_OK;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

private:
    ULONG references_ = 1;
    int asked_ = 0;
};

}  // namespace

void prepareProcess() {}

void beginTest() {}

void windowsShown() {
    HWND window = win32::gui().previewWindow;
    if (window == nullptr) {
        window = win32::gui().mainWindow;
    }
    if (window != nullptr) {
        SetForegroundWindow(window);
        SetActiveWindow(window);
        EXPECT_EQ(GetActiveWindow(), window);
    }
}

void endTest() {
    testGeneration += 1;
    for (const auto& [timer, timed] : timers()) {
        KillTimer(nullptr, timer);
    }
    timers().clear();
}

void pressButton(int canvas, Button button, Point at, Press press) {
    UINT message = 0;
    if (button == Button::Left) {
        message = press == Press::First ? WM_LBUTTONDOWN : WM_LBUTTONDBLCLK;
    } else {
        message = press == Press::First ? WM_RBUTTONDOWN : WM_RBUTTONDBLCLK;
    }
    SendMessageW(canvasWindow(canvas), message, button == Button::Left ? MK_LBUTTON : MK_RBUTTON,
                 pointAt(at));
}

void releaseButton(int canvas, Button button, Point at) {
    SendMessageW(canvasWindow(canvas), button == Button::Left ? WM_LBUTTONUP : WM_RBUTTONUP, 0,
                 pointAt(at));
}

namespace {

// The system sends the wheel to the focused window, with the pointer on the screen.
void wheelOver(HWND under, Point at, int angleDelta) {
    POINT screen{at.x, at.y};
    ClientToScreen(under, &screen);
    HWND target = GetFocus() != nullptr ? GetFocus() : win32::gui().mainWindow;
    PostMessageW(target, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(angleDelta)),
                 MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)));
}

HWND scrollBarWindow(int handle) {
    auto found = win32::gui().scrollBars.find(handle);
    EXPECT_NE(found, win32::gui().scrollBars.end()) << "scroll bar " << handle;
    return found == win32::gui().scrollBars.end() ? nullptr : found->second.hwnd;
}

// What the bar tells its parent for a move the user makes on it, and the end of the scroll.
void scrollByUser(int handle, WORD move) {
    HWND bar = scrollBarWindow(handle);
    ASSERT_NE(bar, nullptr);
    SendMessageW(GetParent(bar), WM_VSCROLL, move, reinterpret_cast<LPARAM>(bar));
    SendMessageW(GetParent(bar), WM_VSCROLL, SB_ENDSCROLL, reinterpret_cast<LPARAM>(bar));
}

}  // namespace

void turnWheel(int canvas, Point at, int angleDelta) {
    wheelOver(canvasWindow(canvas), at, angleDelta);
}

void turnWheelOverScrollBar(int handle, Point at, int angleDelta) {
    HWND bar = scrollBarWindow(handle);
    ASSERT_NE(bar, nullptr);
    wheelOver(bar, at, angleDelta);
}

void clearField(int gadget) {
    HWND edit = fieldEdit(gadget);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SendMessageW(edit, WM_CHAR, VK_BACK, 1);
}

void typeIntoField(int gadget, std::string_view text) {
    HWND edit = fieldEdit(gadget);
    SetFocus(edit);
    const int end = GetWindowTextLengthW(edit);
    SendMessageW(edit, EM_SETSEL, end, end);
    for (wchar_t ch : win32::toWide(text)) {
        SendMessageW(edit, WM_CHAR, ch, 1);
    }
}

void pageScrollBarDown(int handle) {
    scrollByUser(handle, SB_PAGEDOWN);
}

void stepScrollBarDown(int handle) {
    scrollByUser(handle, SB_LINEDOWN);
}

void scrollBarToEnd(int handle) {
    scrollByUser(handle, SB_BOTTOM);
}

void stepSliderRight(int gadget) {
    HWND slider = win32::gadgetWindow(gadget);
    ASSERT_NE(slider, nullptr);
    SetFocus(slider);
    SendMessageW(slider, WM_KEYDOWN, VK_RIGHT, 1);
    SendMessageW(slider, WM_KEYUP, VK_RIGHT, 1 | (1u << 30) | (1u << 31));
}

void clickToggle(int gadget) {
    HWND button = win32::gadgetWindow(gadget);
    ASSERT_NE(button, nullptr);
    SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    SendMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
}

void requestClose(int window) {
    HWND hwnd = win32::clientWindow(window);
    ASSERT_NE(hwnd, nullptr);
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
}

// A press and a release on the middle of the button, which the toolbar turns into its command.
void clickToolbarButton(int command) {
    HWND toolbar = win32::gui().toolbar;
    ASSERT_NE(toolbar, nullptr);
    const WPARAM id = static_cast<WPARAM>(win32::kCommandIdBase + command);
    RECT button{};
    ASSERT_NE(SendMessageW(toolbar, TB_GETRECT, id, reinterpret_cast<LPARAM>(&button)), 0)
        << "no toolbar button for command " << command;
    const LPARAM middle =
        MAKELPARAM((button.left + button.right) / 2, (button.top + button.bottom) / 2);
    SendMessageW(toolbar, WM_LBUTTONDOWN, MK_LBUTTON, middle);
    SendMessageW(toolbar, WM_LBUTTONUP, 0, middle);
}

void chooseMenuItem(int command) {
    HWND main = win32::gui().mainWindow;
    ASSERT_NE(main, nullptr);
    const UINT id = static_cast<UINT>(win32::kCommandIdBase + command);
    ASSERT_NE(GetMenuState(GetMenu(main), id, MF_BYCOMMAND), static_cast<UINT>(-1))
        << "no menu item for command " << command;
    // What the menu sends once the user chose the item.
    SendMessageW(main, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

void pressKeyInField(int gadget, int key, Modifiers modifiers) {
    HWND edit = fieldEdit(gadget);
    ASSERT_NE(edit, nullptr);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, 0);
    holdModifiers(modifiers);
    const WPARAM virtualKey = key == static_cast<int>(Key::Delete) ? VK_DELETE : key;
    // Posted: the loop's own delivery gives the shortcuts the key before the field.
    PostMessageW(edit, WM_KEYDOWN, virtualKey, 1);
    win32::dispatchPending();
    PostMessageW(edit, WM_KEYUP, virtualKey, 1 | (1u << 30) | (1u << 31));
    win32::dispatchPending();
    holdModifiers(Modifiers::None);
}

void movePointer(int canvas, Point at) {
    POINT screen{at.x, at.y};
    ClientToScreen(canvasWindow(canvas), &screen);
    SetCursorPos(screen.x, screen.y);
    win32::dispatchPending();
}

bool dropFiles(const std::vector<std::string>& paths, Point at) {
    HWND main = win32::gui().mainWindow;
    if (main == nullptr) {
        ADD_FAILURE() << "no main window";
        return false;
    }
    POINT screen{at.x, at.y};
    ClientToScreen(main, &screen);
    SetCursorPos(screen.x, screen.y);
    DroppedFiles files(paths);
    LettingGo hand;
    DWORD effect = DROPEFFECT_NONE;
    const HRESULT result = DoDragDrop(&files, &hand, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
    return result == DRAGDROP_S_DROP && effect == DROPEFFECT_COPY;
}

ChosenFiles chosenFiles() {
    return ChosenFiles::AtTheUsersPath;
}

void answerNextBox(const BoxInput& input) {
    whenBoxShows(input);
}

void actAfter(int delayMs, std::function<void()> action) {
    after(static_cast<UINT>(delayMs), std::move(action));
}

Image shownPixels(int canvas) {
    HWND hwnd = canvasWindow(canvas);
    deliverPending();
    UpdateWindow(hwnd);
    RECT client;
    GetClientRect(hwnd, &client);
    const int width = client.right;
    const int height = client.bottom;
    const BITMAPINFO info = platform::win32::topDownBitmap(width, height, 32);
    void* bits = nullptr;
    HDC windowDc = GetDC(hwnd);
    HDC memoryDc = CreateCompatibleDC(windowDc);
    HBITMAP section = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memoryDc, section);
    BitBlt(memoryDc, 0, 0, width, height, windowDc, 0, 0, SRCCOPY);
    GdiFlush();
    Image pixels(width, height);
    const auto* from = static_cast<const std::uint8_t*>(bits);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* pixel = from + (static_cast<std::size_t>(y) * width + x) * 4;
            pixels.setPixel(x, y, rgb(pixel[2], pixel[1], pixel[0]));
        }
    }
    SelectObject(memoryDc, previous);
    DeleteObject(section);
    DeleteDC(memoryDc);
    ReleaseDC(hwnd, windowDc);
    return pixels;
}

}  // namespace kelvaro::contract
