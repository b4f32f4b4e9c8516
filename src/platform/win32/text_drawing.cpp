#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>

#include "platform/platform.h"
#include "platform/win32/scale.h"
#include "platform/win32/win32_internal.h"

namespace kelvaro::platform {

namespace {

// Written by captureTextSettings() at start-up, read by each thread's first text.
struct TextSettings {
    std::mutex mutex;
    LOGFONTW font{};
    bool captured = false;
};

TextSettings& settings() {
    static TextSettings instance;
    return instance;
}

// Atomic rather than under the settings' mutex, so that hotlightColour() reads it without a lock.
// The initial blue holds until captureTextSettings() stores the system's colour.
std::atomic<Colour>& hotlight() {
    static std::atomic<Colour> colour{rgb(0, 102, 204)};
    return colour;
}

// GDI objects may not be shared by threads drawing at the same time: every thread keeps its own
// memory device context with its own copy of the font.
class ThreadText {
public:
    ThreadText() {
        LOGFONTW font{};
        bool captured = false;
        {
            // Held just for the copy; the GDI calls below work on the thread's own LOGFONTW.
            std::lock_guard lock(settings().mutex);
            font = settings().font;
            captured = settings().captured;
        }
        dc_ = CreateCompatibleDC(nullptr);
        font_ = captured ? CreateFontIndirectW(&font) : nullptr;
        if (dc_ != nullptr) {
            // Without a captured font, or when creating it failed, the stock font serves. It
            // belongs to the system, so font_ stays null and the destructor has nothing to delete
            // for it.
            SelectObject(dc_, font_ != nullptr ? font_ : GetStockObject(DEFAULT_GUI_FONT));
            SetBkMode(dc_, TRANSPARENT);
            SetTextAlign(dc_, TA_TOP | TA_LEFT | TA_NOUPDATECP);
        }
    }
    ThreadText(const ThreadText&) = delete;
    ThreadText& operator=(const ThreadText&) = delete;
    ~ThreadText() {
        // The context goes first: a font still selected into one cannot be deleted.
        if (dc_ != nullptr) {
            DeleteDC(dc_);
        }
        if (font_ != nullptr) {
            DeleteObject(font_);
        }
    }

    HDC dc() const { return dc_; }

private:
    HDC dc_ = nullptr;
    HFONT font_ = nullptr;
};

ThreadText& threadText() {
    thread_local ThreadText text;
    return text;
}

SIZE extentOf(HDC dc, const std::wstring& text) {
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    // A text without height, such as an empty one, still gets the font's line height, while its
    // width stays as measured.
    if (size.cy == 0) {
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        size.cy = metrics.tmHeight;
    }
    return size;
}

}  // namespace

namespace win32 {

void captureTextSettings() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    std::lock_guard lock(settings().mutex);
    // Text is drawn into pictures, which are the same at every scale of the display (and shown
    // enlarged by it): the font is the one of a display at 96 dots per inch.
    if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0,
                                   kBaseDpi)) {
        settings().font = metrics.lfMessageFont;
        settings().captured = true;
    } else if (GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(LOGFONTW), &settings().font) !=
               0) {
        settings().captured = true;
    }
    const COLORREF colour = GetSysColor(COLOR_HOTLIGHT);
    hotlight().store(rgb(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
}

}  // namespace win32

void drawText(Image& target, int x, int y, std::string_view text, Colour colour) {
    if (target.empty() || text.empty()) {
        return;
    }
    HDC dc = threadText().dc();
    if (dc == nullptr) {
        return;
    }
    const std::wstring wide = win32::toWide(text);
    const SIZE size = extentOf(dc, wide);
    // Only the box the text covers goes through GDI: it is copied into a DIB section, drawn on
    // with a transparent background, and copied back.
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    // One text height is added on the right for glyphs that reach past their advance width. With x
    // = 10, cx = 50 and cy = 16 the box ends at 76, or at the image's edge if that comes first.
    const int right = std::min<int>(x + size.cx + size.cy, target.width());
    const int bottom = std::min<int>(y + size.cy, target.height());
    if (left >= right || top >= bottom) {
        return;
    }
    const int width = right - left;
    const int height = bottom - top;
    const BITMAPINFO info = win32::topDownBitmap(width, height, 24);
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (section == nullptr) {
        return;
    }
    // DIB rows are padded to a multiple of four bytes: a width of 5 takes 15 bytes of pixels and a
    // stride of 16. Only the packed bytes are copied either way.
    const std::size_t stride = static_cast<std::size_t>((width * 3 + 3) & ~3);
    const std::size_t packed = static_cast<std::size_t>(width) * Image::kBytesPerPixel;
    auto* pixels = static_cast<std::uint8_t*>(bits);
    for (int row = 0; row < height; ++row) {
        std::memcpy(pixels + static_cast<std::size_t>(row) * stride,
                    target.row(top + row) + static_cast<std::size_t>(left) * Image::kBytesPerPixel,
                    packed);
    }
    HGDIOBJ previous = SelectObject(dc, section);
    SetTextColor(dc, RGB(redOf(colour), greenOf(colour), blueOf(colour)));
    // The origin is relative to the box, so it turns negative when the text starts outside the
    // image: x = -5 gives left = 0 and draws at -5, cutting off the first five columns.
    TextOutW(dc, x - left, y - top, wide.c_str(), static_cast<int>(wide.size()));
    // GDI batches its calls; the section's memory may be read only after the batch has been
    // carried out.
    GdiFlush();
    for (int row = 0; row < height; ++row) {
        std::memcpy(target.row(top + row) + static_cast<std::size_t>(left) * Image::kBytesPerPixel,
                    pixels + static_cast<std::size_t>(row) * stride, packed);
    }
    // A bitmap cannot be deleted while it is selected, and the context is used again for the
    // thread's next text.
    SelectObject(dc, previous);
    DeleteObject(section);
}

Point measureText(std::string_view text) {
    HDC dc = threadText().dc();
    if (dc == nullptr) {
        return {0, 0};
    }
    const SIZE size = extentOf(dc, win32::toWide(text));
    return {static_cast<int>(size.cx), static_cast<int>(size.cy)};
}

Colour hotlightColour() {
    return hotlight().load();
}

}  // namespace kelvaro::platform
