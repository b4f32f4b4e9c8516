#include "project/group_key_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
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

std::uint8_t* append(std::uint8_t* out, std::string_view text) {
    for (char c : text)
        *out++ = static_cast<std::uint8_t>(c);
    return out;
}

}  // namespace

void GroupKeyFile::create() {
    *this = GroupKeyFile{};
}

void GroupKeyFile::beginGroup(std::string_view name) {
    pendingGroup_ = std::string(name);
}

void GroupKeyFile::writeInt(std::string_view key, std::int32_t value) {
    if (pendingGroup_) {
        const std::size_t nameBegin = text_.size();
        text_.insert(text_.end(), pendingGroup_->begin(), pendingGroup_->end());
        addGroupHeader(nameBegin, pendingGroup_->size());
        groupsPassed_ = groupHeaders_.size();
        pendingGroup_.reset();
    }
    const std::size_t keyBegin = text_.size();
    text_.insert(text_.end(), key.begin(), key.end());

    std::array<char, 16> digits{};
    const auto [digitsEnd, status] =
        std::to_chars(digits.data(), digits.data() + digits.size(), value);
    KELVARO_ASSERT(status == std::errc{});
    const std::size_t valueBegin = text_.size();
    text_.insert(text_.end(), digits.data(), digitsEnd);
    entries_.push_back(Entry{Kind::KeyLine, keyBegin, key.size(), valueBegin,
                             static_cast<std::size_t>(digitsEnd - digits.data())});
}

std::vector<std::uint8_t> GroupKeyFile::assemble() const {
    std::size_t length = 0;
    for (const Entry& entry : entries_) {
        switch (entry.kind) {
            case Kind::GroupHeader:
                length += entry.nameSize + kHeaderExtra;
                break;
            case Kind::Comment:
                length += entry.nameSize + kCommentExtra;
                break;
            case Kind::KeyLine:
                length += entry.nameSize + entry.valueSize + kKeyLineExtra;
                break;
        }
    }

    std::vector<std::uint8_t> out(length);
    std::uint8_t* cursor = out.data();
    for (const Entry& entry : entries_) {
        const std::string_view name = slice(entry.nameBegin, entry.nameSize);
        switch (entry.kind) {
            case Kind::GroupHeader:
                cursor = append(append(append(cursor, "["), name), "]");
                break;
            case Kind::Comment:
                cursor = append(append(cursor, "; "), name);
                break;
            case Kind::KeyLine:
                cursor = append(append(append(cursor, name), " = "),
                                slice(entry.valueBegin, entry.valueSize));
                break;
        }
        cursor = append(cursor, "\r\n");
    }
    KELVARO_ASSERT(cursor == out.data() + out.size());
    return out;
}

std::optional<files::Error> GroupKeyFile::save(const std::string& path) const {
    std::vector<std::uint8_t> text;
    try {
        text = assemble();
    } catch (const std::bad_alloc&) {
        return files::Error{ENOMEM, files::reasonText(ENOMEM)};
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
        return files::Error{ENOMEM, files::reasonText(ENOMEM)};
    }
    return std::nullopt;
}

GroupKeyFile GroupKeyFile::parseOwned(std::vector<std::uint8_t> text) {
    GroupKeyFile document;
    document.text_ = std::move(text);
    const std::vector<std::uint8_t>& bytes = document.text_;
    std::size_t position = 0;
    if (bytes.size() >= kByteOrderMark.size() &&
        std::equal(kByteOrderMark.begin(), kByteOrderMark.end(), bytes.begin())) {
        document.textMode_ = TextMode::Utf8;
        position = kByteOrderMark.size();
    }
    // No reserve from the file size: the entry count is unknown, and a guess too high would
    // fail where growing step by step still fits.
    while (position < bytes.size()) {
        while (position < bytes.size() && isLineEnd(bytes[position]))
            ++position;
        const std::size_t lineBegin = position;
        while (position < bytes.size() && !isLineEnd(bytes[position]))
            ++position;
        if (position > lineBegin)
            document.parseLine(lineBegin, position);
    }
    return document;
}

