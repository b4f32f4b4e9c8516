/*
 * Checks a store for grouped "key = integer" text by comparing what it reads and writes with
 * literal bytes, tables of cases and a second reader written here. On the writing side, create
 * starts a document, beginGroup and writeInt fill it, and assemble or save yields the bytes. On
 * the reading side, parse or open loads a document positioned above its first header; nextGroup
 * then moves forward one group at a time, and readInt sees only the keys of the current position.
 * Because nextGroup only goes forward, tests that look at another position parse the text again.
 */
#include "project/group_key_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/numbers.h"
#include "messages/file_errors.h"
#include "platform/files.h"
#include "project/allocation_meter.h"
#include "support/app_fixture.h"

namespace kelvaro {
namespace {

// Default handed to readInt, so a key that was not found can be told from one that was. Zero would
// not do, since a key with an empty or non-numeric value reads as 0. The generated values also
// stay clear of it: the random texts use -1000 to 1000.
constexpr std::int32_t kMissing = -7777;

// Each char converts modulo 256, so '\xE4' becomes 0xE4 even on platforms where char is signed.
std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

GroupKeyFile parseText(std::string_view text) {
    return GroupKeyFile::parse(bytesOf(text));
}

// The key stems of a project group, as the file format names them.
constexpr std::string_view kBoneKeyStems[] = {"L\xE4nge", "MaxL\xE4nge", "Winkel", "X",
                                              "Y",        "X_Fest",      "Y_Fest"};

// The number is appended without padding: "X" and 10 give "X10", which is why a key may be a
// prefix of another ("X1" of "X10").
std::string boneKey(std::string_view stem, int bone) {
    return std::string(stem) + std::to_string(bone);
}

TEST(GroupKeyFileWriter, WritesHeadersAndKeyLinesWithCrLfAndDecimalValues) {
    GroupKeyFile file;
    file.create();
    file.beginGroup("Image0");
    // Umlauts are written as escapes so that the byte does not depend on the encoding of the
    // source file. An escape swallows every hex digit after it; "\xE4nge" works because n is not
    // one, while a following letter from a to f would need a split literal.
    file.writeInt("L\xE4nge0", 70);
    file.writeInt("MaxL\xE4nge0", 0);
    file.writeInt("X0", -12);
    file.writeInt("Y0", std::numeric_limits<std::int32_t>::min());
    file.writeInt("Winkel0", std::numeric_limits<std::int32_t>::max());
    file.beginGroup("Image1");
    file.writeInt("X_Fest1", 200);

    // The lines stand in call order, not sorted: Y0 was written before Winkel0 and stays there.
    // The two int32 limits check that the sign and all ten digits survive.
    const std::string expected =
        "[Image0]\r\n"
        "L\xE4nge0 = 70\r\n"
        "MaxL\xE4nge0 = 0\r\n"
        "X0 = -12\r\n"
        "Y0 = -2147483648\r\n"
        "Winkel0 = 2147483647\r\n"
        "[Image1]\r\n"
        "X_Fest1 = 200\r\n";
    EXPECT_EQ(file.assemble(), bytesOf(expected));
    EXPECT_EQ(file.groupCount(), 2u);
}

TEST(GroupKeyFileWriter, FirstTwoLinesAreTheDocumentedBytes) {
    GroupKeyFile file;
    file.create();
    file.beginGroup("Image0");
    file.writeInt(boneKey("L\xE4nge", 0), 70);

    // The second row pins the umlaut to the single byte 0xE4 and one blank (0x20) on each side of
    // the equals sign (0x3D). A writer that produced UTF-8 would put 0xC3 0xA4 there instead.
    const std::vector<std::uint8_t> expected = {
        0x5B, 0x49, 0x6D, 0x61, 0x67, 0x65, 0x30, 0x5D, 0x0D, 0x0A,                    //
        0x4C, 0xE4, 0x6E, 0x67, 0x65, 0x30, 0x20, 0x3D, 0x20, 0x37, 0x30, 0x0D, 0x0A,  //
    };
    EXPECT_EQ(file.assemble(), expected);
}

TEST(GroupKeyFileWriter, EmptyDocumentAndGroupsWithoutKeysAssembleToNothing) {
    GroupKeyFile file;
    file.create();
    EXPECT_TRUE(file.assemble().empty());
    // A header only appears together with a key, so a group that gets none leaves no trace.
    file.beginGroup("Unused");
    file.beginGroup("Image0");
    file.writeInt("X0", 1);
    EXPECT_EQ(file.assemble(), bytesOf("[Image0]\r\nX0 = 1\r\n"));
}

TEST(GroupKeyFileWriter, CreateForgetsThePreviousDocument) {
    // The old text starts with the UTF-8 mark, so create has to reset the text mode as well as the
    // groups; a reset of the groups alone would fail the mode check below.
    GroupKeyFile file = parseText("\xEF\xBB\xBF[Old]\r\nX0 = 3\r\n");
    file.create();
    EXPECT_EQ(file.groupCount(), 0u);
    EXPECT_EQ(file.textMode(), GroupKeyFile::TextMode::Plain);
    EXPECT_TRUE(file.assemble().empty());
}

TEST(GroupKeyFileWriter, AssemblesParsedCommentsAndLinesInTheirWrittenForm) {
    // One sample for each normalisation: a lone CR ends a line, text after the closing bracket is
    // dropped, an unclosed header gets its bracket, and a line without an equals sign gains an
    // empty value. Blanks around the equals sign become one on each side, but the blanks inside
    // the header and at the end of "v w " are content and stay.
    const GroupKeyFile file =
        parseText(";note\n\t[ A ]junk\r  key\t=  v w \r\n;  two spaces\n[B\nnoEquals\t\n");
    EXPECT_EQ(file.assemble(), bytesOf("; note\r\n"
                                       "[ A ]\r\n"
                                       "key = v w \r\n"
                                       ";  two spaces\r\n"
                                       "[B]\r\n"
                                       "noEquals = \r\n"));
}

struct ReadCase {
    const char* name;
    std::string text;
    int groupsToPass;  // nextGroup calls before reading; 0 reads above the first header
    // Given in the 8-bit spelling even when the text carries the UTF-8 mark, because callers use
    // one spelling for both and the lookup has to convert.
    std::string key;
    std::int32_t expected;
};

// Parses anew for each case, so no case inherits a position from the one before. The ASSERT leaves
// this helper, not just the loop round: a text with fewer groups than groupsToPass ends the
// remaining cases of its table too.
void expectReads(std::span<const ReadCase> cases) {
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        GroupKeyFile file = parseText(c.text);
        for (int i = 0; i < c.groupsToPass; ++i)
            ASSERT_TRUE(file.nextGroup());
        EXPECT_EQ(file.readInt(c.key, kMissing), c.expected);
    }
}

TEST(GroupKeyFileReader, FindsKeysAsTheTextFormatDefines) {
    const std::string bom = "\xEF\xBB\xBF";
    // Two kinds of failure must stay apart. A key that does not match gives kMissing, while a key
    // that matches but has no leading number gives 0: "0x1F" stops after its first digit and "abc"
    // has none. Numbers are read up to the first character that does not fit, so "12.7" gives 12,
    // and values outside int32 are clamped, so 2147483648 gives 2147483647 instead of wrapping to
    // a negative number.
    const ReadCase cases[] = {
        {"asciiCaseIgnored", "[Image0]\r\nl\xE4nge0 = 5\r\n", 1, "L\xE4nge0", 5},
        {"asciiUpperCaseIgnored", "[Image0]\r\nL\xE4NGE0 = 5\r\n", 1, "L\xE4nge0", 5},
        {"umlautCaseMatters", "[Image0]\r\nL\xC4NGE0 = 5\r\n", 1, "L\xE4nge0", kMissing},
        {"noSpacesAroundEquals", "[Image0]\r\nL\xE4nge0=5\r\n", 1, "L\xE4nge0", 5},
        {"blanksAndTabsEverywhere", "[Image0]\r\n \t L\xE4nge0 \t= \t5 \t\r\n", 1, "L\xE4nge0", 5},
        {"spaceInsideKeyMakesAnotherKey", "[Image0]\r\nL\xE4nge 0 = 5\r\n", 1, "L\xE4nge0",
         kMissing},
        {"keyWithInnerSpaceFoundByItsOwnName", "[Image0]\r\nL\xE4nge 0 = 5\r\n", 1, "L\xE4nge 0",
         5},
        {"prefixOfStoredKeyIsNoMatch", "[A]\r\nX01 = 5\r\n", 1, "X0", kMissing},
        {"storedKeyPrefixOfWantedIsNoMatch", "[A]\r\nX = 5\r\n", 1, "X0", kMissing},
        {"commentsAnywhere", "; top\r\n[A]\r\n;X0 = 9\r\n  ;indented\r\nX0 = 4\r\n; end", 1, "X0",
         4},
        {"commentedKeyIsNotAKey", "[A]\r\n; X0 = 9\r\n", 1, "X0", kMissing},
        {"lfLineEndsAndBlankLines", "[A]\nY0 = 1\n\n\nX0 = 2", 1, "X0", 2},
        {"crLineEnds", "[A]\rX0 = 3\r\r", 1, "X0", 3},
        {"mixedLineEnds", "\r\n\n[A]\r\r\n\n\n\rY0 = 1\n\rX0 = 4", 1, "X0", 4},
        {"indentedHeader", "  \t[A]\r\nX0 = 6\r\n", 1, "X0", 6},
        {"blankOnlyLinesIgnored", "[A]\r\n \t \r\nX0 = 6\r\n", 1, "X0", 6},
        {"bomMakesUtf8KeysMatch", bom + "[Image0]\r\nL\xC3\xA4nge0 = 5\r\n", 1, "L\xE4nge0", 5},
        {"bomKeepsAsciiCaseRule", bom + "[Image0]\r\nmaxl\xC3\xA4NGE0 = 8\r\n", 1, "MaxL\xE4nge0",
         8},
        {"withoutBomUtf8KeysAreMissing", "[Image0]\r\nL\xC3\xA4nge0 = 5\r\n", 1, "L\xE4nge0",
         kMissing},
        {"bomMakes8BitKeysMissing", bom + "[Image0]\r\nL\xE4nge0 = 5\r\n", 1, "L\xE4nge0",
         kMissing},
        {"bomWithAsciiKeys", bom + "[A]\r\nX0 = 11\r\n", 1, "X0", 11},
        {"headerWithoutBracket", "[Image3\r\nX0 = 1\r\n", 1, "X0", 1},
        {"firstOccurrenceWins", "[A]\r\nX0 = 1\r\nx0 = 2\r\nX0 = 3\r\n", 1, "X0", 1},
        {"keyAboveFirstGroupFoundBeforeNextGroup", "X0 = 1\r\n[A]\r\nY0 = 2\r\n", 0, "X0", 1},
        {"keyAboveFirstGroupHiddenFromGroup", "X0 = 1\r\n[A]\r\nY0 = 2\r\n", 1, "X0", kMissing},
        {"groupKeyHiddenBeforeFirstGroup", "X0 = 1\r\n[A]\r\nY0 = 2\r\n", 0, "Y0", kMissing},
        {"laterGroupHiddenFromEarlier", "[A]\r\nX0 = 1\r\n[B]\r\nY0 = 2\r\n", 1, "Y0", kMissing},
        {"laterGroupFound", "[A]\r\nX0 = 1\r\n[B]\r\nY0 = 2\r\n", 2, "Y0", 2},
        {"earlierGroupHiddenFromLater", "[A]\r\nX0 = 1\r\n[B]\r\nY0 = 2\r\n", 2, "X0", kMissing},
        {"emptyGroupInBetween", "[A]\r\n[B]\r\nX0 = 1\r\n", 1, "X0", kMissing},
        {"emptyKeyBeforeEquals", "[A]\r\n=5\r\n", 1, "", 5},
        {"decimalFractionTruncated", "[A]\r\nX0 = 12.7\r\n", 1, "X0", 12},
        {"trailingTextIgnored", "[A]\r\nX0 = -3px\r\n", 1, "X0", -3},
        {"plusSign", "[A]\r\nX0 = +7\r\n", 1, "X0", 7},
        {"emptyValue", "[A]\r\nX0 =\r\n", 1, "X0", 0},
        {"lineWithoutEquals", "[A]\r\nX0\r\n", 1, "X0", 0},
        {"noHexadecimal", "[A]\r\nX0 = 0x1F\r\n", 1, "X0", 0},
        {"noDollarHexadecimal", "[A]\r\nX0 = $1F\r\n", 1, "X0", 0},
        {"lettersReadAsZero", "[A]\r\nX0 = abc\r\n", 1, "X0", 0},
        {"doubleSign", "[A]\r\nX0 = --5\r\n", 1, "X0", 0},
        {"secondEqualsIsPartOfValue", "[A]\r\nX0 = =5\r\n", 1, "X0", 0},
        {"stopsAtInnerBlank", "[A]\r\nX0 = 5 6\r\n", 1, "X0", 5},
        {"leadingZeros", "[A]\r\nX0 = 007\r\n", 1, "X0", 7},
        {"int32Max", "[A]\r\nX0 = 2147483647\r\n", 1, "X0", 2147483647},
        {"int32Min", "[A]\r\nX0 = -2147483648\r\n", 1, "X0",
         std::numeric_limits<std::int32_t>::min()},
        {"justAboveInt32Saturates", "[A]\r\nX0 = 2147483648\r\n", 1, "X0", 2147483647},
        {"hugeSaturatesHigh", "[A]\r\nX0 = 99999999999\r\n", 1, "X0", 2147483647},
        {"hugeSaturatesLow", "[A]\r\nX0 = -99999999999\r\n", 1, "X0",
         std::numeric_limits<std::int32_t>::min()},
        {"manyDigitsSaturate", "[A]\r\nX0 = 123456789012345678901234567890\r\n", 1, "X0",
         2147483647},
    };
    expectReads(cases);
}

// Where a key index could answer differently from reading the lines in order: several lines
// for one key, keys alike but for case, keys that differ in a byte no case rule touches.
TEST(GroupKeyFileReader, TheFirstLineOfAKeyWinsWhateverItsNeighbours) {
    const std::string bom = "\xEF\xBB\xBF";
    // The wanted key is compared as given, without trimming, so "X0 " does not find X0. The last
    // two rows ask for strings that do occur in the raw text: "X0 = 1" begins the line "X0 = 1 =
    // 2", but the stored key ends at the first equals sign. A lookup that compared raw text
    // without regard to where the key ends would wrongly find them.
    const ReadCase cases[] = {
        {"caseVariantsAfterTheFirst", "[A]\r\nx0 = 1\r\nX0 = 2\r\nx0 = 3\r\n", 1, "X0", 1},
        {"caseVariantBeforeTheExactSpelling", "[A]\r\nMAXL\xE4NGE0 = 1\r\nMaxL\xE4nge0 = 2\r\n", 1,
         "MaxL\xE4nge0", 1},
        {"upperUmlautIsAnotherKey", "[A]\r\n\xC4x = 1\r\n\xE4X = 2\r\n", 1, "\xE4x", 2},
        {"lowerUmlautIsAnotherKey", "[A]\r\n\xE4x = 1\r\n\xC4X = 2\r\n", 1, "\xC4x", 2},
        {"utf8UpperUmlautIsAnotherKey", bom + "[A]\r\n\xC3\x84x = 1\r\n\xC3\xA4X = 2\r\n", 1,
         "\xE4x", 2},
        {"utf8LowerUmlautFirst", bom + "[A]\r\n\xC3\xA4x = 1\r\n\xC3\x84X = 2\r\n", 1, "\xC4X", 2},
        {"keyWithoutEqualsBeforeTheValue", "[A]\r\nX0\r\nX0 = 5\r\n", 1, "X0", 0},
        {"commentedFirstLineDoesNotCount", "[A]\r\n;X0 = 1\r\nX0 = 2\r\n", 1, "X0", 2},
        {"blanksBeforeEqualsSameKey", "[A]\r\nX0 \t = 1\r\nX0=2\r\n", 1, "X0", 1},
        {"innerBlankMakesAnotherKey", "[A]\r\nX 0 = 1\r\nX0 = 2\r\n", 1, "X0", 2},
        {"duplicateInAnEarlierGroupIgnored", "[A]\r\nX0 = 1\r\n[B]\r\nX0 = 2\r\nX0 = 3\r\n", 2,
         "X0", 2},
        {"emptyKeyFirstOfTwo", "[A]\r\n = 1\r\n\t= 2\r\n", 1, "", 1},
        {"wantedTrailingBlankIsAnotherKey", "[A]\r\nX0 = 1\r\n", 1, "X0 ", kMissing},
        {"wantedLeadingBlankIsAnotherKey", "[A]\r\nX0 = 1\r\n", 1, " X0", kMissing},
        {"wantedEqualsSignIsNoKey", "[A]\r\nX0 = 1 = 2\r\n", 1, "X0 = 1", kMissing},
        {"wantedLineEndIsNoKey", "[A]\r\nX0 = 1\r\nY0 = 2\r\n", 1, "X0\r\nY0", kMissing},
    };
    expectReads(cases);
}

// The reading rules as plainly as they can be spelled: every line of the text in order.
class LineByLineReader {
public:
    // Splits the text once and copies keys and values, so the view passed in need not outlive the
    // constructor.
    explicit LineByLineReader(std::string_view text) {
        // The mark must go before the split. Left in place it would be the start of the first
        // line, and a header there would be taken for a key.
        if (text.substr(0, 3) == "\xEF\xBB\xBF") {
            utf8_ = true;
            text.remove_prefix(3);
        }
        // Counts the headers passed so far, so 0 means above the first header and n the group
        // reached by the nth nextGroup call.
        std::size_t group = 0;
        std::size_t begin = 0;
        // With <=, a text that ends in a line end gets one more, empty, line, which is skipped
        // below. After the last line begin is size() + 1, which ends the loop.
        while (begin <= text.size()) {
            // CR and LF each end a line on their own, so CR LF gives an extra empty line. As empty
            // lines carry no meaning, the pair needs no special case.
            std::size_t end = text.find_first_of("\r\n", begin);
            if (end == std::string_view::npos)
                end = text.size();
            std::string_view line = text.substr(begin, end - begin);
            begin = end + 1;
            // Comes before the tests for ';' and '[', so that indented comments and headers are
            // recognised.
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
                line.remove_prefix(1);
            if (line.empty() || line.front() == ';')
                continue;
            if (line.front() == '[') {
                ++group;
                continue;
            }
            // The first equals sign splits the line: "X0 = =5" has the key X0 and the value "=5".
            // Without one, substr(0, npos) takes the whole line as key.
            const std::size_t equals = line.find('=');
            std::string_view key = line.substr(0, equals);
            // Only the end is trimmed; "a b" keeps its inner blank and so differs from "ab".
            while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
                key.remove_suffix(1);
            // The test for npos is needed because npos + 1 wraps to 0: the line "7" would
            // otherwise get itself as value and read as 7, not 0.
            std::string_view value =
                equals == std::string_view::npos ? std::string_view{} : line.substr(equals + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                value.remove_prefix(1);
            lines_.push_back({group, std::string(key), std::string(value)});
        }
    }

    // Brings the wanted key into the encoding of the text, then searches the stored lines in file
    // order, so the first match wins. It is linear in the number of lines, which the tests with
    // large texts allow for by sampling keys.
    std::int32_t read(std::size_t group, std::string_view wanted, std::int32_t missing) const {
        std::string spelled;
        for (char c : wanted) {
            // Goes through unsigned char because a signed char is negative from 0x80 on and would
            // never pass the comparison below.
            const auto byte = static_cast<unsigned char>(c);
            if (utf8_ && byte >= 0x80) {
                // Two bytes suffice for 0x80 to 0xFF. For 0xE4: 0xE4 >> 6 is 3, giving 0xC3, and
                // 0xE4 & 0x3F is 0x24, giving 0xA4, the UTF-8 form of that character.
                spelled += static_cast<char>(0xC0 | (byte >> 6));
                spelled += static_cast<char>(0x80 | (byte & 0x3F));
            } else {
                spelled += c;
            }
        }
        for (const KeyLine& line : lines_) {
            // Conversion is left to readStrictInt, so this class is a second opinion on lines,
            // groups and keys; the number rules are pinned by the literal tables above.
            if (line.group == group && sameIgnoringAsciiCase(line.key, spelled))
                return readStrictInt(line.value);
        }
        return missing;
    }

private:
    struct KeyLine {
        std::size_t group;
        std::string key;
        std::string value;
    };
    static bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) {
        // Folds A to Z alone. The range test matters because \xC4 and \xE4 are also 32 apart, as
        // are the second bytes of their UTF-8 forms (0x84 and 0xA4); setting that bit in every
        // byte would merge keys that must stay different.
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        // Keeps X0 and X01 apart and keeps the loop below from indexing past the end of b.
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (fold(a[i]) != fold(b[i]))
                return false;
        }
        return true;
    }

