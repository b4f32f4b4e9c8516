#pragma once

namespace kelvaro {

// The editor canvas: its size, and its top edge in the main window's client area, which is the
// room left for the toolbar. Pointer positions become canvas positions through kCanvasTop.
constexpr int kCanvasSize = 400;
constexpr int kCanvasTop = 40;

}  // namespace kelvaro
