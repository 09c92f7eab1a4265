/*
 * Checks the reader from its smallest steps up: cutting a line into text and fields, converting
 * fields to numbers, and taking lines from the bytes of a file. The line tests feed bytes straight
 * into a NetworkInput, whose position and state move on with each read until a rewind resets them.
 * Expected results follow the EPANET engine where it has rules of its own, such as the characters
 * that end a word or the longest piece it reads at once.
 */
#include "network/line_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace wdn {
namespace {

using namespace std::string_literals;

// stripComment cuts at the first semicolon and also trims what remains, so "\t P1 A B ;x;y" gives
// "P1 A B". trimBlanks leaves the comment in place.
TEST(LineText, StripCommentAndTrimBlanks) {
    struct Case {
        std::string text;
        std::string stripped;
        std::string trimmed;
    };
    // Texts with a NUL byte need the s suffix, because a plain literal turned into a std::string
    // ends at its first NUL.
    const Case cases[] = {
        {"", "", ""},
        {" \t \t", "", ""},
        {"; only a comment", "", "; only a comment"},
        {"   ; blanks then a comment", "", "; blanks then a comment"},
        {"[PIPES]   ; the pipes", "[PIPES]", "[PIPES]   ; the pipes"},
        {"\t P1 A B ;x;y", "P1 A B", "P1 A B ;x;y"},
        {"J1\r", "J1\r", "J1\r"},            // only blanks and tabs are trimmed
        {"\fJ1 \v", "\fJ1 \v", "\fJ1 \v"},
        {"a\0b ;c"s, "a\0b"s, "a\0b ;c"s},   // a NUL byte is an ordinary byte
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stripComment(c.text), c.stripped) << '"' << c.text << '"';
        EXPECT_EQ(trimBlanks(c.text), c.trimmed) << '"' << c.text << '"';
    }
}

// A run of delimiters separates just once and never yields an empty field, also at the start and
// the end of the text.
TEST(LineText, SplitFieldsOnBlanksTabsAndCarriageReturns) {
    struct Case {
        std::string text;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"", {}},
        {" \t\r ", {}},
        {"a  \t b", {"a", "b"}},
        {"a , b", {"a", ",", "b"}},  // a comma is part of a word, as to the engine
        {"a,b", {"a,b"}},
        {"\ta\t\tb c,", {"a", "b", "c,"}},
        {"x", {"x"}},
        {"HEAD 1", {"HEAD", "1"}},
        {"a;b c", {"a;b", "c"}},  // splitting alone does not know comments
        {"\r", {}},              // the engine ends its words at a carriage return too
        {"a\rb\r", {"a", "b"}},
    };
    // One list serves all cases, so splitFields must replace its contents; fields left from the
    // case before would show up in the next.
    FieldList fields;
    for (const Case& c : cases) {
        splitFields(c.text, field_delimiters, fields);
        EXPECT_EQ(std::vector<std::string>(fields.begin(), fields.end()), c.fields) << '"' << c.text << '"';
    }
    // The delimiters are an argument: here the blank is not one of them and the double dash still
    // gives no empty field.
    splitFields("a-b--c", "-", fields);
    EXPECT_EQ(std::vector<std::string>(fields.begin(), fields.end()), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(LineText, SplitFieldsOfAMillionFields) {
    std::string line;
    for (int i = 0; i < 1000000; ++i) line += "7\t";
    FieldList fields;
    splitFields(line, field_delimiters, fields);
    // The line ends in a tab, which must not add an empty field as number 1000001.
    ASSERT_EQ(fields.size(), 1000000u);
    EXPECT_EQ(fields.back(), "7");
}

TEST(FieldAccess, MissingFieldsGiveEmptyTextAndTheValueForAbsence) {
    FieldList fields;
    splitFields("J1 12.5", field_delimiters, fields);
    EXPECT_EQ(fieldText(fields, 0), "J1");
    EXPECT_EQ(fieldText(fields, 2), "");
    // The fallback is for absent fields only: field 1 exists and gives its own value, while fields
    // 2 and 1000 lie past the end and give the fallback.
    EXPECT_EQ(fieldNumber(fields, 1, 7.0), 12.5);
    EXPECT_EQ(fieldNumber(fields, 2, 7.0), 7.0);
    EXPECT_EQ(fieldNumber(fields, 1000, 0.0), 0.0);
}

// The longest leading part that forms a decimal number counts and the rest is ignored, so "3.5.6"
// gives 3.5. Text with no such part gives 0, too large a number gives infinity with its sign, and
// too small a one gives 0.
TEST(FieldAccess, NumberForms) {
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        std::string text;
        double value;
    };
    const Case cases[] = {
        {"0", 0.0},
        {"42", 42.0},
        {"-1e3", -1000.0},
        {"+2.5E-2", 0.025},
        {"1e+2", 100.0},
        {"12abc", 12.0},
        {"abc", 0.0},
        {"-", 0.0},
        {"+", 0.0},
        {".", 0.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"-.25x", -0.25},
        {"1e", 1.0},        // an exponent needs digits
        {"1e-", 1.0},
        {"2E+x", 2.0},
        {"3.5.6", 3.5},
        {"1,5", 1.0},       // never a decimal comma, whatever the locale
        {"0x1A", 0.0},      // hexadecimal is not a form of its own
        {"inf", 0.0},
        {"infinity", 0.0},
        {"nan", 0.0},
        {"-nan", 0.0},
        {"1e400", infinity},
        {"-1e400", -infinity},
        {"1e-400", 0.0},
        {"1e99999999999999999999999", infinity},
        {"0e99999999999999999999999", 0.0},
        {"123456789012345678901234567890123456789012345678901234567890", 1.2345678901234568e59},
        {"0.000000000000000000000000000000000000000000000000000000000001", 1e-60},
        {"4.9406564584124654e-324", 4.9406564584124654e-324},
        {"0.1", 0.1},
        {"2.2250738585072014e-308", 2.2250738585072014e-308},
    };
    for (const Case& c : cases) {
        const std::vector<std::string_view> fields{c.text};
        // No case expects -1, so a field wrongly taken for absent is noticed: "abc" is present and
        // must give 0, not the fallback.
        EXPECT_EQ(fieldNumber(fields, 0, -1.0), c.value) << '"' << c.text << '"';
    }
    const std::vector<std::string_view> negative_zero{"-0"};
    // -0.0 equals 0.0 in a comparison, so the sign has to be tested by itself.
    EXPECT_TRUE(std::signbit(fieldNumber(negative_zero, 0, 1.0)));
}

