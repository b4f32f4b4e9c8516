#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/scale.h"
#include "platform/win32/win32_internal.h"

namespace kelvaro::platform {

namespace win32 {

namespace {

constexpr wchar_t kCanvasClass[] = L"KelvaroCanvas";

// The pixels a canvas shows, shared between the presenting thread and the GUI thread: a 24-bit
// top-down DIB whose rows are padded to four bytes, as GDI wants them.
struct CanvasSlot {
    HWND hwnd = nullptr;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    bool repaintQueued = false;
    // The picture enlarged to the display's scale, made when it is painted at a scale above 1,
    // and which picture column (its byte offset) each monitor column shows, for `columnsDpi`.
    std::vector<std::uint8_t> enlarged;
    std::vector<int> columns;
    int columnsDpi = 0;
};

struct PresentRegistry {
    std::mutex mutex;
    std::map<int, CanvasSlot> canvases;
};

PresentRegistry& registry() {
    static PresentRegistry instance;
    return instance;
}

int paddedRow(int width) {
    return (width * 3 + 3) & ~3;
}

int gadgetOf(HWND hwnd) {
    return static_cast<int>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// Each monitor pixel shows the picture pixel that toLogical names for it, so that a pointer
// position maps back to what the user sees under it. At a whole scale every picture pixel is a
// block of whole monitor pixels.
void enlarge(CanvasSlot& slot, int dpi, int& width, int& height) {
    width = toDevice(slot.width, dpi);
    height = toDevice(slot.height, dpi);
    const int sourceRow = paddedRow(slot.width);
    const auto row = static_cast<std::size_t>(paddedRow(width));
    // Painted at every pass while a drag or the preview runs: the column map is made once for a
    // scale and size, and a monitor row that shows the same picture row as the one above is a
    // copy of it.
    if (slot.columnsDpi != dpi || slot.columns.size() != static_cast<std::size_t>(width)) {
        slot.columns.resize(static_cast<std::size_t>(width));
        for (int x = 0; x < width; ++x)
            slot.columns[static_cast<std::size_t>(x)] =
                std::min(toLogical(x, dpi), slot.width - 1) * 3;
        slot.columnsDpi = dpi;
    }
    slot.enlarged.resize(row * static_cast<std::size_t>(height));
    int previous = -1;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* to = slot.enlarged.data() + static_cast<std::size_t>(y) * row;
        const int source = std::min(toLogical(y, dpi), slot.height - 1);
        if (source == previous) {
            std::memcpy(to, to - row, row);
            continue;
        }
        previous = source;
        const std::uint8_t* from =
            slot.pixels.data() + static_cast<std::size_t>(source) * sourceRow;
        for (const int column : slot.columns) {
            std::memcpy(to, from + column, 3);
            to += 3;
        }
    }
}

void paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    const int gadget = gadgetOf(hwnd);
    const int dpi = dpiOf(hwnd);
    {
        std::lock_guard lock(registry().mutex);
        auto found = registry().canvases.find(gadget);
        if (found != registry().canvases.end() && found->second.hwnd == hwnd) {
            CanvasSlot& slot = found->second;
            slot.repaintQueued = false;
            if (!slot.pixels.empty()) {
                int width = slot.width;
                int height = slot.height;
                const std::uint8_t* pixels = slot.pixels.data();
                if (dpi != kBaseDpi) {
                    enlarge(slot, dpi, width, height);
                    pixels = slot.enlarged.data();
                }
                const BITMAPINFO info = topDownBitmap(width, height, 24);
                SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height),
                                  0, 0, 0, static_cast<UINT>(height), pixels, &info,
                                  DIB_RGB_COLORS);
                // Whatever the picture does not cover stays white.
                ExcludeClipRect(dc, 0, 0, width, height);
            }
        }
    }
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EndPaint(hwnd, &ps);
}

void reportButton(HWND hwnd, GadgetEventKind down, GadgetEventKind click, LPARAM lParam) {
    const int gadget = gadgetOf(hwnd);
    const int y = toLogical(GET_Y_LPARAM(lParam), dpiOf(hwnd));
    // The release arrives here even when the button is let go outside the canvas.
    SetCapture(hwnd);
    if ((GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_TABSTOP) != 0) {
        SetFocus(hwnd);
    }
    pushEvent(gadgetEvent(gadget, down, y));
    pushEvent(gadgetEvent(gadget, click, y));
}

void reportRelease(HWND hwnd, GadgetEventKind up, WPARAM wParam, LPARAM lParam) {
    if ((wParam & (MK_LBUTTON | MK_RBUTTON)) == 0 && GetCapture() == hwnd) {
        ReleaseCapture();
    }
    pushEvent(gadgetEvent(gadgetOf(hwnd), up, toLogical(GET_Y_LPARAM(lParam), dpiOf(hwnd))));
}

