#pragma once

#include <cstddef>
#include <cstdint>

#include "toolkit/mapped_array.h"

namespace wdn::engine {

// For each node, a row of node numbers (its neighbours, in no particular order) in one arena,
// in pages of their own given back to the system when cleared (MappedArray): on a looped
// network of a million links the rows reach tens of megabytes, needed for one factorisation
// only. A row exists from start() on; a full row moves to the arena's end with twice the
// room, the old slots left unused, which at most doubles the arena. start and append throw
// std::bad_alloc when the system has no more memory.
class NeighbourRows {
public:
    bool started(uint32_t node) const { return node < rows_.size() && rows_[node].capacity != 0; }
    // An empty row for node.
    void start(uint32_t node);
    void append(uint32_t node, uint32_t neighbour) {
        Row& row = rows_[node];
        if (row.size == row.capacity) grow(row);
        arena_[row.offset + row.size++] = neighbour;
    }

    // The row of a started node, to read and to cut back with setSize.
    uint32_t* row(uint32_t node) { return &arena_[rows_[node].offset]; }
    uint32_t size(uint32_t node) const { return rows_[node].size; }
    void setSize(uint32_t node, uint32_t size) { rows_[node].size = size; }

    // Forgets every row and gives the memory back to the system.
    void clear();

private:
    struct Row {
        size_t offset = 0;
        uint32_t size = 0;
        uint32_t capacity = 0;  // 0: not started
    };

    void grow(Row& row);

    MappedArray<Row> rows_;
    MappedArray<uint32_t> arena_;
};

// One bit per node number, growing on demand.
class NodeBits {
public:
    // The bit in words[0, count) (from words() and wordCount()), for a loop that keeps them.
    static bool test(const uint64_t* words, size_t count, uint32_t node) {
        return node / 64 < count && (words[node / 64] >> (node % 64) & 1) != 0;
    }
    bool test(uint32_t node) const { return test(words_.data(), words_.size(), node); }
    const uint64_t* words() const { return words_.data(); }
    size_t wordCount() const { return words_.size(); }
    void set(uint32_t node) {
        words_.growTo(node / 64 + size_t{1});
        words_[node / 64] |= uint64_t{1} << (node % 64);
    }
    // Only for a node whose bit was set.
    void reset(uint32_t node) { words_[node / 64] &= ~(uint64_t{1} << (node % 64)); }
    void clear() { words_.release(); }

private:
    MappedArray<uint64_t> words_;
};

}  // namespace wdn::engine
