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

// Every image an icon file holds, so that a button or title bar draws the image made for the
// pixels it has (the 64-pixel one for a 32-pixel button at scale 2) instead of enlarging or
// shrinking another. Null when the file cannot be read.
QIcon everyIconImage(const QString& path);

// Toolbar icon `name` with all its images. A missing icon gives a transparent image of
// size x size, so the button keeps its place.
QIcon toolbarIcon(std::string_view name, int size);

// The application icon with all its images; null when it cannot be read.
QIcon applicationIcon();

}  // namespace kelvaro::platform::qt
