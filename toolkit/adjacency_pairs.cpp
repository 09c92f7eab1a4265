#include "toolkit/adjacency_pairs.h"

namespace wdn::engine {
namespace {

uint64_t keyOf(uint32_t node, uint32_t neighbour) { return (uint64_t{node} << 32) | neighbour; }

}  // namespace

size_t AdjacencyPairs::slotOf(uint64_t key) const {
    // Fibonacci hashing spreads the grid-like numbering of neighbours over the table.
    const size_t mask = slots_.size() - 1;
    size_t slot = static_cast<size_t>((key * 0x9e3779b97f4a7c15u) >> 20) & mask;
    while (slots_[slot] != 0 && slots_[slot] != key) slot = (slot + 1) & mask;
    return slot;
}

bool AdjacencyPairs::contains(uint32_t node, uint32_t neighbour) const {
    if (slots_.empty()) return false;
    const uint64_t key = keyOf(node, neighbour);
    return slots_[slotOf(key)] == key;
}

void AdjacencyPairs::insert(uint32_t node, uint32_t neighbour) {
    if (2 * (count_ + 1) > slots_.size()) {
        std::vector<uint64_t> old(slots_.empty() ? 1024 : 2 * slots_.size(), 0);
        old.swap(slots_);
        for (uint64_t key : old) {
            if (key != 0) slots_[slotOf(key)] = key;
        }
    }
    const uint64_t key = keyOf(node, neighbour);
    uint64_t& slot = slots_[slotOf(key)];
    if (slot == 0) {
        slot = key;
        ++count_;
    }
}

void AdjacencyPairs::markListed(uint32_t node) {
    if (node >= listed_.size()) listed_.resize(node + 1, false);
    listed_[node] = true;
}

void AdjacencyPairs::clear() {
    slots_ = {};
    listed_ = {};
    count_ = 0;
}

}  // namespace wdn::engine
