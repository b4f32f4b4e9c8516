#include "project/group_key_file.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "base/assert.h"
#include "base/numbers.h"

namespace kelvaro {
namespace {

constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;
constexpr std::array<std::uint8_t, 3> kByteOrderMark = {0xEF, 0xBB, 0xBF};
// Bytes a line adds beyond its names: "[" "]" CR LF, "; " CR LF, " = " CR LF.
constexpr std::size_t kHeaderExtra = 4;
constexpr std::size_t kCommentExtra = 4;
constexpr std::size_t kKeyLineExtra = 5;

bool isBlank(std::uint8_t c) {
    return c == ' ' || c == '\t';
}
bool isLineEnd(std::uint8_t c) {
    return c == kCr || c == kLf;
}

std::uint8_t foldAscii(std::uint8_t c) {
    return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c - 'A' + 'a') : c;
}

std::uint8_t utf8Lead(std::uint8_t c) {
    return static_cast<std::uint8_t>(0xC0 | (c >> 6));
}
std::uint8_t utf8Trail(std::uint8_t c) {
    return static_cast<std::uint8_t>(0x80 | (c & 0x3F));
}

// A key's folded bytes, eight at a time into one word, each word mixed into the hash: no
// multiply per byte, and keys differing in one byte (as bone numbers do) spread over the whole
// table.
class KeyHash {
public:
    void add(std::uint8_t byte) {
        word_ = (word_ << 8) | byte;
        if (++count_ % 8 == 0) {
            hash_ = mix(hash_ ^ word_);
            word_ = 0;
        }
    }
    [[nodiscard]] std::uint32_t value() const {
        return static_cast<std::uint32_t>(mix(hash_ ^ word_ ^ (std::uint64_t{count_} << 56)));
    }

private:
    static std::uint64_t mix(std::uint64_t x) {
        x ^= x >> 30;
        x *= 0xBF58476D1CE4E5B9ull;
        x ^= x >> 27;
        x *= 0x94D049BB133111EBull;
        return x ^ (x >> 31);
    }

