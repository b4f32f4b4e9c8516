#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace kelvaro {

// A text of "[group]" headers, "; comment" lines and "key = value" lines, held whole in
// memory. Names and values are byte strings; the program's own are Windows-1252.
//
// Writing: create, then beginGroup and writeInt as often as needed, then save. Nothing touches
// the disk before save, and save replaces the target only once every byte is on disk.
// Reading: open (or parse), then nextGroup until it returns false, with readInt after each
// true result.
class GroupKeyFile {
public:
    enum class TextMode {
        Plain,  // bytes compared as they are
        Utf8,   // the text began with a byte order mark; keys are looked up in UTF-8
    };

    // --- Writing ---------------------------------------------------------------------------
    // Forgets everything and starts an empty document in plain mode.
    void create();
    // The header is added together with the first key written after it: a group that gets no
    // key never appears in the text.
    void beginGroup(std::string_view name);
    void writeInt(std::string_view key, std::int32_t value);

    // Every line ends in CR LF; no byte order mark, no blank lines.
    [[nodiscard]] std::vector<std::uint8_t> assemble() const;
    [[nodiscard]] std::optional<files::Error> save(const std::string& path) const;

    // --- Reading ---------------------------------------------------------------------------
    // Throws std::bad_alloc when the document does not fit in memory.
    [[nodiscard]] static GroupKeyFile parse(std::span<const std::uint8_t> bytes);
    // On failure the document is left as it was. The cursor stands before the first group.
    [[nodiscard]] std::optional<files::Error> open(const std::string& path);

    bool nextGroup();
    // The first line of the cursor's group whose key equals key, ignoring the case of A-Z only;
    // before the first nextGroup, the lines above the first header. A present key always gives
    // its number (0 when the value is no number), a missing one the default.
    [[nodiscard]] std::int32_t readInt(std::string_view key, std::int32_t defaultValue) const;

    [[nodiscard]] std::size_t groupCount() const { return groupHeaders_.size(); }
    // The cursor's group; empty before the first nextGroup.
    [[nodiscard]] std::string_view groupName() const;
    [[nodiscard]] TextMode textMode() const { return textMode_; }

private:
    enum class Kind : std::uint8_t { GroupHeader, Comment, KeyLine };

    // Names and values are slices of text_, so a large file costs one copy of its bytes plus
    // one small record per line. Comments and headers keep their text in the name slice.
    struct Entry {
        Kind kind;
        std::size_t nameBegin;
        std::size_t nameSize;
        std::size_t valueBegin;
        std::size_t valueSize;
    };

    static GroupKeyFile parseOwned(std::vector<std::uint8_t> text);
    void parseLine(std::size_t begin, std::size_t end);
    void addGroupHeader(std::size_t nameBegin, std::size_t nameSize);
    [[nodiscard]] std::string_view slice(std::size_t begin, std::size_t size) const;
    [[nodiscard]] bool keyMatches(std::string_view stored, std::string_view wanted) const;

    std::vector<std::uint8_t> text_;
    std::vector<Entry> entries_;
    std::vector<std::size_t> groupHeaders_;  // index into entries_ of every header, in order
    std::size_t groupsPassed_ = 0;           // 0: before the first group
    TextMode textMode_ = TextMode::Plain;
    std::optional<std::string> pendingGroup_;
};

}  // namespace kelvaro
