// The symbolic factorisation's native pass against EPANET's own form of it on small graphs
// (the same guest bytes, coefficient count and outcome), its rows and node bits against plain
// sets, and the mapped pages they live in.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <numeric>
#include <set>
#include <utility>
#include <vector>

#include "toolkit/mapped_array.h"
#include "toolkit/neighbour_rows.h"
#include "toolkit/symbolic_factorisation.h"

namespace wdn::engine {
namespace {

// Whether any page of [address, address + bytes) is still mapped in the process.
bool anyPageMapped(const void* address, size_t bytes) {
    // mincore wants a page-aligned start and, given a longer range, fails as soon as one page in
    // it is unmapped. Asking for one page at a time is what tells a range partly released from one
    // wholly released.
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident(1);
    for (size_t offset = 0; offset < bytes; offset += page) {
        auto* at = const_cast<char*>(static_cast<const char*>(address) + offset);
        // Only the outcome of the call counts; the residency byte it fills is ignored. ENOMEM is
        // the answer for an unmapped page, so any other error is taken as still mapped and cannot
        // pass for a release.
        if (mincore(at, page, resident.data()) == 0 || errno != ENOMEM) return true;
    }
    return false;
}

// The low bit is forced on so that no written element can be mistaken for a fresh zero one:
// element 0 would otherwise be 0 and is 1 here.
uint32_t patternAt(size_t i) { return static_cast<uint32_t>(i * 2654435761u) | 1; }

TEST(MappedArray, GrowsKeepingItsElementsWithTheNewOnesZeroAndReleasesEveryPage) {
    MappedArray<uint32_t> array;
    // Steps that stay inside a page, cross one, and jump far past the mapped size.
    const size_t steps[] = {1, 3, 1000, 1025, 5000, 300000, 300001, 4000000};
    size_t filled = 0;
    for (size_t count : steps) {
        array.growTo(count);
        ASSERT_EQ(array.size(), count);
        // The old elements are checked before the new ones are written, so a growth that moves the
        // array and loses part of it shows up at the step that did it.
        for (size_t i = 0; i < filled; ++i) ASSERT_EQ(array[i], patternAt(i)) << "element " << i;
        for (size_t i = filled; i < count; ++i) ASSERT_EQ(array[i], 0u) << "element " << i;
        for (size_t i = filled; i < count; ++i) array[i] = patternAt(i);
        filled = count;
    }
    array.growTo(10);  // never shrinks
    EXPECT_EQ(array.size(), filled);

    // The address is kept from before the release and is only probed afterwards, not read through.
    // The probe has to come before the next growTo, which may map the same addresses again.
    const uint32_t* pages = array.data();
    array.release();
    EXPECT_TRUE(array.empty());
    EXPECT_FALSE(anyPageMapped(pages, filled * sizeof(uint32_t)));

    // Used again after its release: fresh zero elements.
    array.growTo(70000);
    for (size_t i = 0; i < array.size(); ++i) ASSERT_EQ(array[i], 0u) << "element " << i;
    array[69999] = 7;
    EXPECT_EQ(array[69999], 7u);
}


// Random steps are applied both to the rows and bits and to standard containers, which are then
// compared. The same two objects serve all three node counts, so the later rounds also test what
// clear() leaves behind.
TEST(NeighbourRows, KeepWhatIsAppendedAndCutThroughEveryGrowthLikePlainSets) {
    NeighbourRows rows;
    NodeBits bits;
    std::mt19937 random(5);
    for (uint32_t nodes : {3u, 200u, 70000u}) {
        SCOPED_TRACE(testing::Message() << nodes << " nodes");
        std::uniform_int_distribution<uint32_t> any(1, nodes);
        std::vector<std::multiset<uint32_t>> expected(nodes + 1);
        std::set<uint32_t> expected_bits;
        // Every third step goes to one of at most five hubs. With 200 nodes step 9 gives 1 + 9 % 5
        // = 5, and about 13,000 steps fall on each hub; with 3 nodes these steps all go to node 1.
        for (int step = 0; step < 200000; ++step) {
            // Hubs get long rows that move several times; some rows are cut back.
            const uint32_t node = step % 3 == 0 ? 1 + static_cast<uint32_t>(step) % std::min(5u, nodes) : any(random);
            const uint32_t other = any(random);
            if (!rows.started(node)) {
                rows.start(node);
                expected[node].clear();
            }
            // The cut moves the last element over the first and shortens the row by one, which
            // also works for a row of one element. It changes the order within the row, so the
            // final comparison is between multisets. An empty row gets an append instead.
            if (step % 97 == 0 && rows.size(node) > 0) {
                const uint32_t dropped = rows.row(node)[0];
                rows.row(node)[0] = rows.row(node)[rows.size(node) - 1];
                rows.setSize(node, rows.size(node) - 1);
                // Erasing through find removes a single copy. Erasing by value would remove every
                // duplicate of the neighbour, while the row lost only one.
                expected[node].erase(expected[node].find(dropped));
            } else {
                rows.append(node, other);
                expected[node].insert(other);
            }
            // A step divisible by both 7 and 11, such as 77, sets the bit. A reset is made only
            // for a bit the model holds as set.
            if (step % 7 == 0) {
                bits.set(other);
                expected_bits.insert(other);
            } else if (step % 11 == 0 && expected_bits.count(other) > 0) {
                bits.reset(other);
                expected_bits.erase(other);
            }
        }
        // Nodes 0 and nodes + 1 lie just outside the drawn range, so their bits must read as
        // clear.
        for (uint32_t node = 0; node <= nodes + 1; ++node) {
            ASSERT_EQ(bits.test(node), expected_bits.count(node) > 0) << node;
            // The range test comes first because expected has no element for nodes + 1. Nodes
            // without neighbours are passed over since their rows may not have been started.
            if (node > nodes || expected[node].empty()) continue;
            ASSERT_TRUE(rows.started(node));
            std::multiset<uint32_t> held(rows.row(node), rows.row(node) + rows.size(node));
            ASSERT_EQ(held, expected[node]) << "node " << node;
        }
        rows.clear();
        bits.clear();
        for (uint32_t node = 0; node <= nodes; ++node) ASSERT_FALSE(rows.started(node) || bits.test(node)) << node;
    }
}

// Guest memory for the pass: 32-bit words in a byte array, EPANET's malloc a bump allocator
// that can be made to fail after a number of allocations.
struct TestGuest {
    std::vector<uint8_t> bytes;
    uint32_t next = 0;
    int allocations_left = -1;  // no limit

