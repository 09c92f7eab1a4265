#pragma once

#include <cstdint>
#include <new>

#include "toolkit/mapped_array.h"
#include "toolkit/neighbour_rows.h"

namespace wdn::engine {

// EPANET's symbolic factorisation (smatrix.c: factorize with growlist, newlink, linked and
// addlink), run natively on the engine's own adjacency lists in guest memory. The lists
// are built exactly as the engine builds them: the same entries in the same order, made by
// the same allocations in the same order, the same coefficient count, the same degree
// array left behind.
//
// The engine's pass, for each junction knode in elimination order: for every entry inode
// of knode's list that is active (node > 0, degree > 0) it lowers inode's degree, and for
// every later entry jnode that is active asks whether inode's list holds jnode; if not, it
// counts a coefficient, puts jnode at the head of inode's list and inode at the head of
// jnode's (with that coefficient as the link), and raises both degrees. Then knode's
// degree becomes 0. Two facts make the native form the same pass:
// - knode's list is the same list all through its turn: entries are only put at heads,
//   and the walk follows the next pointers of entries that never change. So the entries
//   are read once, into `candidates`.
// - A degree only rises for a node that has just been seen active, and only falls for
//   one seen active. So an entry that is not active when knode's turn begins is never
//   active during it, and `candidates` keeps only those that are; their degrees are still
//   read and written in the guest's array at the moment the engine does.
// - A degree that is not positive at the end of a node's turn stays so for good (it only
//   rises for a node seen active), and every question is about an active jnode. So the
//   question whether inode's list holds jnode is answered from a host copy of the list that
//   keeps only the nodes that may still be active (`rows`), read in from the guest's list
//   when first needed: for inode, one pass over its row marks which of the later candidates
//   are on it, instead of a walk of the guest's list for each (quadratic, and a cache miss
//   at every step). The adds of inode's turn only put later candidates on inode's list, each
//   once, so the marks stay right through it. A candidate found twice on knode's list would
//   break that; then, and when the host has no memory for the rows, the pass goes on as the
//   engine's own code does.
//
// Guest is the engine's memory: load(address) and store(address, value) of 32-bit words at
// 64-bit addresses (trapping out of range, as the engine's own accesses do; an address is
// 32-bit arithmetic where the engine's is, and a field's offset is added in 64 bits, as the
// translation adds it), and allocate(bytes), the
// engine's own malloc (0 when its heap is exhausted). A trap leaves by longjmp: nothing here
// has a destructor, all state lives in the scratch.

// Where the engine's pass keeps its data, as the translation hands it over: the junction
// count, the guest addresses of Order (1-based), of the degree array (from calloc, 1-based)
// and of Adjlist (1-based heads), and the address of the project's coefficient count.
struct FactorisationFrame {
    uint32_t junctions = 0;
    uint32_t order = 0;
    uint32_t degree = 0;
    uint32_t adjlist = 0;
    uint64_t coefficient_count = 0;
};

struct FactorisationScratch {
    MappedArray<uint32_t> candidates;  // the active entries of knode's list, in list order
    MappedArray<uint32_t> position;    // by node: its place in candidates, while `chosen`
    MappedArray<uint32_t> seen;        // by place: the scan that found it on the row
    uint32_t scan = 0;
    NodeBits chosen;  // the nodes in candidates
    NodeBits dead;    // nodes whose degree is not positive for good
    NeighbourRows rows;
    // The host could not have more memory for the scratch, or a list held a node twice: the
    // rest of the pass walks the engine's lists as the engine does.
    bool walk = false;