TEST(FieldAccess, NumbersOfAnyLengthConvertLikeShortOnes) {
    // 60 and 10 million characters: nothing is cut at a fixed width.
    const std::string sixty = std::string("1.").append(57, '0').append("1");
    ASSERT_EQ(sixty.size(), 60u);
    // The final 1 stands at the 58th decimal place, far below what a double can resolve next to 1,
    // so the result is exactly 1.
    EXPECT_EQ(convertNumber(sixty), 1.0);
    EXPECT_EQ(convertNumber(std::string(10000000, '0').append("25")), 25.0);
    // This is 1e400, beyond the largest double of about 1.8e308. The next text is 1e-401, below
    // the smallest one, and gives 0.
    EXPECT_EQ(convertNumber(std::string("1").append(400, '0')), std::numeric_limits<double>::infinity());
    EXPECT_EQ(convertNumber(std::string("0.").append(400, '0').append("1")), 0.0);
    // 301 digits and the exponent cancel to exactly 1, so the two have to be combined before the
    // value is rounded.
    EXPECT_EQ(convertNumber(std::string("1").append(300, '0').append("e-300")), 1.0);
}

TEST(FieldAccess, ComparesHeadersWithoutLetterCase) {
    EXPECT_TRUE(equalIgnoringCase("[Pipes]", "[PIPES]"));
    EXPECT_TRUE(equalIgnoringCase("[pipes]", "[PIPES]"));
    // The whole header must match; a shorter one that agrees up to its end is not enough.
    EXPECT_FALSE(equalIgnoringCase("[PIPE]", "[PIPES]"));
    EXPECT_FALSE(equalIgnoringCase("[PIPES\xC3\xA9]", "[PIPES\xC3\x89]"));  // ASCII letters only
}

// The lines and states that successive reads deliver.
std::vector<std::string> readAll(NetworkInput& input, std::vector<InputState>& states) {
    std::vector<std::string> lines;
    // A failed state lasts until a rewind, so without this an input already read to its end would
    // deliver nothing.
    rewindInput(input);
    // The bound ends the loop even if the reader never fails; the comparison with the expected
    // lines then shows it.
    for (int i = 0; i < 100; ++i) {
        lines.emplace_back(readBodyLine(input));
        // The state belongs to the read just made. The last entry is that of the failed read,
        // whose empty line is in `lines` as well.
        states.push_back(input.state);
        if (input.state == InputState::failed) break;
    }
    return lines;
}

