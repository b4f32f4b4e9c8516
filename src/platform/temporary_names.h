#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

// The names a safe replace gives its temporaries, the same on every system: ".NAME.kelvaro-" and
// six letters or digits, beside the target. Hidden by their leading dot (and by the attribute on
// Windows); a killed save's leftovers are recognised by the pattern and removed by the next save.
namespace kelvaro::files {

constexpr std::string_view kTemporaryMark = ".kelvaro-";
constexpr std::size_t kTemporarySuffixLength = 6;
// A temporary's name keeps at most this much of the target's, so that it stays within the
// 255 bytes file systems allow a name.
constexpr std::size_t kMaxNameStem = 200;

// ".NAME.kelvaro-" for a target named NAME; a suffix is appended for each attempt.
inline std::string temporaryStem(std::string_view name) {
    std::string stem = ".";
    stem += name.substr(0, kMaxNameStem);
    stem += kTemporaryMark;
    return stem;
}

// kTemporarySuffixLength random letters and digits.
inline std::string temporarySuffix() {
    constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string suffix;
    for (std::size_t letter = 0; letter < kTemporarySuffixLength; ++letter)
        suffix += kAlphabet[random() % kAlphabet.size()];
    return suffix;
}

inline bool isTemporaryLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Whether a file name is one of our temporaries.
inline bool isOurTemporaryName(std::string_view name) {
    const std::size_t markAt = name.rfind(kTemporaryMark);
    if (name.size() < 2 || name[0] != '.' || markAt == std::string_view::npos || markAt < 2)
        return false;
    const std::string_view suffix = name.substr(markAt + kTemporaryMark.size());
    if (suffix.size() != kTemporarySuffixLength)
        return false;
    for (char c : suffix) {
        if (!isTemporaryLetter(c))
            return false;
    }
    return true;
}

}  // namespace kelvaro::files
