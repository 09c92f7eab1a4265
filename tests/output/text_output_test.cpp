#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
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

// Text made ahead of its turn goes to the file's temporary as it is made, not to memory; the
// name takes it only at the turn, with the same statuses as text written at the turn, and a
// run that ends first leaves the name as it was. A FIFO at the name gets nothing before the
// turn (its reader would see a copy that the run may yet take back). Syncing the text ahead
// changes none of this: a write that failed still fails the turn.
TEST(TextOutput, TextMadeAheadReachesItsNameOnlyAtItsTurn) {
    enum class At { nothing, older_file, fifo, directory };
    struct Case {
        const char* label;
        At at;
        bool turn_comes;          // false: the run ends before the output's turn
        unsigned long long room;  // 0: the disk does not fill up
        bool opens_ahead;
        std::string failure;  // the status message before the name; empty for success
        bool synced_ahead = false;  // syncAhead once the text is made
    };
    const std::vector<Case> cases = {
        {"new name", At::nothing, true, 0, true, ""},
        {"older file replaced at the turn", At::older_file, true, 0, true, ""},
        {"run ends before the turn", At::older_file, false, 0, true, ""},
        {"disk fills up ahead of the turn", At::older_file, true, 4096, true, "\nCould not write the file :"},
        {"FIFO at the name", At::fifo, true, 0, false, ""},
        {"FIFO at the name, run ends before the turn", At::fifo, false, 0, false, ""},
        {"directory at the name", At::directory, true, 0, false, "\nCould not open the file :"},
        {"synced ahead, replaced at the turn", At::older_file, true, 0, true, "", true},
        {"synced ahead, run ends before the turn", At::older_file, false, 0, true, "", true},
        {"synced ahead, disk full", At::older_file, true, 4096, true, "\nCould not write the file :", true},
        {"synced ahead, FIFO at the name", At::fifo, true, 0, false, "", true},
    };
    for (const Case& c : cases) {
        TempDir folder;
        const fs::path name = folder / "table.txt";
        if (c.at == At::older_file) testing::writeFile(name, "older table\n");
        if (c.at == At::directory) fs::create_directory(name);
        std::optional<testing::DrainedFifo> fifo;
        if (c.at == At::fifo) fifo.emplace(name);
        Status status;
        {
            std::optional<testing::FileSizeLimit> full_disk;
            if (c.room > 0) full_disk.emplace(c.room);
            TextOutput output;
            EXPECT_EQ(output.openAhead(name.string()), c.opens_ahead) << c.label;
            output.text(many_rows);
            if (c.synced_ahead) output.syncAhead();
            if (c.at == At::nothing) {
                EXPECT_FALSE(fs::exists(name)) << c.label;
            }
            if (c.at == At::older_file) {
                EXPECT_EQ(readFile(name), "older table\n") << c.label;
            }
            if (c.opens_ahead && c.room == 0) {
                uintmax_t on_disk = 0;
                for (const auto& entry : fs::directory_iterator(folder.path())) {
                    if (entry.path() != name) on_disk += fs::file_size(entry.path());
                }
                EXPECT_GT(on_disk, many_rows.size() / 2) << c.label << ": the text stayed in memory";
            }
            if (c.turn_comes) status = finishWriting(name.string(), output.isOpen() || output.open(name.string()), output);
        }
        const bool replaced = c.turn_comes && c.failure.empty();
        if (c.failure.empty()) {
            EXPECT_TRUE(status.ok()) << c.label << status.message;
        } else {
            EXPECT_EQ(status.message, c.failure + name.string() + "\n(Fatal Error!)") << c.label;
        }
        if (c.at == At::fifo) {
            EXPECT_EQ(fifo->finish(), replaced ? many_rows : "") << c.label;
            EXPECT_TRUE(fifo->stillAFifo()) << c.label;
        } else if (c.at != At::directory) {
            EXPECT_EQ(readFile(name), replaced ? many_rows : "older table\n") << c.label;
        }
        EXPECT_EQ(testing::unexpectedNames(folder.path(), {"table.txt"}), std::vector<std::string>{}) << c.label;
    }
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
