#pragma once

#include <cstddef>
#include <cstdint>

#include "toolkit/mapped_array.h"

namespace wdn::engine {

// The (node, neighbour) pairs of the engine's adjacency lists during its symbolic
// factorisation, so that "is j on i's list" is answered in constant time. The factorisation
// asks about one node's list many times in a row, so every node has its own small
// open-addressing table (linear probing) in one arena: those questions stay in cache. Node
// numbers are positive, so 0 marks a free slot. Both tables are in pages of their own, given
// back to the system when the set is cleared (MappedArray): on a looped network of a million
// links they reach a hundred megabytes, needed for one factorisation only. insert and
// markListed throw std::bad_alloc when the system has no more memory.
class AdjacencyPairs {
public:
    bool contains(uint32_t node, uint32_t neighbour) const;
    void insert(uint32_t node, uint32_t neighbour);

    // Whether the pairs of `node`'s list are all in the set.
    bool listed(uint32_t node) const { return node < tables_.size() && tables_[node].listed; }
    void markListed(uint32_t node);

    // Forgets everything and gives the memory back to the system.
    void clear();

private:
    struct Table {
        size_t offset = 0;
        uint32_t capacity = 0;  // a power of two, or 0
        uint32_t count = 0;
        bool listed = false;
    };

    Table& tableOf(uint32_t node);
    size_t slotOf(const Table& table, uint32_t neighbour) const;

    MappedArray<Table> tables_;
    MappedArray<uint32_t> arena_;
};

}  // namespace wdn::engine
