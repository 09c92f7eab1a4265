#include "toolkit/adjacency_pairs.h"

namespace wdn::engine {
namespace {

uint64_t keyOf(uint32_t node, uint32_t neighbour) { return (uint64_t{node} << 32) | neighbour; }

}  // namespace

size_t AdjacencyPairs::slotOf(uint64_t key) const {
    // splitmix64's finaliser: every bit of both node numbers reaches the slot's bits, so
    // the grid-like numbering of neighbours does not cluster.
    uint64_t mixed = key;
    mixed = (mixed ^ (mixed >> 30)) * 0xbf58476d1ce4e5b9u;
    mixed = (mixed ^ (mixed >> 27)) * 0x94d049bb133111ebu;
    mixed ^= mixed >> 31;
    const size_t mask = slots_.size() - 1;
    size_t slot = static_cast<size_t>(mixed) & mask;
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
