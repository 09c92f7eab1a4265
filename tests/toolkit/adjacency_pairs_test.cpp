// The factorisation's pair set and the mapped pages it lives in: the same answers as a plain
// set through every growth, and every page given back to the system when it is cleared.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "toolkit/adjacency_pairs.h"
#include "toolkit/mapped_array.h"

namespace wdn::engine {
namespace {

// Whether any page of [address, address + bytes) is still mapped in the process.
bool anyPageMapped(const void* address, size_t bytes) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident(1);
    for (size_t offset = 0; offset < bytes; offset += page) {
        auto* at = const_cast<char*>(static_cast<const char*>(address) + offset);
        if (mincore(at, page, resident.data()) == 0 || errno != ENOMEM) return true;
    }
    return false;
}

uint32_t patternAt(size_t i) { return static_cast<uint32_t>(i * 2654435761u) | 1; }

TEST(MappedArray, GrowsKeepingItsElementsWithTheNewOnesZeroAndReleasesEveryPage) {
    MappedArray<uint32_t> array;
    // Steps that stay inside a page, cross one, and jump far past the mapped size.
    const size_t steps[] = {1, 3, 1000, 1025, 5000, 300000, 300001, 4000000};
    size_t filled = 0;
    for (size_t count : steps) {
        array.growTo(count);
        ASSERT_EQ(array.size(), count);
        for (size_t i = 0; i < filled; ++i) ASSERT_EQ(array[i], patternAt(i)) << "element " << i;
        for (size_t i = filled; i < count; ++i) ASSERT_EQ(array[i], 0u) << "element " << i;
        for (size_t i = filled; i < count; ++i) array[i] = patternAt(i);
        filled = count;
    }
    array.growTo(10);  // never shrinks
    EXPECT_EQ(array.size(), filled);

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

// Pairs as the factorisation adds them: both ways, node numbers from 1, some nodes with
// hundreds of neighbours (their tables grow several times) and many with a few.
std::vector<std::pair<uint32_t, uint32_t>> randomPairs(uint32_t nodes, size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<uint32_t> any(1, nodes);
    std::uniform_int_distribution<uint32_t> hub(1, 8);
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (size_t i = 0; i < count; ++i) pairs.emplace_back(i % 3 == 0 ? hub(random) : any(random), any(random));
    return pairs;
}

TEST(AdjacencyPairs, AnswersAsASetThroughEveryGrowthAndAgainAfterItIsCleared) {
    struct Case {
        uint32_t nodes;
        size_t pairs;
    };
    const Case cases[] = {{2, 10}, {50, 2000}, {5000, 60000}, {200000, 300000}};
    AdjacencyPairs set;  // one set through all cases: each starts on a cleared one
    uint32_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nodes << " nodes, " << c.pairs << " pairs");
        std::set<std::pair<uint32_t, uint32_t>> expected;
        for (auto [node, other] : randomPairs(c.nodes, c.pairs, seed++)) {
            ASSERT_EQ(set.contains(node, other), expected.count({node, other}) > 0) << node << ", " << other;
            set.insert(node, other);
            set.insert(other, node);
            expected.insert({node, other});
            expected.insert({other, node});
        }
        // Every question about the hubs and the first nodes, the absent pairs included.
        const uint32_t asked = std::min<uint32_t>(c.nodes + 1, 300);
        for (uint32_t node = 1; node <= asked; ++node) {
            for (uint32_t other = 1; other <= asked; ++other) {
                ASSERT_EQ(set.contains(node, other), expected.count({node, other}) > 0) << node << ", " << other;
            }
        }
        EXPECT_FALSE(set.listed(c.nodes));
        set.markListed(c.nodes);
        EXPECT_TRUE(set.listed(c.nodes));
        set.clear();
        EXPECT_FALSE(set.listed(c.nodes));
        for (const auto& [node, other] : expected) ASSERT_FALSE(set.contains(node, other)) << node << ", " << other;
    }
}

}  // namespace
}  // namespace wdn::engine