void GroupKeyFile::parseLine(std::size_t begin, std::size_t end) {
    while (begin < end && isBlank(text_[begin]))
        ++begin;
    // A line of blanks alone is as empty as a blank line; reading it as a key named "" would
    // only add an entry nobody can ask for.
    if (begin == end)
        return;

    if (text_[begin] == ';') {
        ++begin;
        if (begin < end && text_[begin] == ' ')
            ++begin;
        entries_.push_back(Entry{Kind::Comment, begin, end - begin, end, 0});
        return;
    }
    if (text_[begin] == '[') {
        ++begin;
        std::size_t close = begin;
        while (close < end && text_[close] != ']')
            ++close;
        addGroupHeader(begin, close - begin);
        return;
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
    entries_.push_back(Entry{Kind::KeyLine, begin, keyEnd - begin, valueBegin, end - valueBegin});
}

void GroupKeyFile::addGroupHeader(std::size_t nameBegin, std::size_t nameSize) {
    groupHeaders_.push_back(entries_.size());
    entries_.push_back(Entry{Kind::GroupHeader, nameBegin, nameSize, nameBegin + nameSize, 0});
}

bool GroupKeyFile::nextGroup() {
    if (groupsPassed_ >= groupHeaders_.size())
        return false;
    ++groupsPassed_;
    return true;
}

std::string_view GroupKeyFile::groupName() const {
    if (groupsPassed_ == 0)
        return {};
    const Entry& header = entries_[groupHeaders_[groupsPassed_ - 1]];
    return slice(header.nameBegin, header.nameSize);
}

std::int32_t GroupKeyFile::readInt(std::string_view key, std::int32_t defaultValue) const {
    // Only the cursor's own lines are searched, so a lookup costs one group, not the file.
    std::size_t first = 0;
    std::size_t last = groupHeaders_.empty() ? entries_.size() : groupHeaders_.front();
    if (groupsPassed_ > 0) {
        first = groupHeaders_[groupsPassed_ - 1] + 1;
        last =
            groupsPassed_ < groupHeaders_.size() ? groupHeaders_[groupsPassed_] : entries_.size();
    }
    for (std::size_t i = first; i < last; ++i) {
        const Entry& entry = entries_[i];
        if (entry.kind != Kind::KeyLine)
            continue;
        if (keyMatches(slice(entry.nameBegin, entry.nameSize), key)) {
            return readStrictInt(slice(entry.valueBegin, entry.valueSize));
        }
    }
    return defaultValue;
}

std::string_view GroupKeyFile::slice(std::size_t begin, std::size_t size) const {
    return {reinterpret_cast<const char*>(text_.data()) + begin, size};
}

bool GroupKeyFile::keyMatches(std::string_view stored, std::string_view wanted) const {
    // In UTF-8 mode every byte 80..FF of the wanted key stands for the code point of the same
    // number, whose UTF-8 form is two bytes. Expanding on the fly spares a copy per lookup.
    std::size_t s = 0;
    for (char wantedChar : wanted) {
        const auto c = static_cast<std::uint8_t>(wantedChar);
        if (textMode_ == TextMode::Utf8 && c >= 0x80) {
            const auto lead = static_cast<std::uint8_t>(0xC0 | (c >> 6));
            const auto trail = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
            if (stored.size() - s < 2 || static_cast<std::uint8_t>(stored[s]) != lead ||
                static_cast<std::uint8_t>(stored[s + 1]) != trail) {
                return false;
            }
            s += 2;
            continue;
        }
        if (s == stored.size() || foldAscii(static_cast<std::uint8_t>(stored[s])) != foldAscii(c)) {
            return false;
        }
        ++s;
    }
    return s == stored.size();
}

}  // namespace kelvaro
