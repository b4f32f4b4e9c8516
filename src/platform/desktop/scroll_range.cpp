/*
 * Computes the positions a scroll bar can reach and clamps to them.
 */
#include "platform/desktop/scroll_range.h"

#include <algorithm>

namespace kelvaro::platform::desktop {

int ScrollRange::clamp(int position) const {
    return std::clamp(position, minimum, top);
}

ScrollRange scrollRange(int minimum, int maximum, int pageLength) {
    const int page = std::max(pageLength, 0);
    // Top never falls below minimum, as std::clamp requires: 0, 100 and page 150 give 0, not -50.
    return {minimum, std::max(minimum, maximum - page), page};
}

}  // namespace kelvaro::platform::desktop
