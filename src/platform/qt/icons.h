#pragma once

#include <string_view>

#include <QIcon>
#include <QImage>
#include <QString>

namespace kelvaro::platform::qt {

// The icons the program carries as Qt resources, multi-resolution .ico files read by Qt's own
// reader, each under the name of its file in resources/icons ("new", "open", ...).

// The resource path of the toolbar icon `name`; empty for no name.
QString toolbarIconPath(std::string_view name);
QString applicationIconPath();

// The largest image an icon file holds; null when it cannot be read.
QImage largestIconImage(const QString& path);

// Toolbar icon `name`, its largest image smoothly scaled to size x size. A missing icon gives
// a transparent image of that size, so the button keeps its place.
QIcon toolbarIcon(std::string_view name, int size);

// The application icon at its largest size; null when it cannot be read.
QIcon applicationIcon();

}  // namespace kelvaro::platform::qt
