/*
 * Plain integer value types that start at zero and compare equal when every field matches.
 */
#pragma once

namespace kelvaro {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace kelvaro