    std::uint64_t hash_ = 0x9E3779B97F4A7C15ull;
    std::uint64_t word_ = 0;
    std::uint32_t count_ = 0;
};

// Room for the 77 keys of a project group at half load, so a normal group never grows it.
constexpr std::size_t kInitialSlots = 256;
// The size up to which the key table may grow however little text it covers.
constexpr std::size_t kIndexFloorBytes = std::size_t{256} << 10;
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

std::uint8_t* append(std::uint8_t* out, std::string_view text) {
    if (!text.empty())
        std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

}  // namespace

void GroupKeyFile::create() {
    *this = GroupKeyFile{};
}

void GroupKeyFile::beginGroup(std::string_view name) {
    pendingGroup_ = std::string(name);
}

void GroupKeyFile::appendText(std::string_view bytes) {
    text_.insert(text_.end(), bytes.begin(), bytes.end());
}

void GroupKeyFile::writeInt(std::string_view key, std::int32_t value) {
    if (!writtenForm_)
        adoptWrittenForm();
    index_.built = false;
    if (pendingGroup_) {
        appendText("[");
        const std::size_t nameBegin = text_.size();
        appendText(*pendingGroup_);
        appendText("]\r\n");
        ++groupCount_;
        groupsPassed_ = groupCount_;
        groupNameBegin_ = nameBegin;
        groupNameSize_ = pendingGroup_->size();
        groupBodyBegin_ = text_.size();
        pendingGroup_.reset();
    }
    // The line is put together in place: a save writes some 800,000 of them.
    std::array<char, 16> digits{};
    const auto [digitsEnd, status] =
        std::to_chars(digits.data(), digits.data() + digits.size(), value);
    KELVARO_ASSERT(status == std::errc{});
    const auto digitCount = static_cast<std::size_t>(digitsEnd - digits.data());
    const std::size_t lineBegin = text_.size();
    text_.resize(lineBegin + key.size() + digitCount + kKeyLineExtra);
    std::uint8_t* out = text_.data() + lineBegin;
    out = append(out, key);
    out = append(out, " = ");
    out = append(out, std::string_view(digits.data(), digitCount));
    append(out, "\r\n");
}

void GroupKeyFile::adoptWrittenForm() {
    std::vector<std::uint8_t> written = assemble();
    const std::size_t passed = groupsPassed_;
    text_ = std::move(written);
    bodyBegin_ = 0;
    writtenForm_ = true;
    index_.built = false;
    groupsPassed_ = 0;
    groupNameBegin_ = 0;
    groupNameSize_ = 0;
    groupBodyBegin_ = 0;
    for (std::size_t i = 0; i < passed; ++i)
        nextGroup();
}

std::vector<std::uint8_t> GroupKeyFile::assemble() const {
    if (writtenForm_)
        return text_;

    std::size_t length = 0;
    Line line{};
    for (std::size_t position = bodyBegin_; readLine(position, line);) {
        switch (line.kind) {
            case Kind::GroupHeader:
                length += line.nameSize + kHeaderExtra;
                break;
            case Kind::Comment:
                length += line.nameSize + kCommentExtra;
                break;
            case Kind::KeyLine:
                length += line.nameSize + line.valueSize + kKeyLineExtra;
                break;
        }
    }

    std::vector<std::uint8_t> out(length);
    std::uint8_t* cursor = out.data();
    for (std::size_t position = bodyBegin_; readLine(position, line);) {
        const std::string_view name = slice(line.nameBegin, line.nameSize);
        switch (line.kind) {
            case Kind::GroupHeader:
                cursor = append(append(append(cursor, "["), name), "]");
                break;
            case Kind::Comment:
                cursor = append(append(cursor, "; "), name);
                break;
            case Kind::KeyLine:
                cursor = append(append(append(cursor, name), " = "),
                                slice(line.valueBegin, line.valueSize));
                break;
        }
        cursor = append(cursor, "\r\n");
    }
    KELVARO_ASSERT(cursor == out.data() + out.size());
    return out;
}

std::optional<files::Error> GroupKeyFile::save(const std::string& path) const {
    if (writtenForm_)
        return files::replaceFile(path, text_);
    std::vector<std::uint8_t> text;
    try {
        text = assemble();
    } catch (const std::bad_alloc&) {
        return files::Error{files::ErrorKind::OutOfMemory, path, {}};
    }
    return files::replaceFile(path, text);
}

GroupKeyFile GroupKeyFile::parse(std::span<const std::uint8_t> bytes) {
    return parseOwned(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

std::optional<files::Error> GroupKeyFile::open(const std::string& path) {
    files::ReadResult read = files::readWholeFile(path);
    if (read.error)
        return read.error;
    try {
        *this = parseOwned(std::move(read.bytes));
    } catch (const std::bad_alloc&) {
        return files::Error{files::ErrorKind::OutOfMemory, path, {}};
    }
    return std::nullopt;
}

GroupKeyFile GroupKeyFile::parseOwned(std::vector<std::uint8_t> text) {
    GroupKeyFile document;
    document.text_ = std::move(text);
    document.writtenForm_ = false;
    const std::vector<std::uint8_t>& bytes = document.text_;
    const std::size_t size = bytes.size();
    std::size_t position = 0;
    if (size >= kByteOrderMark.size() &&
        std::equal(kByteOrderMark.begin(), kByteOrderMark.end(), bytes.begin())) {
        document.textMode_ = TextMode::Utf8;
        position = kByteOrderMark.size();
    }
    document.bodyBegin_ = position;
    document.groupBodyBegin_ = position;
    // A header is a line whose first byte after blanks is "[". Counting them is all the
    // parsing done up front: nothing here grows with the number of lines. "[" is rare in a
    // project, so the count looks for it and checks only what stands before each.
    std::size_t groups = 0;
    const std::size_t bodyBegin = position;
    while (position < size) {
        const void* found = std::memchr(bytes.data() + position, '[', size - position);
        if (found == nullptr)
            break;
        const auto at =
            static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes.data());
        std::size_t lineStart = at;
        while (lineStart > bodyBegin && isBlank(bytes[lineStart - 1]))
            --lineStart;
        if (lineStart == bodyBegin || isLineEnd(bytes[lineStart - 1]))
            ++groups;
        position = at + 1;
    }
    document.groupCount_ = groups;
    return document;
}

bool GroupKeyFile::readLine(std::size_t& position, Line& line) const {
    const std::size_t size = text_.size();
    while (true) {
        while (position < size && isLineEnd(text_[position]))
            ++position;
        if (position == size)
            return false;
        std::size_t begin = position;
        while (position < size && !isLineEnd(text_[position]))
            ++position;
        const std::size_t end = position;
        while (begin < end && isBlank(text_[begin]))
            ++begin;
        // A line of blanks alone is as empty as a blank line; reading it as a key named ""
        // would only add a line nobody can ask for.
        if (begin == end)
            continue;

        if (text_[begin] == ';') {
            ++begin;
            if (begin < end && text_[begin] == ' ')
                ++begin;
            line = Line{Kind::Comment, begin, end - begin, end, 0};
            return true;
        }
        if (text_[begin] == '[') {
            ++begin;
            std::size_t close = begin;
            while (close < end && text_[close] != ']')
                ++close;
            line = Line{Kind::GroupHeader, begin, close - begin, close, 0};
            return true;
        }
        std::size_t equals = begin;
        while (equals < end && text_[equals] != '=')
            ++equals;
        std::size_t keyEnd = equals;
        while (keyEnd > begin && isBlank(text_[keyEnd - 1]))
            --keyEnd;
        std::size_t valueBegin = equals < end ? equals + 1 : end;
        while (valueBegin < end && isBlank(text_[valueBegin]))
            ++valueBegin;
        line = Line{Kind::KeyLine, begin, keyEnd - begin, valueBegin, end - valueBegin};
        return true;
    }
}

bool GroupKeyFile::nextGroup() {
    if (groupsPassed_ >= groupCount_)
        return false;
    // Once the group is indexed its end is known; otherwise its lines are passed over here.
    std::size_t position = index_.built ? index_.end : groupBodyBegin_;
    Line line{};
    while (readLine(position, line)) {
        if (line.kind != Kind::GroupHeader)
            continue;
        ++groupsPassed_;
        groupNameBegin_ = line.nameBegin;
        groupNameSize_ = line.nameSize;
        groupBodyBegin_ = position;
        index_.built = false;
        return true;
    }
    KELVARO_ASSERT(false);  // the count and the lines disagree
    return false;
}

std::string_view GroupKeyFile::groupName() const {
    if (groupsPassed_ == 0)
        return {};
    return slice(groupNameBegin_, groupNameSize_);
}

void GroupKeyFile::buildIndex() const {
    KeyIndex& index = index_;
    index.built = true;
    index.base = groupBodyBegin_;
    index.end = text_.size();
    index.unindexedFrom = kNone;
    index.used = 0;
    try {
        index.table.assign(kInitialSlots, 0);
    } catch (const std::bad_alloc&) {
        index.table.clear();
        index.unindexedFrom = index.base;
    }
    // The rules of readLine, with the key hashed in the same pass over its bytes.
    const std::uint8_t* bytes = text_.data();
    const std::size_t size = text_.size();
    std::size_t position = index.base;
    while (true) {
        while (position < size && isLineEnd(bytes[position]))
            ++position;
        const std::size_t lineStart = position;
        while (position < size && isBlank(bytes[position]))
            ++position;
        if (position == size)
            break;
        const std::uint8_t first = bytes[position];
        if (isLineEnd(first))
            continue;
        if (first == '[') {
            index.end = lineStart;
            break;
        }
        if (first != ';' && index.unindexedFrom == kNone) {
            const std::size_t keyBegin = position;
            std::size_t keyEnd = position;  // past the last byte that is no blank
            KeyHash hash;
            for (; position < size; ++position) {
                const std::uint8_t c = bytes[position];
                if (c == '=' || isLineEnd(c))
                    break;
                if (isBlank(c))
                    continue;
                for (; keyEnd < position; ++keyEnd)
                    hash.add(bytes[keyEnd]);
                hash.add(foldAscii(c));
                keyEnd = position + 1;
            }
            if (!insertKey(keyBegin, keyEnd - keyBegin, hash.value()))
                index.unindexedFrom = lineStart;
        }
        while (position < size && !isLineEnd(bytes[position]))
            ++position;
    }
    if (index.unindexedFrom == kNone)
        index.unindexedFrom = index.end;
}

bool GroupKeyFile::insertKey(std::size_t keyBegin, std::size_t keySize, std::uint32_t hash) const {
    KeyIndex& index = index_;
    const std::size_t offset = keyBegin - index.base + 1;
    if (offset > std::numeric_limits<std::uint32_t>::max())
        return false;
    const std::string_view key = slice(keyBegin, keySize);
    std::size_t mask = index.table.size() - 1;
    std::size_t slot = hash & mask;
    for (; index.table[slot] != 0; slot = (slot + 1) & mask) {
        // A later line with the same key changes nothing: the first one wins.
        if (keyEndIfEqual(index.base + index.table[slot] - 1, key) != kNone)
            return true;
    }
    if ((index.used + 1) * 2 > index.table.size()) {
        // The table may grow as large as the text from the group on, never beyond: only one
        // group is indexed at a time, so a file of nothing but short distinct keys costs at
        // most about two and a half times its size. At that bound the table fills further,
        // with longer probes, before the rest is left to the slow search.
        const std::size_t grownBytes = index.table.size() * 2 * sizeof(std::uint32_t);
        if (grownBytes <= std::max(kIndexFloorBytes, text_.size() - index.base)) {
            try {
                growIndex();
            } catch (const std::bad_alloc&) {
                return false;
            }
            mask = index.table.size() - 1;
            for (slot = hash & mask; index.table[slot] != 0; slot = (slot + 1) & mask) {
            }
        } else if ((index.used + 1) * 4 > index.table.size() * 3) {
            return false;
        }
    }
    index.table[slot] = static_cast<std::uint32_t>(offset);
    ++index.used;
    return true;
}

void GroupKeyFile::growIndex() const {
    KeyIndex& index = index_;
    std::vector<std::uint32_t> grown(index.table.size() * 2, 0);
    const std::size_t mask = grown.size() - 1;
    for (const std::uint32_t stored : index.table) {
        if (stored == 0)
            continue;
        const std::size_t keyBegin = index.base + stored - 1;
        std::size_t slot = foldedHash(slice(keyBegin, storedKeySize(keyBegin))) & mask;
        while (grown[slot] != 0)
            slot = (slot + 1) & mask;
        grown[slot] = stored;
    }
    index.table = std::move(grown);
}

std::size_t GroupKeyFile::storedKeySize(std::size_t keyBegin) const {
    std::size_t end = keyBegin;
    while (end < text_.size() && text_[end] != '=' && !isLineEnd(text_[end]))
        ++end;
    while (end > keyBegin && isBlank(text_[end - 1]))
        --end;
    return end - keyBegin;
}

std::uint32_t GroupKeyFile::foldedHash(std::string_view storedKey) {
    KeyHash hash;
    for (char c : storedKey)
        hash.add(foldAscii(static_cast<std::uint8_t>(c)));
    return hash.value();
}

std::string GroupKeyFile::spelledAsStored(std::string_view wanted, TextMode mode) {
    std::string spelled;
    spelled.reserve(wanted.size());
    for (char wantedChar : wanted) {
        const auto c = static_cast<std::uint8_t>(wantedChar);
        if (mode == TextMode::Utf8 && c >= 0x80) {
            spelled += static_cast<char>(utf8Lead(c));
            spelled += static_cast<char>(utf8Trail(c));
        } else {
            spelled += static_cast<char>(foldAscii(c));
        }
    }
    return spelled;
}

std::size_t GroupKeyFile::keyEndIfEqual(std::size_t keyBegin, std::string_view spelled) const {
    const std::size_t size = text_.size();
    if (size - keyBegin < spelled.size())
        return kNone;
    const std::uint8_t* stored = text_.data() + keyBegin;
    for (std::size_t i = 0; i < spelled.size(); ++i) {
        if (foldAscii(stored[i]) != foldAscii(static_cast<std::uint8_t>(spelled[i])))
            return kNone;
    }
    // The wanted key has no "=", line end or outer blank (readInt checked), so the stored key
    // equals it exactly when only blanks stand between here and the "=" or the line's end.
    std::size_t s = keyBegin + spelled.size();
    while (s < size && isBlank(text_[s]))
        ++s;
    if (s == size || text_[s] == '=' || isLineEnd(text_[s]))
        return s;
    return kNone;
}

std::int32_t GroupKeyFile::valueAfterKey(std::size_t keyEnd) const {
    const std::size_t size = text_.size();
    if (keyEnd == size || text_[keyEnd] != '=')
        return readStrictInt({});
    std::size_t begin = keyEnd + 1;
    while (begin < size && isBlank(text_[begin]))
        ++begin;
    // The number ends at the first byte that is no digit, a line end at the latest, so the
    // line's end need not be looked for.
    return readStrictInt(slice(begin, size - begin));
}

bool GroupKeyFile::canBeStoredKey(std::string_view wanted) {
    // No stored key holds "=" or a line end, or begins or ends with a blank: such a wanted key
    // is missing, and every other one can be compared without finding the stored key's end.
    for (char c : wanted) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte == '=' || isLineEnd(byte))
            return false;
    }
    return wanted.empty() || (!isBlank(static_cast<std::uint8_t>(wanted.front())) &&
                              !isBlank(static_cast<std::uint8_t>(wanted.back())));
}

