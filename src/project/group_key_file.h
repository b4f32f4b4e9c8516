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
// true result. A written document reads as its assembled text would.
//
// A parsed document holds its bytes and nothing per line or per group: the groups are counted
// in one pass when it is parsed, and the cursor's group alone is indexed, on its first lookup.
// So what a file costs beyond its own size stays small whatever it contains, and a caller can
// refuse a file by its group count before anything grows with it.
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
    // Room for this many bytes of text, so a writer that knows its size grows the text once.
    void reserve(std::size_t bytes) { text_.reserve(bytes); }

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
    // Not for concurrent use: the first lookup in a group builds that group's index.
    [[nodiscard]] std::int32_t readInt(std::string_view key, std::int32_t defaultValue) const;

    // A key spelled once for lookups in many groups: what a lookup works out from the key
    // alone is worked out when it is made.
    class LookupKey {
    public:
        explicit LookupKey(std::string_view key);

    private:
        friend class GroupKeyFile;
        bool possible_;      // false: no stored key can equal it
        std::string plain_;  // as a plain text stores it, A-Z folded
        std::string utf8_;   // as a text with a byte order mark stores it, A-Z folded
        std::uint32_t plainHash_;
        std::uint32_t utf8Hash_;
    };
    [[nodiscard]] std::int32_t readInt(const LookupKey& key, std::int32_t defaultValue) const;

    [[nodiscard]] std::size_t groupCount() const { return groupCount_; }
    // The cursor's group; empty before the first nextGroup.
    [[nodiscard]] std::string_view groupName() const;
    [[nodiscard]] TextMode textMode() const { return textMode_; }

private:
    enum class Kind : std::uint8_t { GroupHeader, Comment, KeyLine };

    // One non-empty line as the reading rules see it. Comments and headers keep their text in
    // the name; a key line without "=" has an empty value.
    struct Line {
        Kind kind;
        std::size_t nameBegin;
        std::size_t nameSize;
        std::size_t valueBegin;
        std::size_t valueSize;
    };

    // The key lines of the cursor's group by key, first occurrence only: an open-addressing
    // table of offsets into the text, so a lookup hashes its key once and compares one line.
    struct KeyIndex {
        bool built = false;
        std::size_t base = 0;  // the group's first byte; the table holds key offsets from here, + 1
        std::size_t end = 0;   // where the group's lines end: its successor's header or the end
        // Lines from here on did not fit the table's memory bound and are searched in order.
        std::size_t unindexedFrom = 0;
        std::size_t used = 0;
        std::vector<std::uint32_t> table;  // 0: empty
    };

    static GroupKeyFile parseOwned(std::vector<std::uint8_t> text);
    // The next non-empty line at or after position, which moves past it; false at the end.
    bool readLine(std::size_t& position, Line& line) const;
    [[nodiscard]] std::string_view slice(std::size_t begin, std::size_t size) const;
    void appendText(std::string_view bytes);
    // Turns a parsed text into the written form before the writer adds to it.
    void adoptWrittenForm();
    void buildIndex() const;
    bool insertKey(std::size_t keyBegin, std::size_t keySize, std::uint32_t hash) const;
    void growIndex() const;
    [[nodiscard]] std::size_t storedKeySize(std::size_t keyBegin) const;
    [[nodiscard]] static std::uint32_t foldedHash(std::string_view storedKey);
    // In UTF-8 mode every byte 80..FF of a wanted key stands for the code point of the same
    // number, whose UTF-8 form is two bytes.
    [[nodiscard]] static std::string spelledAsStored(std::string_view wanted, TextMode mode);
    [[nodiscard]] static bool canBeStoredKey(std::string_view wanted);
    [[nodiscard]] std::int32_t lookUp(std::string_view key, std::uint32_t hash,
                                      std::int32_t defaultValue) const;
    // Where the stored key at keyBegin ends (at "=", the line end or the text end) when it
    // equals the wanted key, spelled as stored, ignoring the case of A-Z; npos otherwise.
    [[nodiscard]] std::size_t keyEndIfEqual(std::size_t keyBegin, std::string_view spelled) const;
    [[nodiscard]] std::int32_t valueAfterKey(std::size_t keyEnd) const;

    std::vector<std::uint8_t> text_;
    std::size_t bodyBegin_ = 0;  // past the byte order mark
    bool writtenForm_ = true;    // text_ is already what assemble gives
    std::size_t groupCount_ = 0;
    std::size_t groupsPassed_ = 0;  // 0: before the first group
    std::size_t groupNameBegin_ = 0;
    std::size_t groupNameSize_ = 0;
    std::size_t groupBodyBegin_ = 0;  // the first byte after the cursor's header
    TextMode textMode_ = TextMode::Plain;
    std::optional<std::string> pendingGroup_;
    mutable KeyIndex index_;
};

}  // namespace kelvaro