// A line closed by a line feed leaves the state good, and a last line without one is delivered
// with end_of_file. Only a read that finds no bytes fails. One carriage return before the line
// feed is dropped, so "a\r\r\n" gives "a\r", and a carriage return elsewhere stays.
TEST(LineRead, LinesEndsAndStates) {
    using S = InputState;
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
        std::vector<InputState> states;
    };
    const Case cases[] = {
        {"", {""}, {S::failed}},
        {"a\nb\n", {"a", "b", ""}, {S::good, S::good, S::failed}},
        {"a\nb", {"a", "b", ""}, {S::good, S::end_of_file, S::failed}},
        {"a\r\nb\r\n", {"a", "b", ""}, {S::good, S::good, S::failed}},
        {"a\r\r\nb\rc", {"a\r", "b\rc", ""}, {S::good, S::end_of_file, S::failed}},
        {"\n\n", {"", "", ""}, {S::good, S::good, S::failed}},
        {"\r\n", {"", ""}, {S::good, S::failed}},
        {"x\0y\n"s, {"x\0y"s, ""}, {S::good, S::failed}},
    };
    for (const Case& c : cases) {
        NetworkInput input;
        input.bytes = c.bytes;
        std::vector<InputState> states;
        // Printed through PrintToString so that line ends and NUL bytes are visible in a failure
        // message.
        EXPECT_EQ(readAll(input, states), c.lines) << ::testing::PrintToString(c.bytes);
        EXPECT_EQ(states, c.states) << ::testing::PrintToString(c.bytes);
        // Once failed, every read delivers the empty line until the rewind.
        EXPECT_EQ(readHeaderLine(input), "");
        EXPECT_EQ(input.state, S::failed);
        rewindInput(input);
        EXPECT_EQ(input.state, S::good);
        EXPECT_EQ(input.position, 0u);
    }
}

// The engine reads at most 1023 bytes at a time, line feed included, and takes each piece
// for a line; so does the reader, whatever the length.
TEST(LineRead, LongLinesComeInThePiecesTheEngineReads) {
    // With its line feed this makes 1023 bytes, the most that fits into one piece. At 1023
    // characters the line feed no longer fits, yet the cases expect no empty line for it.
    const std::string x1022(1022, 'x');
    const std::string x1023(1023, 'x');
    struct Case {
        const char* label;
        std::string bytes;
        std::vector<std::string> lines;  // before the final failed read
    };
    const Case cases[] = {
        {"1022 and a line feed", x1022 + "\nb", {x1022, "b"}},
        {"1023 and a line feed", x1023 + "\nb", {x1023, "b"}},
        {"1023 and CR LF", x1022 + "\r\nb", {x1022, "b"}},
        {"1024", x1023 + "y\nb", {x1023, "y", "b"}},
        {"1024 at the end of the file", x1023 + "y", {x1023, "y"}},
        {"two pieces and a bit", x1023 + x1023 + "zz\n", {x1023, x1023, "zz"}},
    };
    for (const Case& c : cases) {
        NetworkInput input;
        input.bytes = c.bytes;
        std::vector<InputState> states;
        std::vector<std::string> lines = readAll(input, states);
        ASSERT_FALSE(lines.empty());
        // Drops the empty line of the failed read, which the cases leave out. The check before it
        // matters because pop_back on an empty vector is undefined.
        lines.pop_back();
        EXPECT_EQ(lines, c.lines) << c.label;
    }

    NetworkInput input;
    // The long line stands between a header and a short line, which shows that reading finds its
    // place again after the last piece.
    input.bytes = "[PIPES]\n" + std::string(10000000, 'x') + "\nP2\n";
    EXPECT_EQ(readHeaderLine(input), "[PIPES]");
    size_t pieces = 0;
    size_t total = 0;
    for (std::string_view piece = readBodyLine(input); piece != "P2"; piece = readBodyLine(input)) {
        ASSERT_LE(piece.size(), 1023u);
        ++pieces;
        total += piece.size();
    }
    // Rounds up: 9775 full pieces hold 9999825 bytes and one more holds the remaining 175, which
    // makes 9776.
    EXPECT_EQ(pieces, (10000000u + 1022) / 1023);
    EXPECT_EQ(total, 10000000u);
    // P2 ends with a line feed, so reading it does not yet reach the end-of-file state.
    EXPECT_EQ(input.state, InputState::good);
}

}  // namespace
}  // namespace wdn
