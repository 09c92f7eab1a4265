#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace wdn {

// Positions of records by identifier, for tables of a million records. Open addressing
// over positions only: the keys are read from the records themselves through `id_of`, so
// the index costs 8 bytes a slot, holds no pointers and stays valid when its table is
// copied together with it.
class IdentifierIndex {
public:
    // Which of several records with one identifier a lookup finds.
    enum class Keep { first, last };

    // Indexes positions 0 to count - 1; `id_of(position)` gives a record's identifier. With
    // `found` given, found[position] is the position that a lookup of the record's identifier
    // returned just after its insertion (with Keep::first: the first record of the identifier).
    template <typename IdOf>
    void build(int32_t count, IdOf id_of, Keep keep, std::vector<int32_t>* found = nullptr) {
        reserve(static_cast<size_t>(count));
        if (found != nullptr) found->resize(static_cast<size_t>(count));
        for (int32_t position = 0; position < count; ++position) {
            const std::string_view id = id_of(position);
            const size_t hash = std::hash<std::string_view>{}(id);
            Slot& slot = slots_[probe(id, hash, id_of)];
            if (slot.position == empty_position || keep == Keep::last) slot = {position, tagOf(hash)};
            if (found != nullptr) (*found)[position] = slot.position;
        }
        count_ = count;
    }

    // An empty index with room for `most` positions, filled one at a time by insert.
    void reserve(size_t most) {
        size_t capacity = 16;
        while (capacity < 2 * most) capacity *= 2;
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
        count_ = 0;
    }

    // Indexes `position` under `id` unless the identifier is indexed already, and returns the
    // position indexed under it. `id_of` is read for the positions already indexed only, so
    // a record may be added at `position` after the call; at most the reserved number.
    template <typename IdOf>
    int32_t insert(std::string_view id, int32_t position, IdOf id_of) {
        const size_t hash = std::hash<std::string_view>{}(id);
        Slot& slot = slots_[probe(id, hash, id_of)];
        if (slot.position != empty_position) return slot.position;
        slot = {position, tagOf(hash)};
        ++count_;
        return position;
    }

    // The indexed position with this identifier, -1 when none; `id_of` as for build.
    template <typename IdOf>
    int32_t find(std::string_view id, IdOf id_of) const {
        if (slots_.empty()) return -1;
        return slots_[probe(id, std::hash<std::string_view>{}(id), id_of)].position;
    }

    // How many positions were indexed; -1 before the first build or reserve.
    int32_t count() const { return count_; }

private:
    static constexpr int32_t empty_position = -1;

    // High bits of the hash, compared before the identifiers so that a probe past other keys
    // rarely has to read their records.
    struct Slot {
        int32_t position = empty_position;
        uint32_t tag = 0;
    };
    static uint32_t tagOf(size_t hash) { return static_cast<uint32_t>(static_cast<uint64_t>(hash) >> 32); }

    // The slot that holds `id`, or the empty slot where it would go.
    template <typename IdOf>
    size_t probe(std::string_view id, size_t hash, IdOf id_of) const {
        const uint32_t tag = tagOf(hash);
        size_t slot = hash & mask_;
        while (slots_[slot].position != empty_position &&
               (slots_[slot].tag != tag || id_of(slots_[slot].position) != id)) {
            slot = (slot + 1) & mask_;
        }
        return slot;
    }

    std::vector<Slot> slots_;
    size_t mask_ = 0;
    int32_t count_ = -1;
};

}  // namespace wdn