    void clear() {
        candidates.release();
        position.release();
        seen.release();
        scan = 0;
        chosen.clear();
        dead.clear();
        rows.clear();
        walk = false;
    }
};

namespace factorisation_detail {

// An adjacency entry is {int node; int link; struct Sadjlist* next;}: 12 bytes.
constexpr uint32_t entry_bytes = 12;

template <typename Guest>
bool listHolds(Guest& guest, uint32_t head, uint32_t node) {
    for (uint32_t entry = head; entry != 0; entry = guest.load(uint64_t{entry} + 8)) {
        if (guest.load(entry) == node) return true;
    }
    return false;
}

inline bool active(int32_t node_or_degree) { return node_or_degree > 0; }

// addlink(node, other, count): a new entry at the head of node's list.
template <typename Guest>
bool addLink(Guest& guest, const FactorisationFrame& frame, uint32_t node, uint32_t other, uint32_t count) {
    const uint32_t entry = guest.allocate(entry_bytes);
    if (entry == 0) return false;
    const uint32_t head_at = frame.adjlist + (node << 2);
    guest.store(entry, other);
    guest.store(uint64_t{entry} + 4, count);
    guest.store(uint64_t{entry} + 8, guest.load(head_at));
    guest.store(head_at, entry);
    return true;
}

// newlink's body for a pair found unlinked: false when the engine's heap is exhausted.
template <typename Guest>
bool addPair(Guest& guest, const FactorisationFrame& frame, uint32_t& count, uint32_t inode, uint32_t jnode) {
    ++count;
    guest.store(frame.coefficient_count, count);
    if (!addLink(guest, frame, inode, jnode, count) || !addLink(guest, frame, jnode, inode, count)) return false;
    const uint32_t inode_degree = frame.degree + (inode << 2);
    const uint32_t jnode_degree = frame.degree + (jnode << 2);
    guest.store(inode_degree, guest.load(inode_degree) + 1);
    guest.store(jnode_degree, guest.load(jnode_degree) + 1);
    return true;
}

template <typename Guest>
bool isActive(Guest& guest, const FactorisationFrame& frame, uint32_t node) {
    return active(static_cast<int32_t>(node)) &&
           active(static_cast<int32_t>(guest.load(frame.degree + (node << 2))));
}

template <typename Guest>
uint32_t head(Guest& guest, const FactorisationFrame& frame, uint32_t node) {
    return guest.load(frame.adjlist + (node << 2));
}

// Without memory for the rows, or with a list that holds a node twice: what the rest of the
// pass walks instead (the candidates of the turn under way stay).
inline void walkFromNow(FactorisationScratch& scratch) {
    scratch.position.release();
    scratch.seen.release();
    scratch.chosen.clear();
    scratch.dead.clear();
    scratch.rows.clear();
    scratch.walk = true;
}

// growlist(knode) in the engine's own form, over the guest's list.
template <typename Guest>
bool growWalking(Guest& guest, const FactorisationFrame& frame, uint32_t& count, uint32_t knode) {
    for (uint32_t alink = head(guest, frame, knode); alink != 0; alink = guest.load(uint64_t{alink} + 8)) {
        const uint32_t inode = guest.load(alink);
        if (!isActive(guest, frame, inode)) continue;
        const uint32_t inode_degree = frame.degree + (inode << 2);
        guest.store(inode_degree, guest.load(inode_degree) - 1);
        for (uint32_t blink = guest.load(uint64_t{alink} + 8); blink != 0; blink = guest.load(uint64_t{blink} + 8)) {
            const uint32_t jnode = guest.load(blink);
            if (!isActive(guest, frame, jnode) || listHolds(guest, head(guest, frame, inode), jnode)) continue;
            if (!addPair(guest, frame, count, inode, jnode)) return false;
        }
    }
    return true;
}

// Marks with this scan every candidate on inode's row (read in from its list the first
// time), dropping the dead nodes from the row.
template <typename Guest>
void scanRow(Guest& guest, const FactorisationFrame& frame, FactorisationScratch& scratch, uint32_t inode) {
    NeighbourRows& rows = scratch.rows;
    if (!rows.started(inode)) {
        rows.start(inode);
        for (uint32_t entry = head(guest, frame, inode); entry != 0; entry = guest.load(uint64_t{entry} + 8)) {
            const uint32_t node = guest.load(entry);
            if (isActive(guest, frame, node)) rows.append(inode, node);
        }
    }
    if (++scratch.scan == 0) {
        for (size_t i = 0; i < scratch.seen.size(); ++i) scratch.seen[i] = 0;
        scratch.scan = 1;
    }
    // The loop's data in locals: its stores could otherwise alias them.
    uint32_t* const row = rows.row(inode);
    uint32_t size = rows.size(inode);
    const uint64_t* const dead = scratch.dead.words();
    const size_t dead_words = scratch.dead.wordCount();
    const uint64_t* const chosen = scratch.chosen.words();
    const size_t chosen_words = scratch.chosen.wordCount();
    const uint32_t* const position = scratch.position.data();
    uint32_t* const seen = &scratch.seen[0];
    const uint32_t scan = scratch.scan;
    for (uint32_t i = 0; i < size;) {
        const uint32_t node = row[i];
        if (NodeBits::test(dead, dead_words, node)) {
            row[i] = row[--size];
            continue;
        }
        if (NodeBits::test(chosen, chosen_words, node)) seen[position[node]] = scan;
        ++i;
    }
    rows.setSize(inode, size);
}

// Puts the turn's candidates in `chosen` with their places: false if a node comes twice.
inline bool choose(FactorisationScratch& scratch, uint32_t candidates) {
    scratch.seen.growTo(candidates);
    for (uint32_t c = 0; c < candidates; ++c) {
        const uint32_t node = scratch.candidates[c];
        if (scratch.chosen.test(node)) return false;
        scratch.chosen.set(node);
        scratch.position.growTo(node + size_t{1});
        scratch.position[node] = c;
    }
    return true;
}

// growlist(knode) over the entries of knode's list active at the start of its turn, which
// are in `chosen`.
template <typename Guest>
bool growFromCandidates(Guest& guest, const FactorisationFrame& frame, FactorisationScratch& scratch,
                        uint32_t& count, uint32_t candidates) {
    const MappedArray<uint32_t>& nodes = scratch.candidates;
    for (uint32_t a = 0; a < candidates; ++a) {
        const uint32_t inode = nodes[a];
        const uint32_t inode_degree = frame.degree + (inode << 2);
        const uint32_t degree = guest.load(inode_degree);
        if (!active(static_cast<int32_t>(degree))) continue;
        guest.store(inode_degree, degree - 1);
        if (a + 1 == candidates) continue;
        if (!scratch.walk) {
            try {
                scanRow(guest, frame, scratch, inode);
            } catch (const std::bad_alloc&) {
                walkFromNow(scratch);
            }
        }
        for (uint32_t b = a + 1; b < candidates; ++b) {
            const uint32_t jnode = nodes[b];
            if (!active(static_cast<int32_t>(guest.load(frame.degree + (jnode << 2))))) continue;
            const bool linked = scratch.walk ? listHolds(guest, head(guest, frame, inode), jnode)
                                             : scratch.seen[b] == scratch.scan;
            if (linked) continue;
            if (!addPair(guest, frame, count, inode, jnode)) return false;
            if (scratch.walk) continue;
            try {
                scratch.rows.append(inode, jnode);
                if (scratch.rows.started(jnode)) scratch.rows.append(jnode, inode);
            } catch (const std::bad_alloc&) {
                walkFromNow(scratch);
            }
        }
    }
    return true;
}

// The turn's end: the candidates leave `chosen`, and those whose degree is no longer
// positive join knode in `dead`, to be dropped from the rows they are on. (A node left out
// of `dead` only costs a row's scan the look at it: the rows never hold a node that is not
// on the list.)
template <typename Guest>
void endTurn(Guest& guest, const FactorisationFrame& frame, FactorisationScratch& scratch, uint32_t knode,
             uint32_t candidates) {
    for (uint32_t c = 0; c < candidates; ++c) {
        const uint32_t node = scratch.candidates[c];
        scratch.chosen.reset(node);
        if (!isActive(guest, frame, node)) scratch.dead.set(node);
    }
    scratch.dead.set(knode);
}

}  // namespace factorisation_detail

// The pass over all junctions, the coefficient count going on from `count`: false when the
// engine's heap is exhausted (the engine's error 101), with the lists and the count as the
// engine leaves them then.
template <typename Guest>
bool factorize(Guest& guest, const FactorisationFrame& frame, FactorisationScratch& scratch, uint32_t& count) {
    using namespace factorisation_detail;
    for (uint32_t k = 1; k <= frame.junctions; ++k) {
        const uint32_t knode = guest.load(frame.order + (k << 2));
        uint32_t candidates = 0;
        if (!scratch.walk) {
            try {
                for (uint32_t entry = head(guest, frame, knode); entry != 0; entry = guest.load(uint64_t{entry} + 8)) {
                    const uint32_t node = guest.load(entry);
                    if (!isActive(guest, frame, node)) continue;
                    if (candidates == scratch.candidates.size()) scratch.candidates.growTo(2 * size_t{candidates} + 64);
                    scratch.candidates[candidates++] = node;
                }
                // With fewer than two candidates the turn asks nothing: on a branched network
                // most turns, which then need none of the marks.
                if (candidates > 1 && !choose(scratch, candidates)) walkFromNow(scratch);
            } catch (const std::bad_alloc&) {
                walkFromNow(scratch);
            }
        }
        if (scratch.walk) {
            if (!growWalking(guest, frame, count, knode)) return false;
        } else {
            if (!growFromCandidates(guest, frame, scratch, count, candidates)) return false;
            if (!scratch.walk && candidates > 1) {
                try {
                    endTurn(guest, frame, scratch, knode, candidates);
                } catch (const std::bad_alloc&) {
                    walkFromNow(scratch);
                }
            }
        }
        guest.store(frame.degree + (knode << 2), 0);
    }
    return true;
}

}  // namespace wdn::engine
