#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/text_output.h"
#include "output/writing.h"
#include "tests/support/test_support.h"

namespace wdn {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;

// Large enough that the output has handed most of it to the file before `keepOnly`.
const std::string many_rows = [] {
    std::string rows;
    while (rows.size() < 3'000'000) {
        const std::string number = std::to_string(rows.size());
        rows.append("P").append(number).append("\t1.5\t200\n");
    }
    return rows;
}();

// Text prepared before the file opens, text added after, and text taken back: the file holds
// exactly what is left, whether or not it had reached the file already.
TEST(TextOutput, TheFileHoldsWhatWasKept) {
    struct Case {
        std::string label;
        std::string before_open;
        std::string after_open;
        bool keep_only_before_open = false;  // true: keepOnly(size of before_open), then `tail`
        std::string tail;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"formatted before opening", many_rows, "end\n", false, "", many_rows + "end\n"},
        {"nothing before opening", "", "head\n", false, "", "head\n"},
        {"taken back while in memory", "head\n", "row\n", true, "", "head\n"},
        {"taken back after reaching the file", "head\n", many_rows, true, "", "head\n"},
        {"written on after taking back", "head\n", many_rows, true, "more\n", "head\nmore\n"},
    };
    for (const Case& c : cases) {
        TempDir folder;
        const fs::path name = folder / "table.txt";
        TextOutput output;
        output.text(c.before_open);
        ASSERT_TRUE(output.open(name.string())) << c.label;
        output.text(c.after_open);
        EXPECT_EQ(output.size(), c.before_open.size() + c.after_open.size()) << c.label;
        if (c.keep_only_before_open) output.keepOnly(c.before_open.size());
        output.text(c.tail);
        EXPECT_TRUE(finishWriting(name.string(), true, output).ok()) << c.label;
        EXPECT_EQ(readFile(name), c.expected) << c.label;
    }
}

TEST(TextOutput, FormattedTextThatCannotBeWrittenFails) {
    TempDir folder;
    TextOutput unopened;
    unopened.text("rows\n");
    const bool opened = unopened.open(folder.path().string());  // a directory
    const Status not_opened = finishWriting(folder.path().string(), opened, unopened);
    EXPECT_EQ(not_opened.exit_status, ExitStatus::file_error);
    EXPECT_EQ(not_opened.message, "\nCould not open the file :" + folder.path().string() + "\n(Fatal Error!)");

    // The disk fills up while the text is written: the file keeps its older contents.
    const std::string name = (folder / "table.txt").string();
    testing::writeFile(name, "older table\n");
    TextOutput full;
    full.text(many_rows);
    Status not_written;
    {
        const testing::FileSizeLimit full_disk(4096);
        not_written = finishWriting(name, full.open(name), full);
    }
    EXPECT_EQ(not_written.exit_status, ExitStatus::file_error);
    EXPECT_EQ(not_written.message, "\nCould not write the file :" + name + "\n(Fatal Error!)");
    EXPECT_EQ(readFile(name), "older table\n");
    EXPECT_EQ(testing::unexpectedNames(folder.path(), {"table.txt"}), std::vector<std::string>{});
}

std::string printed(const char* format, int precision, double value) {
    char text[1400];
    std::snprintf(text, sizeof text, format, precision, value);
    return text;
}

std::string general(double value) {
    std::string text;
    appendGeneral(text, value);
    return text;
}

std::string generalOfFloat(float value) {
    std::string text;
    appendGeneral(text, value);
    return text;
}

std::string fixed(double value) {
    std::string text;
    appendFixed(text, value);
    return text;
}

TEST(NumberForms, EveryValueKeepsItsDigits) {
    const struct {
        double value;
        const char* general;
        const char* fixed;
    } cases[] = {
        {108.0095, "108.0095", "108.009500"},
        {1.614879, "1.614879", "1.614879"},
        {5125456.78, "5125456.78", "5125456.780000"},
        {123456, "123456", "123456.000000"},
        {1234567, "1234567", "1234567.000000"},
        {0.1, "0.1", "0.100000"},
        {1e-7, "1e-07", "0.0000001"},
        {1.5e-10, "1.5e-10", "0.00000000015"},
        {1e300, "1e+300", nullptr},
        {0.0, "0", "0.000000"},
        {-2.75, "-2.75", "-2.750000"},
        {1.0 / 3.0, "0.3333333333333333", "0.3333333333333333"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(general(c.value), c.general) << c.general;
        if (c.fixed != nullptr) {
            EXPECT_EQ(fixed(c.value), c.fixed) << c.general;
        }
    }
    // A float as a float: its own digits, not those of the double it widens to.
    EXPECT_EQ(generalOfFloat(0.1f), "0.1");
    EXPECT_EQ(generalOfFloat(16777217.0f), "16777216");
    EXPECT_EQ(generalOfFloat(1.2345678f), "1.2345678");
    EXPECT_EQ(general(static_cast<double>(0.1f)), "0.10000000149011612");
    EXPECT_EQ(general(std::numeric_limits<double>::quiet_NaN()), "nan");
    EXPECT_EQ(general(-std::numeric_limits<double>::infinity()), "-inf");
}

// Against the C library's own conversions: the text reads back as the value, is the %.6g
// text whenever that reads back, and no shorter %g precision above six would do.
TEST(NumberForms, TheFewestDigitsFromSixThatReadBack) {
    std::mt19937_64 random(5);
    for (int i = 0; i < 200000; ++i) {
        double value = 0;
        switch (i % 4) {
            case 0: value = std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 80)); break;
            case 1: value = static_cast<double>(static_cast<int64_t>(random() % 2000001) - 1000000) / 1000.0; break;
            case 2: value = static_cast<double>(static_cast<float>(random() % 100000) / 7.0f); break;
            default: value = std::bit_cast<double>(random()); break;  // any bits, subnormals too
        }
        if (!std::isfinite(value)) continue;
        const std::string text = general(value);
        ASSERT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
        const std::string six = printed("%.*g", 6, value);
        if (std::strtod(six.c_str(), nullptr) == value) {
            ASSERT_EQ(text, six);
        } else {
            int precision = 7;
            while (printed("%.*g", precision, value) != text) ++precision;
            ASSERT_NE(std::strtod(printed("%.*g", precision - 1, value).c_str(), nullptr), value) << text;
        }
        const std::string decimals = fixed(value);
        ASSERT_EQ(std::strtod(decimals.c_str(), nullptr), value) << decimals;
        const std::string six_decimals = printed("%.*f", 6, value);
        if (std::strtod(six_decimals.c_str(), nullptr) == value) {
            ASSERT_EQ(decimals, six_decimals);
        }

        const auto single = static_cast<float>(value);
        const std::string float_text = generalOfFloat(single);
        ASSERT_EQ(std::strtof(float_text.c_str(), nullptr), single) << float_text;
        const std::string float_six = printed("%.*g", 6, single);
        if (std::strtof(float_six.c_str(), nullptr) == single) {
            ASSERT_EQ(float_text, float_six);
        }
    }
}

}  // namespace
}  // namespace wdn
