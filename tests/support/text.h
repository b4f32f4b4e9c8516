#pragma once

#include <string>
#include <string_view>

namespace kelvaro {

// Whether `part` occurs anywhere in `text`: messages are checked for the names and reasons they
// must give, not for their whole wording.
inline bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

}  // namespace kelvaro
