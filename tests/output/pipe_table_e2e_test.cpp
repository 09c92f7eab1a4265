// The tool when the pipe table or the node table cannot be written: a folder of that name
// (the open fails). The message names the file, the other files are written whole, and the
// run ends with exit status 2. A table's name that is a link to /dev/full, where every write
// would fail, is replaced by the table instead: the tool never writes through a link.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace wdn {
namespace {

namespace fs = std::filesystem;

TEST(TablesThatCannotBeWritten, EndTheRunWithStatusTwo) {
    const struct {
        std::string table;
        bool link_to_full_device;
        std::string message;  // empty: the run succeeds
    } cases[] = {
        {"net.inp.pipes.txt", false, "\nCould not open the file :net.inp.pipes.txt\n(Fatal Error!)"},
        {"net.inp.pipes.txt", true, ""},
        {"net.inp.nodes.txt", false, "\nCould not open the file :net.inp.nodes.txt\n(Fatal Error!)"},
        {"net.inp.nodes.txt", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table + (c.link_to_full_device ? " a link to /dev/full" : " taken by a folder"));
        testing::TempDir folder;
        testing::copyInto(testing::examplePath(), folder.path(), "net.inp");
        if (c.link_to_full_device) {
            fs::create_symlink("/dev/full", folder / c.table);
        } else {
            fs::create_directory(folder / c.table);
        }
        const testing::ProcessResult result = testing::runProgram(
            WDNPART_BINARY, {WDNPART_BINARY, "net.inp", "3", "1", "1", "1.0", "1", "5"}, folder.path());
        if (c.message.empty()) {
            EXPECT_EQ(result.exit_status, 0) << result.standard_error;
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / c.table)));
        } else {
            EXPECT_EQ(result.exit_status, 2);
            EXPECT_NE(result.standard_error.find(c.message + "\nError in application!"), std::string::npos)
                << result.standard_error;
        }
        for (const char* other : {"net.inp.out.inp", "net.inp.pipes.txt", "net.inp.nodes.txt"}) {
            if (other == c.table && !c.message.empty()) continue;
            const std::string written = testing::readFile(folder / other);
            EXPECT_TRUE(written.ends_with("\n\n")) << other << " is not whole";
        }
    }
}

}  // namespace
}  // namespace wdn
