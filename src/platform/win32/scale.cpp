/*
 * Answers which DPI a window has and which font fits it. A value recorded by setWindowDpi()
 * outranks the system's answer until forgetWindowDpi() drops it.
 */
#include "platform/win32/scale.h"

#include <map>

#include "platform/win32/win32_internal.h"

namespace kelvaro::platform::win32 {

namespace {

std::map<HWND, int>& windowDpis() {
    static std::map<HWND, int> dpis;
    return dpis;
}

}  // namespace

int dpiOf(HWND window) {
    // Lookups go by the root window, so an entry recorded under a child's handle would never be
    // found.
    HWND top = window != nullptr ? GetAncestor(window, GA_ROOT) : nullptr;
    if (top != nullptr) {
        if (const auto found = windowDpis().find(top); found != windowDpis().end()) {
            return found->second;
        }
    }
    const UINT dpi = top != nullptr ? GetDpiForWindow(top) : 0;
    return dpi > 0 ? static_cast<int>(dpi) : kBaseDpi;
}

int dpiForNewWindow() {
    if (gui().forcedDpi > 0) {
        return gui().forcedDpi;
    }
    const UINT dpi = GetDpiForSystem();
    return dpi > 0 ? static_cast<int>(dpi) : kBaseDpi;
}

void setWindowDpi(HWND window, int dpi) {
    windowDpis()[window] = dpi > 0 ? dpi : kBaseDpi;
}

void forgetWindowDpi(HWND window) {
    // Windows may reuse a destroyed window's handle; a leftover entry would give the new window
    // the old scale.
    windowDpis().erase(window);
}

HFONT controlFont(int dpi) {
    static std::map<int, HFONT> fonts;
    if (const auto found = fonts.find(dpi); found != fonts.end()) {
        return found->second;
    }
    LOGFONTW font{};
    HFONT made = nullptr;
    if (GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font) == sizeof font) {
        const UINT system = GetDpiForSystem();
        // With the system at 96, a height of -12 becomes -18 for dpi 144.
        font.lfHeight =
            MulDiv(font.lfHeight, dpi, system > 0 ? static_cast<int>(system) : kBaseDpi);
        made = CreateFontIndirectW(&font);
    }
    if (made == nullptr) {
        made = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    }
    // The unscaled fallback is cached too, so a failed creation is not retried.
    fonts[dpi] = made;
    return made;
}

}  // namespace kelvaro::platform::win32