    // Set in the constructor and used by read to choose the spelling of the wanted key.
    bool utf8_ = false;
    std::vector<KeyLine> lines_;
};

TEST(GroupKeyFileReader, RandomTextsReadAsLineByLine) {
    // Pieces chosen to collide: case variants, umlauts in both cases and both encodings, keys
    // that are prefixes of each other, blanks inside and around.
    const std::vector<std::string> keys = {
        "X0",       "x0",  "X01",     "X",       "L\xE4nge0", "l\xC4NGE0", "L\xC3\xA4nge0",
        "LANGE0",   "a b", "A B",     "",        "\xE4",      "\xC4",      "\xC3\xA4",
        "\xC3\x84", "k;",  "Y_Fest1", "y_fest1", "[",         "Winkel10",  "WINKEL10"};
    // Beyond the stored spellings this asks for near misses: a blank at either end, the prefix
    // "a", the raw line start "a b = 1", and Winkel1 and Winkel100 on either side of Winkel10.
    const std::vector<std::string> wanted = {
        "X0",  "x0",  "X01",  "X",       "L\xE4nge0", "L\xC4NGE0", "LANGE0",
        "a b", "",    "\xE4", "\xC4",    "k;",        "Y_FEST1",   "winkel10",
        "X0 ", " X0", "a",    "a b = 1", "Winkel1",   "Winkel100"};
    const std::vector<std::string> separators = {" = ", "=", " \t= ", "", " ", "= =", "\t=\t"};
    const std::vector<std::string> lineEnds = {"\r\n", "\n", "\r", "\r\n\r\n", "\n \t\n"};
    // A fixed seed makes a run repeatable with the same build. Another compiler or library may get
    // other texts from it, as neither the distribution's algorithm nor the order in which the
    // operands of + draw numbers is fixed by the language.
    std::mt19937 random(20260505);
    auto pick = [&random](const std::vector<std::string>& from) -> const std::string& {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    for (int round = 0; round < 400; ++round) {
        // About one text in four gets the mark. The keys come in both encodings either way, so
        // each mode also meets spellings that must not match.
        std::string text = random() % 4 == 0 ? "\xEF\xBB\xBF" : "";
        const int lines = static_cast<int>(random() % 40);
        for (int i = 0; i < lines; ++i) {
            const unsigned kind = random() % 10;
            if (kind == 0) {
                // The second form is indented and has no closing bracket, yet still counts as a
                // header.
                text += random() % 2 ? "[G" + std::to_string(i) + "]" : " [G";
            } else if (kind == 1) {
                text += ";" + pick(keys) + " = 1";
            } else {
                // The pieces can change what a line is. The key "[" makes it a header, and an
                // empty separator glues the number to the key: "X" and 0 give "X0", a key with no
                // value, which then hides later X0 lines in its group.
                text += (random() % 5 == 0 ? "\t" : "") + pick(keys) + pick(separators) +
                        std::to_string(static_cast<int>(random() % 2001) - 1000);
            }
            text += pick(lineEnds);
        }
        // Puts the text itself into the failure message, so a failing case can be turned into a
        // table row without replaying the generator.
        SCOPED_TRACE(text);
        const LineByLineReader expected(text);
        GroupKeyFile file = parseText(text);
        std::size_t group = 0;
        // A do loop, because the lines above the first header are read before any nextGroup call.
        // Inside it, group equals the number of headers passed, the numbering LineByLineReader
        // uses.
        do {
            for (const std::string& key : wanted) {
                ASSERT_EQ(file.readInt(key, kMissing), expected.read(group, key, kMissing))
                    << "group " << group << " key " << key;
            }
            ++group;
        } while (file.nextGroup());
        // One pass for the part above the first header and one for each group; a text with 3
        // groups ends with 4.
        EXPECT_EQ(group, file.groupCount() + 1);
    }
}

TEST(GroupKeyFileReader, GroupsOfManyKeysReadAsLineByLine) {
    // Far more keys than a project group holds, so the index grows, and in the largest case
    // more than its memory bound lets it hold, so the rest is searched line by line.
    for (const int keyCount : {300, 5000, 40000}) {
        SCOPED_TRACE(keyCount);
        std::string text = "[A]\n";
        // Spells i in base 36, lowest digit first: 37 gives "110". Three digits allow 46656 keys,
        // more than the largest count, so the first run of lines holds no key twice.
        auto keyOf = [](int i) {
            const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
            return std::string{digits[i % 36], digits[i / 36 % 36], digits[i / 1296 % 36]};
        };
        for (int i = 0; i < keyCount; ++i)
            text += keyOf(i) + "=" + std::to_string(i) + "\n";
        // Second lines for some keys, in upper case: never the answer.
        for (int i = 0; i < keyCount; i += 7) {
            // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "Q" + ….
            text.append("Q").append(keyOf(i).substr(1)).append("=-1\n");
            text.append(keyOf(i)).append("=-1\n");
        }
        // A second group holding one key, to show that a search of the big group stops at its end
        // and that nothing found there carries over.
        text += "[B]\nx=1\n";
        const LineByLineReader expected(text);
        GroupKeyFile file = parseText(text);
        ASSERT_TRUE(file.nextGroup());
        // The step keeps the slow comparison affordable: 300 keys give step 1, 5000 give 10 and
        // 40000 give 80, so at most 500 keys are looked up for each size.
        for (int i = 0; i < keyCount; i += std::max(1, keyCount / 500)) {
            std::string key = keyOf(i);
            // The text spells these keys in lower case, so every wanted key with a letter in it is
            // found only if case is ignored.
            for (char& c : key)
                c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
            ASSERT_EQ(file.readInt(key, kMissing), expected.read(1, key, kMissing)) << key;
        }
        EXPECT_EQ(file.readInt("x", kMissing), kMissing);
        // A miss that has to hold for all sizes: "qzz" would be number 26 + 35 * 36 + 35 * 1296 =
        // 46646, beyond the last key written.
        EXPECT_EQ(file.readInt("qzz", kMissing), expected.read(1, "qzz", kMissing));
        ASSERT_TRUE(file.nextGroup());
        EXPECT_EQ(file.readInt("x", kMissing), 1);
    }
}

TEST(GroupKeyFileMemory, HostileTextsCostLittleBeyondTheirOwnBytes) {
    // The bound below means something only if allocations are counted, so the test is skipped
    // before it builds the large texts.
    if (!testing::allocationMeterWorks())
        GTEST_SKIP() << "sanitizer builds keep their own allocator";
    constexpr std::size_t kSize = std::size_t{16} << 20;
    auto repeated = [](std::string_view unit) {
        std::string text;
        // The loop can overshoot kSize by less than one unit, so this reserve covers the final
        // length without a reallocation.
        text.reserve(kSize + unit.size());
        while (text.size() < kSize)
            text += unit;
        return text;
    };
    std::string distinctKeys;
    for (int i = 0; distinctKeys.size() < kSize; ++i) {
        const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
        distinctKeys += {digits[i % 36], digits[i / 36 % 36], digits[i / 1296 % 36],
                         digits[i / 46656 % 36], '\n'};
    }
    struct Case {
        const char* name;
        std::string text;
    };
    // Each text packs as many items as possible into its bytes, so a fixed cost for each group,
    // key or comment shows up multiplied by millions.
    const Case cases[] = {
        {"only group headers", repeated("[\n")},
        {"headers with CR LF", repeated("[\r\n")},
        {"one-letter keys", repeated("a\n")},
        {"comments", repeated(";\n")},
        {"one group of distinct short keys", "[A]\n" + distinctKeys},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes = bytesOf(c.text);
        // Started after the input bytes exist, so they are not counted; what parse and the reads
        // allocate is.
        const testing::AllocationMeter meter;
        {
            GroupKeyFile file = GroupKeyFile::parse(bytes);
            ASSERT_GT(file.groupCount() + 1, 0u);
            // What a load reads of a group, in the group before the headers and the first.
            for (int pass = 0; pass < 2; ++pass) {
                // Asks for 11 * 7 = 77 keys in each pass, so memory set aside for lookups counts
                // towards the peak as well. The values do not matter and are discarded.
                for (int bone = 0; bone < 11; ++bone) {
                    for (std::string_view stem : kBoneKeyStems)
                        (void)file.readInt(boneKey(stem, bone), 0);
                }
                (void)file.readInt("zzzz", 0);
                // The result is ignored because some of the texts have no header; there the second
                // pass reads the same position again.
                file.nextGroup();
            }
        }
        // The bound scales with the input. For "[\n", with a group every 2 bytes, it leaves 8
        // bytes for each group, the text included if it is copied.
        EXPECT_LE(meter.peakAboveStart(), 4 * bytes.size());
    }
}

TEST(GroupKeyFileReader, GroupNamesKeepTheirBytes) {
    struct Case {
        const char* name;
        std::string line;
        std::string groupName;
    };
    // The name runs from the opening bracket to the first closing one, so "[a]b]c" is a. Without a
    // closing bracket it runs to the end of the line and keeps trailing blanks, since nothing
    // marks them as padding.
    const Case cases[] = {
        {"plain", "[Image0]", "Image0"},
        {"withoutBracket", "[Image3", "Image3"},
        {"withoutBracketKeepsTrailingBlanks", "[Image3 \t", "Image3 \t"},
        {"innerSpacesStay", "[ Image3 ]", " Image3 "},
        {"restOfLineIgnored", "[a]b]c", "a"},
        {"indented", " \t[b]", "b"},
        {"empty", "[]", ""},
        {"bracketOnly", "[", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroupKeyFile file = parseText(c.line + "\r\n");
        ASSERT_TRUE(file.nextGroup());
        EXPECT_EQ(file.groupName(), c.groupName);
        EXPECT_FALSE(file.nextGroup());
    }
}

TEST(GroupKeyFileReader, DetectsTheByteOrderMarkOnlyWhenComplete) {
    struct Case {
        const char* name;
        std::string text;
        GroupKeyFile::TextMode mode;
        std::size_t groups;
    };
    // An incomplete or misplaced mark is ordinary text. In both rows it sits before a '[', so that
    // line starts with something else and is a key line, not a header: 0 groups for the partial
    // mark, 1 for the mark in the middle.
    const Case cases[] = {
        {"empty", "", GroupKeyFile::TextMode::Plain, 0},
        {"markAlone", "\xEF\xBB\xBF", GroupKeyFile::TextMode::Utf8, 0},
        {"markThenGroup", "\xEF\xBB\xBF[A]", GroupKeyFile::TextMode::Utf8, 1},
        {"partialMark", "\xEF\xBB[A]", GroupKeyFile::TextMode::Plain, 0},
        {"markNotAtStart", "[A]\r\n\xEF\xBB\xBF[B]", GroupKeyFile::TextMode::Plain, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GroupKeyFile file = parseText(c.text);
        EXPECT_EQ(file.textMode(), c.mode);
        EXPECT_EQ(file.groupCount(), c.groups);
    }
}

TEST(GroupKeyFileReader, EmptyFileHasNoGroups) {
    GroupKeyFile file = parseText("");
    EXPECT_EQ(file.groupCount(), 0u);
    EXPECT_FALSE(file.nextGroup());
    // Reading stays allowed after nextGroup has failed and falls back to the default.
    EXPECT_EQ(file.readInt("X0", kMissing), kMissing);
}

TEST(GroupKeyFileReader, FileOfOnlyAHeaderHasOneEmptyGroup) {
    GroupKeyFile file = parseText("[Image0]");
    EXPECT_EQ(file.groupCount(), 1u);
    ASSERT_TRUE(file.nextGroup());
    EXPECT_EQ(file.groupName(), "Image0");
    EXPECT_EQ(file.readInt("X0", kMissing), kMissing);
    EXPECT_FALSE(file.nextGroup());
    // Asked a second time on purpose: the end is a stable state, and a further call must not wrap
    // round to the first group.
    EXPECT_FALSE(file.nextGroup());
}

TEST(GroupKeyFileReader, GroupsComeInFileOrderWhateverTheirNames) {
    GroupKeyFile file =
        parseText("[b]\r\nX0 = 1\r\n[Image7]\r\nX0 = 2\r\n[a]\r\n[b]\r\nX0 = 4\r\n");
    struct Expected {
        std::string_view name;
        std::int32_t x0;
    };
    // The two groups named b stay separate, each with its own X0, and the group without keys must
    // not show the value of a neighbour.
    const Expected expected[] = {{"b", 1}, {"Image7", 2}, {"a", kMissing}, {"b", 4}};
    for (const Expected& group : expected) {
        ASSERT_TRUE(file.nextGroup());
        EXPECT_EQ(file.groupName(), group.name);
        EXPECT_EQ(file.readInt("X0", kMissing), group.x0);
    }
    EXPECT_FALSE(file.nextGroup());
}

TEST(GroupKeyFileRoundTrip, EveryKeyOfEveryGroupReadsBackItsValue) {
    constexpr int kGroups = 12;
    constexpr int kBones = 11;
    // Gives each triple its own number so that a mixed-up group, bone or stem shows: group 2, bone
    // 10, stem 3 gives -(2000 + 100 + 3) = -2103. Bone and stem add at most 106, so they cannot
    // run into the thousands of the group. Two stems are replaced by the int32 limits in groups 3
    // and 4.
    auto valueFor = [](int group, int bone, int stem) -> std::int32_t {
        if (group == 3 && stem == 0)
            return std::numeric_limits<std::int32_t>::min();
        if (group == 4 && stem == 1)
            return std::numeric_limits<std::int32_t>::max();
        return (group * 1000 + bone * 10 + stem) * (stem % 2 == 0 ? 1 : -1);
    };

    GroupKeyFile writer;
    writer.create();
    for (int group = 0; group < kGroups; ++group) {
        writer.beginGroup("Image" + std::to_string(group));
        for (int bone = 0; bone < kBones; ++bone) {
            for (int stem = 0; stem < static_cast<int>(std::size(kBoneKeyStems)); ++stem) {
                writer.writeInt(boneKey(kBoneKeyStems[stem], bone), valueFor(group, bone, stem));
            }
        }
    }
    const std::vector<std::uint8_t> text = writer.assemble();
    // One header and 77 key lines per group, each ending in CR LF and nothing else.
    std::size_t lineEnds = 0;
    // Adds 1 for each CR. Writing the bound as i + 1 < size() avoids the wrap of size() - 1 on an
    // empty text, and the byte left out is the final LF.
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        lineEnds += text[i] == 0x0D;
    EXPECT_EQ(lineEnds, static_cast<std::size_t>(kGroups * 78));

    GroupKeyFile reader = GroupKeyFile::parse(text);
    EXPECT_EQ(reader.groupCount(), static_cast<std::size_t>(kGroups));
    for (int group = 0; group < kGroups; ++group) {
        ASSERT_TRUE(reader.nextGroup());
        EXPECT_EQ(reader.groupName(), "Image" + std::to_string(group));
        for (int bone = 0; bone < kBones; ++bone) {
            for (int stem = 0; stem < static_cast<int>(std::size(kBoneKeyStems)); ++stem) {
                const std::string key = boneKey(kBoneKeyStems[stem], bone);
                ASSERT_EQ(reader.readInt(key, kMissing), valueFor(group, bone, stem)) << key;
            }
        }
    }
    EXPECT_FALSE(reader.nextGroup());
    // Neither parsing nor moving through all groups may change the document: assemble returns the
    // whole text again, wherever the reading position stands.
    EXPECT_EQ(reader.assemble(), text);
}

class GroupKeyFileDisk : public ::testing::Test {
protected:
    std::string pathOf(const std::string& name) const { return folder_.path(name); }

    // The test framework builds a new fixture object for each test, so each one gets its own
    // TempDir member.
    TempDir folder_;
};

TEST_F(GroupKeyFileDisk, SaveThenOpenReadsTheSameDocument) {
    GroupKeyFile writer;
    writer.create();
    writer.beginGroup("Image0");
    writer.writeInt(boneKey("MaxL\xE4nge", 10), -5);
    const std::string path = pathOf("walk.kvr");
    // No value means success; an engaged optional carries the error.
    ASSERT_EQ(writer.save(path), std::nullopt);

    // Reads the raw bytes without GroupKeyFile, so that a mistake made alike in save and open
    // could not cancel itself out.
    const files::ReadResult onDisk = files::readWholeFile(path);
    ASSERT_FALSE(onDisk.error);
    EXPECT_EQ(onDisk.bytes, bytesOf("[Image0]\r\nMaxL\xE4nge10 = -5\r\n"));

    GroupKeyFile reader;
    ASSERT_EQ(reader.open(path), std::nullopt);
    ASSERT_TRUE(reader.nextGroup());
    EXPECT_EQ(reader.readInt(boneKey("MaxL\xE4nge", 10), kMissing), -5);
}

TEST_F(GroupKeyFileDisk, FailedOpenKeepsTheDocumentAndSaysWhy) {
    // Starts with one group, so that the count after the failed open can show the old document is
    // still there.
    GroupKeyFile file = parseText("[A]\r\nX0 = 1\r\n");
    const std::optional<files::Error> error = file.open(pathOf("missing.kvr"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, files::ErrorKind::NotFound);
    EXPECT_EQ(error->path, pathOf("missing.kvr"));
    EXPECT_EQ(files::describe(*error), "Datei oder Ordner nicht gefunden");
    EXPECT_EQ(file.groupCount(), 1u);

    // A folder exists but cannot be read as a document, so it has to be reported as its own kind
    // and not as NotFound.
    const std::optional<files::Error> folderError = file.open(folder_.root().string());
    ASSERT_TRUE(folderError);
    EXPECT_EQ(folderError->kind, files::ErrorKind::IsFolder);
}

TEST_F(GroupKeyFileDisk, OpeningAnEmptyFileSucceedsWithNoGroups) {
    const std::string path = pathOf("empty.kvr");
    ASSERT_EQ(files::replaceFile(path, {}), std::nullopt);
    // Holds a group beforehand: an empty file is a valid document that replaces the old one,
    // unlike a failed open, which leaves it in place.
    GroupKeyFile file = parseText("[A]\r\n");
    ASSERT_EQ(file.open(path), std::nullopt);
    EXPECT_EQ(file.groupCount(), 0u);
    EXPECT_FALSE(file.nextGroup());
}

}  // namespace
}  // namespace kelvaro
