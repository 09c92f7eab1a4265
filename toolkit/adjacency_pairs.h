#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wdn::engine {

// The (node, neighbour) pairs of the engine's adjacency lists during its symbolic
// factorisation, so that "is j on i's list" is answered in constant time. Open addressing
// with linear probing; node numbers are positive, so the all-zero key marks a free slot.
class AdjacencyPairs {
public:
    bool contains(uint32_t node, uint32_t neighbour) const;
    void insert(uint32_t node, uint32_t neighbour);

    // Whether the pairs of `node`'s list are all in the set.
    bool listed(uint32_t node) const { return node < listed_.size() && listed_[node]; }
    void markListed(uint32_t node);

    // Forgets everything and frees the memory.
    void clear();

private:
    size_t slotOf(uint64_t key) const;

    std::vector<uint64_t> slots_;
    size_t count_ = 0;
    std::vector<bool> listed_;
};

}  // namespace wdn::engine
