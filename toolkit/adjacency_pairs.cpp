#include "toolkit/adjacency_pairs.h"

namespace wdn::engine {
namespace {

constexpr uint32_t first_capacity = 8;

}  // namespace

size_t AdjacencyPairs::slotOf(const Table& table, uint32_t neighbour) const {
    // A full 32-bit mix (lowbias32) before the mask: the low bits of neighbour numbers
    // that differ by multiples of a grid's row length alone would collide.
    uint32_t mixed = neighbour;
    mixed = (mixed ^ (mixed >> 16)) * 0x7feb352du;
    mixed = (mixed ^ (mixed >> 15)) * 0x846ca68bu;
    mixed ^= mixed >> 16;
    const uint32_t mask = table.capacity - 1;
    uint32_t slot = mixed & mask;
    while (arena_[table.offset + slot] != 0 && arena_[table.offset + slot] != neighbour) slot = (slot + 1) & mask;
    return table.offset + slot;
}

bool AdjacencyPairs::contains(uint32_t node, uint32_t neighbour) const {
    if (node >= tables_.size() || tables_[node].capacity == 0) return false;
    return arena_[slotOf(tables_[node], neighbour)] == neighbour;
}

AdjacencyPairs::Table& AdjacencyPairs::tableOf(uint32_t node) {
    tables_.growTo(node + size_t{1});
    return tables_[node];
}

void AdjacencyPairs::insert(uint32_t node, uint32_t neighbour) {
    Table& table = tableOf(node);
    if (2 * (table.count + 1) > table.capacity) {
        // The grown table goes to the arena's end; the old slots stay unused, which at most
        // doubles the arena.
        const Table old = table;
        table.capacity = old.capacity == 0 ? first_capacity : 2 * old.capacity;
        table.offset = arena_.size();
        arena_.growTo(arena_.size() + table.capacity);
        for (uint32_t i = 0; i < old.capacity; ++i) {
            const uint32_t kept = arena_[old.offset + i];
            if (kept != 0) arena_[slotOf(table, kept)] = kept;
        }
    }
    uint32_t& slot = arena_[slotOf(table, neighbour)];
    if (slot == 0) {
        slot = neighbour;
        ++table.count;
    }
}

void AdjacencyPairs::markListed(uint32_t node) { tableOf(node).listed = true; }

void AdjacencyPairs::clear() {
    tables_.release();
    arena_.release();
}

}  // namespace wdn::engine
