// The unbalance factor of the hMETIS codes on graphs where it decides the cut: grids of
// unequal sizes joined by single light links, so that the cheapest cuts are as unbalanced
// as the bound lets them be. Recursive bisection applies its bound to every bisection
// (four zones of grids of 36, 24, 24 and 16 vertices need 60/40 at both levels, 1.44 times
// the average zone weight at the end); k-way applies it to the final zones.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "tests/partition/partition_checks.h"

namespace wdn {
namespace {

using testing::buildGraph;
using testing::cliqueChain;
using testing::gridChain;
using testing::parametersFor;
using testing::runPartition;

struct BoundCase {
    std::vector<std::array<int32_t, 2>> grids;
    int32_t algorithm;
    float asymmetry;
    bool grids_are_zones;  // the bound lets every grid form a zone of its own
};

TEST(UnbalanceFactor, DecidesWhetherTheGridsMayFormTheZones) {
    const std::vector<std::array<int32_t, 2>> two{{7, 10}, {5, 6}};                  // 70 and 30 vertices
    const std::vector<std::array<int32_t, 2>> four{{6, 6}, {4, 6}, {4, 6}, {4, 4}};  // 36, 24, 24, 16
    const BoundCase cases[] = {
        // (50 + 20)% of one bisection takes the grid of 70; 15% allows 65 (+1 vertex).
        {two, 3, 20.0f, true},
        {two, 3, 15.0f, false},
        // 60/40 at two levels: 10% a bisection suffices, 9% does not (1.18^2 * 25 = 34.8).
        {four, 3, 10.0f, true},
        {four, 3, 9.0f, false},
        // k-way: 1.4 times the average takes the grid of 70, 1.3 does not.
        {two, 4, 40.0f, true},
        {two, 4, 30.0f, false},
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE("algorithm " + std::to_string(c.algorithm) + ", asymmetry " + std::to_string(c.asymmetry) + ", " +
                     std::to_string(c.grids.size()) + " grids");
        const testing::LinkList list = gridChain(c.grids);
        const RunParameters parameters = parametersFor(c.algorithm, static_cast<int32_t>(c.grids.size()), c.asymmetry);
        const testing::PartitionRun run = runPartition(parameters, buildGraph(list));
        testing::expectValidPartition(list, parameters, run);
        const int64_t bridges = static_cast<int64_t>(c.grids.size()) - 1;
        if (c.grids_are_zones) {
            EXPECT_EQ(testing::recomputedEdgeCut(list, run.zones), bridges) << "the cut between the grids";
        } else {
            EXPECT_GT(testing::recomputedEdgeCut(list, run.zones), bridges) << "a grid had to be cut";
        }
    }
}

// A heavy vertex that no balanced split can take: the bound then holds up to that vertex's
// weight, and every other vertex is spread so that no zone exceeds it more.
TEST(UnbalanceFactor, HoldsUpToTheHeaviestVertex) {
    testing::LinkList star = testing::unitVertices(41);
    for (int32_t leaf = 1; leaf <= 40; ++leaf) star.link(0, leaf, leaf);
    star.vertex_weights[0] = 50;
    for (int32_t algorithm : {3, 4}) {
        for (int32_t nparts : {2, 3, 5, 8, 16}) {
            for (float asymmetry : {5.0f, 20.0f}) {
                const RunParameters parameters = parametersFor(algorithm, nparts, asymmetry);
                testing::expectValidPartition(star, parameters, runPartition(parameters, buildGraph(star)));
            }
        }
    }
}

// A factor far beyond any need lets one zone hold everything; METIS's own limits must not
// overflow on it.
TEST(UnbalanceFactor, HugeKwayFactorIsHarmless) {
    const testing::LinkList list = cliqueChain({30, 20, 10});
    for (float asymmetry : {1000.0f, 2e9f}) {
        const RunParameters parameters = parametersFor(4, 3, asymmetry);
        testing::expectValidPartition(list, parameters, runPartition(parameters, buildGraph(list)));
    }
}

}  // namespace
}  // namespace wdn