    uint32_t load(uint64_t address) const {
        uint32_t value;
        // The bounds check is made on the word's last byte, so a word that runs over the end
        // throws instead of being read in part. memcpy makes the access valid at any alignment.
        std::memcpy(&value, &bytes.at(address + 3) - 3, sizeof value);
        return value;
    }
    void store(uint64_t address, uint32_t value) { std::memcpy(&bytes.at(address + 3) - 3, &value, sizeof value); }
    uint32_t allocate(uint32_t size) {
        // Only a budget of exactly 0 fails, and it leaves next unmoved; the negative default is
        // not counted down and so stays unlimited.
        if (allocations_left == 0) return 0;
        if (allocations_left > 0) --allocations_left;
        // Resizing may move the bytes, so guest addresses are offsets and no host pointer may be
        // kept across an allocation. The added bytes are zero, which makes new list heads empty
        // and new degrees 0.
        if (next + size > bytes.size()) bytes.resize(next + size + 4096);
        const uint32_t at = next;
        next += size;
        return at;
    }
};

// The engine's own pass, as smatrix.c writes it, on the same memory.
struct Reference {
    TestGuest& guest;
    const FactorisationFrame& frame;
    uint32_t count;

    uint32_t headAt(int node) const { return frame.adjlist + 4 * static_cast<uint32_t>(node); }
    int32_t degree(int node) const { return static_cast<int32_t>(guest.load(frame.degree + 4 * static_cast<uint32_t>(node))); }
    void setDegree(int node, int32_t value) { guest.store(frame.degree + 4 * static_cast<uint32_t>(node), static_cast<uint32_t>(value)); }

