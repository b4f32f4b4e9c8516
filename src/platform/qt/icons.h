#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

namespace kelvaro::platform::qt {

// The icons the program carries as Qt resources, multi-resolution .ico files read by Qt's own
// reader. Toolbar icons are numbered in toolbar order: new, open, save, new frame, series,
// remove frame, preview, export.
constexpr int kToolbarIconCount = 8;

// The resource path of toolbar icon `index`; empty outside 0..7.
QString toolbarIconPath(int index);
QString applicationIconPath();

// The largest image an icon file holds; null when it cannot be read.
QImage largestIconImage(const QString& path);

// Toolbar icon `index`, its largest image smoothly scaled to size x size. A missing icon gives
// a transparent image of that size, so the button keeps its place.
QIcon toolbarIcon(int index, int size);

// The application icon at its largest size; null when it cannot be read.
QIcon applicationIcon();

}  // namespace kelvaro::platform::qt
