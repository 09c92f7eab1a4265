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
// formatted in a few blocks at once, the first straight into `table` on the calling thread,
// the others into memory on threads of their own (with `launch` deferred, in turn), and the
// blocks are added to `table` in row order. The text is the same whichever way it was made.
// `format(output, block, first, last)` formats rows [first, last) as block number `block`.
inline constexpr size_t rows_per_block_at_least = size_t{1} << 16;
inline constexpr size_t row_blocks_at_most = 8;

inline size_t rowBlockCount(size_t rows) {
    return std::clamp<size_t>(rows / rows_per_block_at_least, 1, row_blocks_at_most);
}

template <typename Format>
void formatRowBlocks(TextOutput& table, size_t rows, std::launch launch, Format format) {
    const size_t blocks = rowBlockCount(rows);
    const auto first_row = [&](size_t block) { return rows / blocks * block + std::min(block, rows % blocks); };
    std::vector<std::future<TextOutput>> later;
    later.reserve(blocks - 1);
    for (size_t block = 1; block < blocks; ++block) {
        later.push_back(startBeside(launch, [&format, block, first = first_row(block), last = first_row(block + 1)] {
            TextOutput held;
            format(held, block, first, last);
            return held;
        }));
    }
    format(table, size_t{0}, size_t{0}, first_row(1));
    for (std::future<TextOutput>& block : later) {
        TextOutput held = block.get();
        table.append(held);
    }
}

}  // namespace wdn
