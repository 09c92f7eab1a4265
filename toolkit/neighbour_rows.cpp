/*
 * Starts, enlarges and drops rows in one shared arena, located by offset because growing it may
 * move its pages.
 */
#include "toolkit/neighbour_rows.h"

namespace wdn::engine {
namespace {

constexpr uint32_t first_capacity = 4;

}  // namespace

void NeighbourRows::start(uint32_t node) {
    rows_.growTo(node + size_t{1});
    Row& row = rows_[node];
    // A node started again keeps its slots; only its size is reset.
    if (row.capacity != 0) {
        row.size = 0;
        return;
    }
    row.offset = arena_.size();
    arena_.growTo(arena_.size() + first_capacity);
    row.capacity = first_capacity;
}

void NeighbourRows::grow(Row& row) {
    const size_t offset = arena_.size();
    // A full row of 4 gets 8 fresh slots, zero beyond the copied entries.
    arena_.growTo(offset + size_t{2} * row.capacity);
    for (uint32_t i = 0; i < row.size; ++i) arena_[offset + i] = arena_[row.offset + i];
    row.offset = offset;
    row.capacity *= 2;
}

void NeighbourRows::clear() {
    rows_.release();
    arena_.release();
}

}  // namespace wdn::engine
