// Rows formatted in blocks beside each other, a group of blocks at a time: the same text as
// rows formatted one after the other, every row once, in row order, into a file or into memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "output/row_blocks.h"
#include "output/writing.h"
#include "tests/support/test_support.h"

namespace wdn {
namespace {

namespace fs = std::filesystem;

std::string row(size_t i) { return "row " + std::to_string(i) + "\t" + std::to_string(i * 7 % 1000) + "\n"; }

TEST(RowBlocks, TheBlocksMakeTheTextOfTheRowsInTurn) {
    constexpr size_t one_block = rows_per_block;
    constexpr size_t one_group = row_blocks_at_once * rows_per_block;
    // No row, one, around one block, around one group of blocks at once, and several groups.
    const std::vector<size_t> row_counts = {0,         1,         one_block - 1, one_block, one_block + 1,
                                            one_group - 1, one_group, one_group + 1, 2 * one_group + 3 * one_block + 5};
    for (const size_t rows : row_counts) {
        std::string expected = "head\n";
        for (size_t i = 0; i < rows; ++i) expected += row(i);
        expected += "end\n";
        for (const std::launch launch : {std::launch::async, std::launch::deferred}) {
            for (const bool to_file : {true, false}) {
                SCOPED_TRACE(::testing::Message() << rows << " rows, " << (launch == std::launch::async ? "async" : "deferred")
                                                << (to_file ? ", into a file" : ", into memory"));
                testing::TempDir folder;
                const fs::path name = folder / "table.txt";
                TextOutput table;
                if (to_file) {
                    ASSERT_TRUE(table.open(name.string()));
                }
                table.text("head\n");
                std::vector<size_t> block_of(rows, SIZE_MAX);
                formatRowBlocks(table, rows, launch, [&block_of](TextOutput& out, size_t block, size_t first, size_t last) {
                    for (size_t i = first; i < last; ++i) {
                        out.text(row(i));
                        block_of[i] = block;
                    }
                });
                table.text("end\n");
                ASSERT_TRUE(finishWriting(name.string(), to_file || table.open(name.string()), table).ok());
                EXPECT_EQ(testing::readFile(name), expected);
                // Blocks of consecutive rows, numbered in row order, as many as the count says.
                const size_t blocks = rowBlockCount(rows);
                for (size_t i = 1; i < rows; ++i) {
                    ASSERT_TRUE(block_of[i] == block_of[i - 1] || block_of[i] == block_of[i - 1] + 1) << "row " << i;
                }
                if (rows > 0) {
                    EXPECT_EQ(block_of.front(), 0u);
                    EXPECT_EQ(block_of.back(), blocks - 1);
                }
            }
        }
    }
}

}  // namespace
}  // namespace wdn