LRESULT CALLBACK canvasProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            paint(hwnd);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case kPresentMessage:
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_LBUTTONDOWN:
            reportButton(hwnd, GadgetEventKind::LeftButtonDown, GadgetEventKind::LeftClick, lParam);
            return 0;
        case WM_LBUTTONDBLCLK:
            reportButton(hwnd, GadgetEventKind::LeftButtonDown, GadgetEventKind::LeftDoubleClick,
                         lParam);
            return 0;
        case WM_RBUTTONDOWN:
            reportButton(hwnd, GadgetEventKind::RightButtonDown, GadgetEventKind::RightClick,
                         lParam);
            return 0;
        case WM_RBUTTONDBLCLK:
            reportButton(hwnd, GadgetEventKind::RightButtonDown, GadgetEventKind::RightDoubleClick,
                         lParam);
            return 0;
        case WM_LBUTTONUP:
            reportRelease(hwnd, GadgetEventKind::LeftButtonUp, wParam, lParam);
            return 0;
        case WM_RBUTTONUP:
            reportRelease(hwnd, GadgetEventKind::RightButtonUp, wParam, lParam);
            return 0;
        case WM_MOUSEWHEEL: {
            POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ScreenToClient(hwnd, &at);
            pushEvent(gadgetEvent(gadgetOf(hwnd), GadgetEventKind::Wheel,
                                  toLogical(at.y, dpiOf(hwnd)),
                                  GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA));
            return 0;
        }
        case WM_DESTROY: {
            std::lock_guard lock(registry().mutex);
            auto found = registry().canvases.find(gadgetOf(hwnd));
            if (found != registry().canvases.end() && found->second.hwnd == hwnd) {
                registry().canvases.erase(found);
            }
            break;
        }
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool isCanvas(HWND hwnd) {
    wchar_t name[32] = {};
    GetClassNameW(hwnd, name, 32);
    return std::wcscmp(name, kCanvasClass) == 0;
}

}  // namespace

bool registerCanvasClass(HINSTANCE instance) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = canvasProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kCanvasClass;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND createCanvasWindow(int gadget, HWND parent, Rect rect, bool takesFocus) {
    // An earlier window under this number must be gone before the new one claims the slot.
    registerGadget(gadget, nullptr);
    const DWORD style = WS_CHILD | WS_VISIBLE | (takesFocus ? WS_TABSTOP : 0);
    const Rect shown = toDevice(rect, dpiOf(parent));
    HWND hwnd = CreateWindowExW(
        0, kCanvasClass, L"", style, shown.x, shown.y, shown.width, shown.height, parent,
        reinterpret_cast<HMENU>(kGadgetIdBase + gadget), gui().instance, nullptr);
    if (hwnd == nullptr) {
        return nullptr;
    }
    gui().logicalRects[hwnd] = rect;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, gadget);
    {
        std::lock_guard lock(registry().mutex);
        CanvasSlot& slot = registry().canvases[gadget];
        slot = CanvasSlot{};
        slot.hwnd = hwnd;
    }
    registerGadget(gadget, hwnd);
    return hwnd;
}

bool routeWheel(const MSG& message) {
    const POINT at{GET_X_LPARAM(message.lParam), GET_Y_LPARAM(message.lParam)};
    HWND under = WindowFromPoint(at);
    if (under == nullptr || GetWindowThreadProcessId(under, nullptr) != GetCurrentThreadId()) {
        return false;
    }
    if (!IsWindowEnabled(GetAncestor(under, GA_ROOT))) {
        return false;
    }
    if (!isCanvas(under)) {
        // A scroll bar scrolls the content of the canvas it was made for, so the wheel turned
        // over the bar is the canvas's wheel.
        HWND canvas = nullptr;
        for (const auto& [handle, bar] : gui().scrollBars) {
            if (bar.hwnd == under && bar.canvas >= 0) {
                canvas = gadgetWindow(bar.canvas);
            }
        }
        if (canvas == nullptr) {
            return false;
        }
        under = canvas;
    }
    SendMessageW(under, WM_MOUSEWHEEL, message.wParam, message.lParam);
    return true;
}

}  // namespace win32

void createCanvas(int gadget, int window, Rect rect, CanvasFocus focus) {
    const bool takesFocus = focus == CanvasFocus::Takes;
    HWND parent = win32::clientWindow(window);
    if (parent == nullptr) {
        return;
    }
    HWND canvas = win32::createCanvasWindow(gadget, parent, rect, takesFocus);
    // The focusable canvas (the strip) starts with the focus, so that keys typed before the
    // user clicks anywhere do not edit the onion field by surprise.
    if (canvas != nullptr && takesFocus) {
        SetFocus(canvas);
    }
}

void presentCanvas(int gadget, const Image& image) {
    win32::PresentRegistry& registry = win32::registry();
    std::lock_guard lock(registry.mutex);
    auto found = registry.canvases.find(gadget);
    if (found == registry.canvases.end()) {
        return;
    }
    win32::CanvasSlot& slot = found->second;
    const int row = win32::paddedRow(image.width());
    slot.width = image.width();
    slot.height = image.height();
    slot.pixels.resize(static_cast<std::size_t>(row) * static_cast<std::size_t>(image.height()));
    const std::size_t packed = static_cast<std::size_t>(image.width()) * Image::kBytesPerPixel;
    for (int y = 0; y < image.height(); ++y) {
        std::memcpy(slot.pixels.data() + static_cast<std::size_t>(y) * row, image.row(y), packed);
    }
    // Painting belongs to the GUI thread; one queued request covers any number of presents.
    if (!slot.repaintQueued) {
        slot.repaintQueued = PostMessageW(slot.hwnd, win32::kPresentMessage, 0, 0) != 0;
    }
}

}  // namespace kelvaro::platform
