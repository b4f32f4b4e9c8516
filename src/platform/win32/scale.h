#pragma once

#include <windows.h>

#include "base/geometry.h"

// The display's scale. The program is aware of it on every monitor: the logic lays everything
// out in the pixels of a display at 96 dots per inch, and each window turns them into its own
// monitor's pixels when it places a control; pictures are shown enlarged by the same factor, and
// a pointer position comes back as the picture pixel under the pointer, so nothing of the logic
// depends on the scale.
namespace kelvaro::platform::win32 {

constexpr int kBaseDpi = 96;

// The dots per inch of the monitor the window (or the window it belongs to) is on, as the
// system last told it; 96 where it tells nothing.
[[nodiscard]] int dpiOf(HWND window);
// The scale a window about to open gets: the system's, or the one a test asked for.
[[nodiscard]] int dpiForNewWindow();
// Remembers the scale of a top-level window, from its creation or its WM_DPICHANGED.
void setWindowDpi(HWND window, int dpi);
void forgetWindowDpi(HWND window);

// Logical pixels to the monitor's, rounded to the nearest.
[[nodiscard]] inline int toDevice(int logical, int dpi) {
    return MulDiv(logical, dpi, kBaseDpi);
}
[[nodiscard]] inline Rect toDevice(Rect rect, int dpi) {
    const int left = toDevice(rect.x, dpi);
    const int top = toDevice(rect.y, dpi);
    return {left, top, toDevice(rect.x + rect.width, dpi) - left,
            toDevice(rect.y + rect.height, dpi) - top};
}

// The logical pixel a monitor pixel shows: the one whose enlarged area holds the monitor
// pixel's centre, the lower one where the centre falls on the edge between two. That is how Qt
// enlarges a picture at a fractional scale, so a canvas here shows what the Linux program shows
// at the same scale. Canvases are drawn by this rule and pointer positions read back by it, so
// a click lands on the picture pixel the user sees under the pointer.
[[nodiscard]] inline int toLogical(int device, int dpi) {
    const long long numerator = (2LL * device + 1) * kBaseDpi - 1;
    const long long denominator = 2LL * dpi;
    const long long quotient = numerator / denominator;
    return static_cast<int>(numerator % denominator < 0 ? quotient - 1 : quotient);
}

// The font of the program's controls at the given scale: the system's default GUI font, its
// height scaled from the system's scale. One per scale, kept until the program ends.
[[nodiscard]] HFONT controlFont(int dpi);

}  // namespace kelvaro::platform::win32
