#include <gtest/gtest.h>

#include <filesystem>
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
    while (rows.size() < 3'000'000) rows += "P" + std::to_string(rows.size()) + "\t1.5\t200\n";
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

    TextOutput full;
    full.text(many_rows);
    const Status not_written = finishWriting("/dev/full", full.open("/dev/full"), full);
    EXPECT_EQ(not_written.exit_status, ExitStatus::file_error);
    EXPECT_EQ(not_written.message, "\nCould not write the file :/dev/full\n(Fatal Error!)");
}

}  // namespace
}  // namespace wdn
