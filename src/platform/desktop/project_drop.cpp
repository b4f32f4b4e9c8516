#include "platform/desktop/project_drop.h"

namespace kelvaro::platform::desktop {

bool hasProjectExtension(std::string_view path) {
    constexpr std::string_view kExtension = ".kvr";
    if (path.size() < kExtension.size()) {
        return false;
    }
    // ASCII letters only: Unicode case folding would also take the Kelvin sign for a "k". In
    // UTF-8 no byte of a longer character is ASCII, so the last four bytes are four characters
    // whenever they can match.
    const std::string_view end = path.substr(path.size() - kExtension.size());
    for (std::size_t i = 0; i < kExtension.size(); ++i) {
        char c = end[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != kExtension[i]) {
            return false;
        }
    }
    return true;
}

bool isProjectDrop(std::span<const DroppedFile> files) {
    if (files.size() != 1 || files.front().path.empty()) {
        return false;
    }
    const DroppedFile& file = files.front();
    return hasProjectExtension(file.path) ||
           (file.firstBytes && file.firstBytes(kProjectFirstLine.size()) == kProjectFirstLine);
}

}  // namespace kelvaro::platform::desktop
