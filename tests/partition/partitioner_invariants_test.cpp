// The invariants of every partition over a table of graphs, algorithm codes (with the codes
// outside 0..4), zone counts and unbalance factors.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/partition/partition_checks.h"

namespace wdn {
namespace {

using testing::buildGraph;
using testing::cliqueChain;
using testing::grid;
using testing::LinkList;
using testing::parametersFor;
using testing::runPartition;
using testing::unitVertices;

LinkList star(int32_t leaves) {
    LinkList list = unitVertices(leaves + 1);
    for (int32_t leaf = 1; leaf <= leaves; ++leaf) list.link(0, leaf, leaf);
    list.vertex_weights[0] = 50;
    return list;
}

// A connected sparse graph: a random spanning tree and as many extra links again, with
// random weights.
LinkList randomSparse(int32_t count, unsigned seed) {
    std::mt19937 random(seed);
    LinkList list = unitVertices(count);
    for (int32_t v = 1; v < count; ++v) {
        list.link(std::uniform_int_distribution<int32_t>(0, v - 1)(random), v,
                  std::uniform_int_distribution<int64_t>(1, 400)(random));
    }
    for (int32_t extra = 0; extra < count; ++extra) {
        const int32_t a = std::uniform_int_distribution<int32_t>(0, count - 1)(random);
        const int32_t b = std::uniform_int_distribution<int32_t>(0, count - 1)(random);
        if (a != b) list.link(a, b, std::uniform_int_distribution<int64_t>(1, 400)(random));
    }
    for (int64_t& weight : list.vertex_weights) weight = std::uniform_int_distribution<int64_t>(0, 120)(random);
    return list;
}

// Parallel links between the same two vertices, as parallel pipes give.
LinkList withParallelLinks() {
    LinkList list = grid(6, 6, true);
    for (int32_t v = 0; v + 1 < 36; v += 5) list.link(v, v + 1, 7).link(v + 1, v, 3);
    return list;
}

// Two separate grids and a few vertices without links.
LinkList disconnected() {
    LinkList list = grid(5, 5, false);
    const int32_t offset = list.vertex_count;
    LinkList second = grid(4, 6, true);
    list.vertex_count += second.vertex_count + 3;
    for (size_t e = 0; e < second.links.size(); ++e) {
        list.link(second.links[e][0] + offset, second.links[e][1] + offset, second.link_weights[e]);
    }
    list.vertex_weights.insert(list.vertex_weights.end(), second.vertex_weights.begin(), second.vertex_weights.end());
    list.vertex_weights.insert(list.vertex_weights.end(), {4, 0, 9});
    return list;
}

struct NamedGraph {
    std::string name;
    LinkList list;
};

std::vector<NamedGraph> graphs() {
    return {
        {"weighted grid 12x10", grid(12, 10, true)},
        {"unit grid 20x20", grid(20, 20, false)},
        {"clique chain", cliqueChain({30, 20, 10, 5})},
        {"star", star(40)},
        {"random sparse", randomSparse(300, 7)},
        {"parallel links", withParallelLinks()},
        {"disconnected", disconnected()},
    };
}

struct Setting {
    int32_t algorithm;
    float asymmetry;
};

// The METIS codes ignore the asymmetry; the hMETIS ones at both ends of their ranges.
const Setting settings[] = {
    {0, 5.0f}, {1, 5.0f},  {2, 5.0f},  {-1, 5.0f}, {7, 5.0f},  {3, 1.0f},
    {3, 5.0f}, {3, 30.0f}, {3, 49.0f}, {4, 5.0f},  {4, 30.0f}, {4, 100.0f},
};
const int32_t zone_counts[] = {2, 3, 5, 8, 16};

TEST(PartitionInvariants, HoldOnEveryGraphAlgorithmAndZoneCount) {
    for (const NamedGraph& graph : graphs()) {
        SCOPED_TRACE(graph.name);
        for (const Setting& setting : settings) {
            for (int32_t nparts : zone_counts) {
                const RunParameters parameters = parametersFor(setting.algorithm, nparts, setting.asymmetry);
                const testing::PartitionRun first = runPartition(parameters, buildGraph(graph.list));
                testing::expectValidPartition(graph.list, parameters, first);
                const testing::PartitionRun second = runPartition(parameters, buildGraph(graph.list));
                EXPECT_EQ(second.zones, first.zones) << "same input, other zones";
                EXPECT_EQ(second.console, first.console);
            }
        }
    }
}

// Zone numbers count from 0, and a connected graph of equal vertices gets every zone.
TEST(PartitionInvariants, ZonesAreNumberedFromZero) {
    for (const Setting& setting : settings) {
        const LinkList list = grid(10, 10, false);
        const testing::PartitionRun run =
            runPartition(parametersFor(setting.algorithm, 4, setting.asymmetry), buildGraph(list));
        std::vector<int32_t> sorted = run.zones;
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        EXPECT_EQ(sorted, (std::vector<int32_t>{0, 1, 2, 3})) << "algorithm " << setting.algorithm;
    }
}

}  // namespace
}  // namespace wdn