GroupKeyFile::LookupKey::LookupKey(std::string_view key)
    : possible_(canBeStoredKey(key)),
      plain_(spelledAsStored(key, TextMode::Plain)),
      utf8_(spelledAsStored(key, TextMode::Utf8)),
      plainHash_(foldedHash(plain_)),
      utf8Hash_(foldedHash(utf8_)) {}

std::int32_t GroupKeyFile::readInt(std::string_view key, std::int32_t defaultValue) const {
    return readInt(LookupKey(key), defaultValue);
}

std::int32_t GroupKeyFile::readInt(const LookupKey& key, std::int32_t defaultValue) const {
    if (!key.possible_)
        return defaultValue;
    if (textMode_ == TextMode::Utf8)
        return lookUp(key.utf8_, key.utf8Hash_, defaultValue);
    return lookUp(key.plain_, key.plainHash_, defaultValue);
}

std::int32_t GroupKeyFile::lookUp(std::string_view key, std::uint32_t hash,
                                  std::int32_t defaultValue) const {
    if (!index_.built)
        buildIndex();
    const KeyIndex& index = index_;
    if (!index.table.empty()) {
        const std::size_t mask = index.table.size() - 1;
        for (std::size_t slot = hash & mask; index.table[slot] != 0; slot = (slot + 1) & mask) {
            const std::size_t keyEnd = keyEndIfEqual(index.base + index.table[slot] - 1, key);
            if (keyEnd != kNone)
                return valueAfterKey(keyEnd);
        }
    }
    // Only a hostile group outgrows the table; its remaining lines are searched in order.
    std::size_t position = index.unindexedFrom;
    Line line{};
    while (position < index.end && readLine(position, line)) {
        if (line.kind == Kind::GroupHeader)
            break;
        if (line.kind == Kind::KeyLine && keyEndIfEqual(line.nameBegin, key) != kNone)
            return readStrictInt(slice(line.valueBegin, line.valueSize));
    }
    return defaultValue;
}

std::string_view GroupKeyFile::slice(std::size_t begin, std::size_t size) const {
    return {reinterpret_cast<const char*>(text_.data()) + begin, size};
}

}  // namespace kelvaro