    // A list entry is three words: the neighbour's number, the coefficient's number at +4 and the
    // next entry's address at +8, with 0 ending the list.
    bool linked(int i, int j) const {
        for (uint32_t alink = guest.load(headAt(i)); alink != 0; alink = guest.load(alink + 8)) {
            if (static_cast<int32_t>(guest.load(alink)) == j) return true;
        }
        return false;
    }
    // The entry goes in front of the list, so a walk already under way on that list does not meet
    // it. When the allocation fails the list is left as it was.
    bool addlink(int i, int j, uint32_t n) {
        const uint32_t alink = guest.allocate(12);
        if (alink == 0) return false;
        guest.store(alink, static_cast<uint32_t>(j));
        guest.store(alink + 4, n);
        guest.store(alink + 8, guest.load(headAt(i)));
        guest.store(headAt(i), alink);
        return true;
    }
    bool newlink(uint32_t alink) {
        const int inode = static_cast<int32_t>(guest.load(alink));
        // Only the entries after alink are paired with it; pairs with earlier entries were dealt
        // with when those were the current one.
        for (uint32_t blink = guest.load(alink + 8); blink != 0; blink = guest.load(blink + 8)) {
            const int jnode = static_cast<int32_t>(guest.load(blink));
            // Links are entered both ways, so looking through one list is enough. A node listed
            // twice meets itself here: in the parallel graph, eliminating node 1 gives node 2 two
            // entries to itself as coefficient 7 and raises its degree by two.
            if (jnode > 0 && degree(jnode) > 0 && !linked(inode, jnode)) {
                ++count;
                // The count is stored before the entries are allocated, so after a failure it
                // includes the fill-in that was not completed. The pass under test has to leave
                // the same count.
                guest.store(frame.coefficient_count, count);
                if (!addlink(inode, jnode, count) || !addlink(jnode, inode, count)) return false;
                setDegree(inode, degree(inode) + 1);
                setDegree(jnode, degree(jnode) + 1);
            }
        }
        return true;
    }
    bool growlist(int knode) {
        for (uint32_t alink = guest.load(headAt(knode)); alink != 0; alink = guest.load(alink + 8)) {
            const int node = static_cast<int32_t>(guest.load(alink));
            if (node > 0 && degree(node) > 0) {
                // The neighbour loses its link to knode before newlink adds the fill-ins to its
                // degree.
                setDegree(node, degree(node) - 1);
                if (!newlink(alink)) return false;
            }
        }
        return true;
    }
    // Eliminating the centre of the six-node star joins its five neighbours in ten pairs, taking
    // the count from 5 to 15; the later nodes then find every pair linked.
    bool factorize() {
        for (uint32_t k = 1; k <= frame.junctions; ++k) {
            const int knode = static_cast<int32_t>(guest.load(frame.order + 4 * k));
            if (!growlist(knode)) return false;
            // Degree 0 marks the node as eliminated, so later steps skip it. It is set only after
            // growlist has succeeded, and a failed run leaves the node's degree as it stood.
            setDegree(knode, 0);
        }
        return true;
    }
};

struct Graph {
    const char* name;
    // Tanks are numbered straight after the junctions and do not appear in the elimination order.
    uint32_t junctions;
    uint32_t tanks;
    std::vector<std::pair<uint32_t, uint32_t>> links;  // listed both ways, in this order
    uint32_t order_seed;                               // 0: the identity order
};

std::vector<std::pair<uint32_t, uint32_t>> gridLinks(uint32_t side) {
    std::vector<std::pair<uint32_t, uint32_t>> links;
    for (uint32_t r = 0; r < side; ++r) {
        for (uint32_t c = 0; c < side; ++c) {
            const uint32_t node = 1 + r * side + c;
            if (c + 1 < side) links.emplace_back(node, node + 1);
            if (r + 1 < side) links.emplace_back(node, node + side);
        }
    }
    return links;
}

std::vector<std::pair<uint32_t, uint32_t>> randomLinks(uint32_t nodes, size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<uint32_t> any(1, nodes);
    std::set<std::pair<uint32_t, uint32_t>> links;
    // The set drops repeated pairs, so count must not exceed nodes * (nodes - 1) / 2 or the loop
    // would not end. Six nodes and 15 links reach that limit exactly, which gives the complete
    // graph.
    while (links.size() < count) {
        uint32_t i = any(random), j = any(random);
        if (i != j) links.insert({std::min(i, j), std::max(i, j)});
    }
    return {links.begin(), links.end()};
}

// The memory as createsparse leaves it for factorize: Adjlist built from the links, Order,
// degree[] counted over the junctions' lists, and a word for the coefficient count.
struct Prepared {
    TestGuest guest;
    FactorisationFrame frame;
    uint32_t count;
};

Prepared makeSetup(const Graph& graph) {
    Prepared setup;
    TestGuest& guest = setup.guest;
    const uint32_t nodes = graph.junctions + graph.tanks;
    guest.bytes.assign(16, 0);
    guest.next = 16;  // address 0 stays the null pointer
    FactorisationFrame& frame = setup.frame;
    frame.junctions = graph.junctions;
    // The order of these allocations fixes every guest address. Two setups of the same graph are
    // therefore identical byte for byte, which the final comparison depends on.
    frame.coefficient_count = guest.allocate(4);
    frame.adjlist = guest.allocate(4 * (nodes + 1));
    frame.order = guest.allocate(4 * (graph.junctions + 1));
    frame.degree = guest.allocate(4 * (nodes + 1));
    uint32_t link = 0;
    for (auto [i, j] : graph.links) {
        ++link;
        // Both entries of a link carry the same coefficient number. Each goes to the front of its
        // list, so a list runs from the latest link to the first.
        for (auto [from, to] : {std::pair{i, j}, std::pair{j, i}}) {
            const uint32_t entry = guest.allocate(12);
            guest.store(entry, to);
            guest.store(entry + 4, link);
            guest.store(entry + 8, guest.load(frame.adjlist + 4 * from));
            guest.store(frame.adjlist + 4 * from, entry);
        }
    }
    std::vector<uint32_t> order(graph.junctions);
    std::iota(order.begin(), order.end(), 1u);
    if (graph.order_seed != 0) std::shuffle(order.begin(), order.end(), std::mt19937(graph.order_seed));
    for (uint32_t k = 0; k < graph.junctions; ++k) guest.store(frame.order + 4 * (k + 1), order[k]);
    // Only junctions get a degree. A tank's stays 0, which the pass reads as already eliminated,
    // though a link to a tank still counts towards its junction's degree.
    for (uint32_t k = 1; k <= graph.junctions; ++k) {
        uint32_t degree = 0;
        for (uint32_t e = guest.load(frame.adjlist + 4 * k); e != 0; e = guest.load(e + 8)) degree += guest.load(e) > 0;
        guest.store(frame.degree + 4 * k, degree);
    }
    // Fill-ins are numbered on from the last link.
    setup.count = link;
    guest.store(frame.coefficient_count, link);
    return setup;
}

TEST(SymbolicFactorisation, BuildsTheSameListsCountAndMemoryAsTheEnginesOwnPass) {
    std::vector<std::pair<uint32_t, uint32_t>> parallel = {{1, 2}, {2, 3}, {1, 2}, {3, 4}, {4, 1}, {2, 4}};
    std::vector<std::pair<uint32_t, uint32_t>> with_tanks = randomLinks(40, 90, 3);
    with_tanks.emplace_back(5, 41);
    with_tanks.emplace_back(41, 17);
    with_tanks.emplace_back(9, 42);
    const Graph graphs[] = {
        {"no links", 3, 0, {}, 0},
        {"a path", 6, 0, {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}}, 0},
        {"a star eliminated from its centre", 6, 0, {{1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}}, 0},
        {"a cycle", 7, 0, {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 1}}, 0},
        {"a complete graph", 6, 0, randomLinks(6, 15, 1), 4},
        {"a street grid in number order", 64, 0, gridLinks(8), 0},
        {"a street grid in shuffled order", 144, 0, gridLinks(12), 9},
        {"a sparse random network", 300, 0, randomLinks(300, 450, 2), 5},
        {"a dense random network", 60, 0, randomLinks(60, 600, 6), 7},
        {"tanks beside the junctions (inactive throughout)", 40, 2, with_tanks, 8},
        {"a parallel entry (a node twice on a list)", 4, 0, parallel, 0},
    };
    for (const Graph& graph : graphs) {
        // On the first run the native form throughout; then walking from the start (the
        // form after a failed host allocation); then with the engine's heap running out
        // partway, in both forms.
        for (int allocations : {-1, 0, 5, 40}) {
            for (bool walk : {false, true}) {
                SCOPED_TRACE(testing::Message() << graph.name << ", allocations " << allocations
                                                << (walk ? ", walking" : ""));
                Prepared expected = makeSetup(graph);
                // The limit is set after the setup, so only the pass draws on it. Each fill-in
                // takes two allocations: with 5, the third fill-in is entered on one list and
                // fails on the other, and that half-made state must match as well.
                expected.guest.allocations_left = allocations;
                Reference reference{expected.guest, expected.frame, expected.count};
                const bool expected_done = reference.factorize();

                Prepared actual = makeSetup(graph);
                actual.guest.allocations_left = allocations;
                FactorisationScratch scratch;
                scratch.walk = walk;
                const bool done = factorize(actual.guest, actual.frame, scratch, actual.count);

                EXPECT_EQ(done, expected_done);
                EXPECT_EQ(actual.count, reference.count);
                // Equal allocation totals are required before the bytes are compared, since the
                // size of the memory follows from them.
                ASSERT_EQ(actual.guest.next, expected.guest.next);
                EXPECT_TRUE(actual.guest.bytes == expected.guest.bytes);
                if (allocations == -1) {
                    // Without this, two passes that both gave up early would agree and count as a
                    // success.
                    EXPECT_TRUE(done);
                }
            }
        }
    }
}

}  // namespace
}  // namespace wdn::engine
