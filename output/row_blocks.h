#pragma once

#include <algorithm>
#include <cstddef>
#include <future>
#include <vector>

#include "base/beside.h"
#include "base/text_output.h"

namespace wdn {

// A table's rows are independent of each other, and at a million links formatting them takes
// longer than anything else the run does alone after the partitioner: so the rows are
// formatted in blocks, several at once, the first of each group straight into `table` on the
// calling thread, the others into memory on threads of their own (with `launch` deferred, in
// turn), and the blocks are added to `table` in row order. A group at a time, so that only a
// few blocks' text is held in memory. The text is the same whichever way it was made.
// `format(output, block, first, last)` formats rows [first, last) as block number `block`.
inline constexpr size_t rows_per_block = size_t{1} << 15;
inline constexpr size_t row_blocks_at_once = 8;

inline size_t rowBlockCount(size_t rows) { return std::max<size_t>(1, (rows + rows_per_block - 1) / rows_per_block); }

template <typename Format>
void formatRowBlocks(TextOutput& table, size_t rows, std::launch launch, Format format) {
    const size_t blocks = rowBlockCount(rows);
    const auto first_row = [rows](size_t block) { return std::min(rows, block * rows_per_block); };
    std::vector<std::future<TextOutput>> later;
    later.reserve(row_blocks_at_once - 1);
    for (size_t group = 0; group < blocks; group += row_blocks_at_once) {
        const size_t group_end = std::min(blocks, group + row_blocks_at_once);
        later.clear();
        for (size_t block = group + 1; block < group_end; ++block) {
            later.push_back(startBeside(launch, [&format, block, first = first_row(block), last = first_row(block + 1)] {
                TextOutput held;
                format(held, block, first, last);
                return held;
            }));
        }
        format(table, group, first_row(group), first_row(group + 1));
        for (std::future<TextOutput>& block : later) {
            TextOutput held = block.get();
            table.append(held);
        }
    }
}

}  // namespace wdn
