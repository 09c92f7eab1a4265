/*
 * Checks how raw section text is captured under the keywords of the store. buildSectionKeywords
 * lays out the entries with empty bodies, captureSection extracts the text for one keyword, and
 * captureStoredSections shares the sections of a text among the entries of a network. Entries with
 * the same keyword depend on their order: each takes the next section, and the last takes what is
 * left.
 */
#include "network/section_store.h"

#include <gtest/gtest.h>

#include <string>

#include "network/messages.h"
#include "tests/network/reading_support.h"

namespace wdn {
namespace {

using testing::readBytes;
using testing::readFixture;
using testing::ReadResult;

TEST(SectionStore, KeywordsInStoreOrderWithEmptyBodies) {
    NetworkTables network;
    buildSectionKeywords(network);
    // 22 entries but 21 different keywords, as [REACTIONS] fills both 12 and 13.
    ASSERT_EQ(network.sections.size(), 22u);
    EXPECT_EQ(network.sections[0].keyword, "[TITLE]");
    EXPECT_EQ(network.sections[12].keyword, "[REACTIONS]");
    EXPECT_EQ(network.sections[13].keyword, "[REACTIONS]");
    EXPECT_EQ(network.sections[21].keyword, "[END]");
    for (const SectionText& entry : network.sections) EXPECT_EQ(entry.body, "");
}

TEST(SectionStore, CapturedBodies) {
    struct Case {
        const char* file;
        const char* keyword;
        std::string body;
    };
    // The first column is the text itself, not a file name. A section without lines still gives
    // its header and four ";" lines, and [END] captures what follows it, although the interpreted
    // sections stop there.
    const Case cases[] = {
        // The first line stays a line of its own, the last keeps its last character.
        {"[TIMES]\nDuration 24:00\n", "[TIMES]", "[TIMES]\n;\n;\nDuration 24:00\n;\n;"},
        {"[OPTIONS]\n Unbalanced Continue 10\t\n", "[OPTIONS]", "[OPTIONS]\n;\n;\n Unbalanced Continue 10\t\n;\n;"},
        // Comment lines, comments behind data, blanks and blank lines stay; trailing
        // empty lines do not.
        {"[RULES]\n;a\n  ;b\nRULE 1 ;c\n\n   \nIF x\n\n\n[END]\n", "[RULES]",
         "[RULES]\n;\n;\n;a\n  ;b\nRULE 1 ;c\n\n   \nIF x\n;\n;"},
        {"[TAGS]\n\n[END]", "[TAGS]", "[TAGS]\n;\n;\n;\n;"},
        {"[TAGS]", "[TAGS]", "[TAGS]\n;\n;\n;\n;"},
        {"[END]\nafter the end\n", "[END]", "[END]\n;\n;\nafter the end\n;\n;"},
        {"[Times] ; comment\r\nDuration 1\r\n", "[TIMES]", "[TIMES]\n;\n;\nDuration 1\n;\n;"},
        // Every section with the header, in file order.
        {"[PATTERNS]\nP 1\n[TITLE]\nx\n[patterns]\nQ 2\n", "[PATTERNS]", "[PATTERNS]\n;\n;\nP 1\nQ 2\n;\n;"},
    };
    for (const Case& c : cases) {
        NetworkInput input;
        input.bytes = c.file;
        RecordingConsole console;
        EXPECT_EQ(captureSection(input, console, c.keyword), c.body) << c.file;
        EXPECT_EQ(console.errors, "") << c.file;
    }
}

TEST(SectionStore, AMissingSectionGivesItsMessageAndAnEmptyBody) {
    NetworkInput input;
    input.bytes = "[TITLE]\nx\n";
    RecordingConsole console;
    // An empty body stands for an absent section; one that is present but has no lines gives the
    // header and its ";" lines.
    EXPECT_EQ(captureSection(input, console, "[TAGS]"), "");
    EXPECT_EQ(console.errors,
              "\nFatal error. no keyword [TAGS] found!!. Check your datafile.");
}

TEST(SectionStore, RepeatedHeadersShareOutTheirSections) {
    const ReadResult read = readFixture("repeated_headers.inp");
    const auto& sections = read.network.sections;
    // The first entry takes the first section; the last entry takes all the rest.
    EXPECT_EQ(sections[12].body, "[REACTIONS]\n;\n;\n Order Bulk 1\n;\n;");
    EXPECT_EQ(sections[13].body, "[REACTIONS]\n;\n;\n Global Bulk -0.5\n Global Wall -1\n;\n;");
    // A sole entry is first and last at once, so it gets the lines of both sections under one
    // header.
    EXPECT_EQ(sections[6].body, "[CONTROLS]\n;\n;\nLink P1 OPEN AT TIME 1\nLink P1 CLOSED AT TIME 15\n;\n;");
    EXPECT_EQ(read.standard_error.find("no keyword [REACTIONS]"), std::string::npos);
    EXPECT_EQ(read.standard_error.find("no keyword [CONTROLS]"), std::string::npos);
}

TEST(SectionStore, OneReactionsSectionLeavesTheSecondEntryEmptyWithoutAMessage) {
    const ReadResult one = readBytes("[REACTIONS]\n Global Wall -1\n");
    EXPECT_EQ(one.network.sections[12].body, "[REACTIONS]\n;\n;\n Global Wall -1\n;\n;");
    EXPECT_EQ(one.network.sections[13].body, "");
    EXPECT_EQ(one.standard_error.find("no keyword [REACTIONS]"), std::string::npos);

    const ReadResult none = readBytes("[TITLE]\n");
    const std::string message = "\nFatal error. no keyword [REACTIONS] found!!. Check your datafile.";
    // The doubled message shows that each of the two entries reports, with nothing printed between
    // them.
    EXPECT_NE(none.standard_error.find(message + message), std::string::npos);
}

TEST(SectionStore, EntriesOfTheSameKeywordFollowTheirOrder) {
    // Three entries of one keyword over two sections: the third has none left.
    NetworkInput input;
    input.bytes = "[VERTICES]\nA 1 2\n[VERTICES]\nB 3 4\n";
    NetworkTables network;
    // The body comes first in SectionText, the keyword second.
    for (int i = 0; i < 3; ++i) network.sections.push_back({"", "[VERTICES]"});
    RecordingConsole console;
    captureStoredSections(input, network, console);
    // The third entry goes without a message because its keyword was found, just not often enough.
    EXPECT_EQ(console.errors, "");
    EXPECT_EQ(network.sections[0].body, "[VERTICES]\n;\n;\nA 1 2\n;\n;");
    EXPECT_EQ(network.sections[1].body, "[VERTICES]\n;\n;\nB 3 4\n;\n;");
    EXPECT_EQ(network.sections[2].body, "");
}

}  // namespace
}  // namespace wdn
