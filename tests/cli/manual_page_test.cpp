#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"

// The manual page states what the command line enforces: each range of its limits table in that
// option's paragraph, and each exit status with the meaning --help gives it. The page is read as
// groff renders it, with lines long enough that no sentence is broken or hyphenated.
namespace kelvaro::cli {
namespace {

std::string renderedPage() {
    const std::string command =
        "groff -man -Tutf8 -rLL=2000n -P-cbou '" + std::string(KELVARO_MANUAL_PAGE) + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {};
    std::string text;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, got);
    ::pclose(pipe);
    return text;
}

std::string flowed(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c != ' ' && c != '\n')
            out += c;
        else if (!out.empty() && out.back() != ' ')
            out += ' ';
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// The tagged paragraphs of one section, flowed, each under the first word of each of its tags
// ("--fps", "2"). groff sets a paragraph's lines together and a blank line after it; its tags
// stand at column 7, more than one on consecutive lines, and a short tag has its text beside it.
std::map<std::string, std::string> taggedParagraphs(const std::string& page,
                                                    std::string_view section) {
    constexpr std::size_t kTagColumn = 7;
    std::map<std::string, std::string> found;
    std::vector<std::string> tags;
    std::string text;
    const auto endParagraph = [&] {
        for (const std::string& tag : tags)
            found[tag] = flowed(text);
        tags.clear();
        text.clear();
    };
    bool inside = false;
    for (std::size_t at = 0, end; at < page.size(); at = end + 1) {
        end = page.find('\n', at);
        if (end == std::string::npos)
            end = page.size();
        const std::string_view line(page.data() + at, end - at);
        const std::size_t indent = line.find_first_not_of(' ');
        if (indent == std::string_view::npos) {
            endParagraph();
            continue;
        }
        if (indent == 0) {
            endParagraph();
            inside = line == section;
            continue;
        }
        if (!inside)
            continue;
        if (indent == kTagColumn) {
            const std::string_view rest = line.substr(indent);
            tags.emplace_back(rest.substr(0, rest.find(' ')));
        }
        text.append(line.substr(indent)).append(" ");
    }
    endParagraph();
    return found;
}

class ManualPage : public ::testing::Test {
protected:
    void SetUp() override {
        page = renderedPage();
        ASSERT_FALSE(page.empty()) << "groff rendered nothing of " << KELVARO_MANUAL_PAGE;
    }
    std::string page;
};

TEST_F(ManualPage, StatesEveryRangeAndDefaultTheCommandLineEnforces) {
    const auto options = taggedParagraphs(page, "OPTIONEN");
    for (const NumberLimit& limit : numberLimits()) {
        const std::string option(limit.option);
        ASSERT_TRUE(options.contains(option)) << option << " has no paragraph";
        const std::string& paragraph = options.at(option);
        EXPECT_NE(paragraph.find(rangeText(limit)), std::string::npos)
            << option << " should say " << rangeText(limit) << ": " << paragraph;
        if (limit.fallback) {
            const std::string fallback = "Vorgabe " + std::to_string(*limit.fallback);
            EXPECT_NE(paragraph.find(fallback), std::string::npos) << option << ": " << paragraph;
        }
    }
}

TEST_F(ManualPage, ExplainsEachExitStatusAsTheHelpDoes) {
    const auto statuses = taggedParagraphs(page, "RÜCKGABEWERT");
    // No status is explained that the program does not end with.
    const auto numbered = std::count_if(statuses.begin(), statuses.end(), [](const auto& entry) {
        return entry.first.find_first_not_of("0123456789") == std::string::npos;
    });
    EXPECT_EQ(static_cast<std::size_t>(numbered), exitStatuses().size());
    for (const StatusMeaning& status : exitStatuses()) {
        const std::string code = std::to_string(status.status);
        ASSERT_TRUE(statuses.contains(code)) << "status " << code << " is not explained";
        EXPECT_EQ(statuses.at(code).rfind(code + " " + status.meaning, 0), 0u)
            << "status " << code << " reads: " << statuses.at(code);
    }
}

// The special names the program handles apart from files stand in the page.
TEST_F(ManualPage, NamesStandardOutputAndTheTargetsThatAreNotFiles) {
    const std::string text = flowed(page);
    for (const char* part :
         {"--gif - schreibt das GIF in die Standardausgabe", "--export - ist ein falscher Aufruf",
          "benannte Pipe", "Ein Ordner, ein Socket oder ein Blockgerät wird nicht überschrieben"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
}

}  // namespace
}  // namespace kelvaro::cli
