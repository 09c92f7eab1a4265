// Graphs and weights that METIS 5.1.0 mishandles, and the graphs it is not called for:
// what the partitioner makes of them, and the lines it writes about it.

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "partition/routines.h"
#include "tests/partition/partition_checks.h"
#include "tests/support/test_support.h"

namespace wdn {
namespace {

using testing::buildGraph;
using testing::grid;
using testing::LinkList;
using testing::parametersFor;
using testing::runPartition;
using testing::unitVertices;

const int32_t every_code[] = {0, 1, 2, 3, 4, 7};

LinkList path(const std::vector<int64_t>& vertex_weights) {
    LinkList list = unitVertices(static_cast<int32_t>(vertex_weights.size()));
    list.vertex_weights = vertex_weights;
    for (int32_t v = 0; v + 1 < list.vertex_count; ++v) list.link(v, v + 1);
    return list;
}

size_t zonesUsed(const std::vector<int32_t>& zones) { return std::set<int32_t>(zones.begin(), zones.end()).size(); }

bool contains(const std::string& console, const std::string& text) { return console.find(text) != std::string::npos; }

// Negative vertex weights (demand totals under nodal weight type 2) count as 0, and all-zero
// weights as 1: METIS would otherwise leave one zone with (nearly) everything. Each zone
// must then hold a fair share of the weight.
TEST(PartitionRepairs, VertexWeightsMetisMishandles) {
    const auto weighted_grid = [](int32_t side, std::vector<std::pair<int32_t, int64_t>> changes, int64_t others) {
        LinkList list = grid(side, side, false);
        std::fill(list.vertex_weights.begin(), list.vertex_weights.end(), others);
        for (const auto& [vertex, weight] : changes) list.vertex_weights[static_cast<size_t>(vertex)] = weight;
        return list;
    };
    const struct {
        LinkList list;
        bool negative_line;
        bool zero_line;
    } cases[] = {
        {weighted_grid(6, {{5, -30}}, 1), true, false},
        {weighted_grid(8, {}, 0), false, true},
        {weighted_grid(6, {{3, -2}, {20, -9}}, 0), true, true},
        {weighted_grid(6, {{5, 0}, {9, 0}}, 1), false, false},
    };
    for (const auto& c : cases) {
        const std::vector<int64_t> weights = testing::balancedWeights(c.list);
        const int64_t total = std::accumulate(weights.begin(), weights.end(), int64_t{0});
        for (int32_t algorithm : every_code) {
            SCOPED_TRACE("algorithm " + std::to_string(algorithm) + ", " + std::to_string(c.list.vertex_count) +
                         " vertices");
            const RunParameters parameters = parametersFor(algorithm, 2, 10.0f);
            const testing::PartitionRun run = runPartition(parameters, buildGraph(c.list));
            testing::expectValidPartition(c.list, parameters, run);
            for (int64_t zone_weight : testing::zoneWeights(c.list, run.zones, 2)) EXPECT_GE(4 * zone_weight, total);
            EXPECT_EQ(contains(run.console, "\nWarning: negative node weights were set to 0 for the partitioner"),
                      c.negative_line);
            EXPECT_EQ(
                contains(run.console, "\nWarning: all node weights are 0; the partitioner uses unit node weights"),
                c.zero_line);
        }
    }
}

// Links of weight 0 (diameters below 1) and negative ones (a negative pump diameter factor,
// down to the lowest 32-bit weight): METIS 5.1.0 corrupts its memory on zero-weight links in
// an edge-cut refinement. The objective counts a negative weight as the 0 it was set to.
TEST(PartitionRepairs, LinksOfWeightZeroOrBelow) {
    std::mt19937 random(11);
    for (int round = 0; round < 20; ++round) {
        LinkList list = grid(5, 6, true);
        for (int64_t& weight : list.link_weights) {
            const int draw = std::uniform_int_distribution<int>(0, 9)(random);
            if (draw < 5) weight = 0;
            if (draw == 5) weight = -7;
            if (draw == 6) weight = INT32_MIN;
        }
        for (int32_t algorithm : every_code) {
            for (int32_t nparts : {2, 7, 16, 30}) {
                const RunParameters parameters = parametersFor(algorithm, nparts, 5.0f);
                const testing::PartitionRun run = runPartition(parameters, buildGraph(list));
                testing::expectValidPartition(list, parameters, run);
                EXPECT_TRUE(
                    contains(run.console, "\nWarning: negative link weights were set to 0 for the partitioner"));
            }
        }
    }
}

// Totals above 2^30 are scaled down by the smallest factor that brings them below, for the
// partitioner only: the objective is that of the weights given.
TEST(PartitionRepairs, WeightsTooLargeForMetisAreScaledDown) {
    // The factor as the rule defines it, searched upward.
    const auto smallest_factor = [](const std::vector<int64_t>& weights) {
        for (int64_t factor = 2;; ++factor) {
            int64_t total = 0;
            for (int64_t weight : weights) {
                if (weight > 0) total += std::max<int64_t>(1, (weight + factor / 2) / factor);
            }
            if (total < (int64_t{1} << 30)) return factor;
        }
    };
    LinkList list = grid(4, 5, true);
    for (size_t v = 0; v < list.vertex_weights.size(); ++v) list.vertex_weights[v] = 300000000 + 1000 * v;
    for (size_t e = 0; e < list.link_weights.size(); ++e) list.link_weights[e] = e % 3 == 0 ? 2147483647 : 5;
    std::vector<int64_t> entries;  // every link once from each end, as METIS sums them
    for (int64_t weight : list.link_weights) entries.insert(entries.end(), {weight, weight});
    const std::string vertex_line = "\nWarning: weights were scaled down by " +
                                    std::to_string(smallest_factor(list.vertex_weights)) + " for the partitioner";
    const std::string link_line =
        "\nWarning: weights were scaled down by " + std::to_string(smallest_factor(entries)) + " for the partitioner";
    for (int32_t algorithm : every_code) {
        SCOPED_TRACE("algorithm " + std::to_string(algorithm));
        const RunParameters parameters = parametersFor(algorithm, 3, 10.0f);
        const testing::PartitionRun run = runPartition(parameters, buildGraph(list));
        testing::expectValidPartition(list, parameters, run);
        EXPECT_TRUE(contains(run.console, vertex_line + link_line)) << run.console;
    }
}

TEST(PartitionRepairs, TotalsWithinTheLimitAreLeftAlone) {
    LinkList list = grid(4, 4, false);
    list.vertex_weights.assign(16, (int64_t{1} << 30) / 16);  // exactly 2^30 in all
    const testing::PartitionRun run = runPartition(parametersFor(1, 2), buildGraph(list));
    EXPECT_FALSE(contains(run.console, "scaled down"));
}

// Parallel links are one neighbour for METIS; each is still cut on its own. Two heavy
// triangles joined by three parallel links: every balanced cut takes those three.
TEST(PartitionRepairs, ParallelLinksAreAllCounted) {
    LinkList list = unitVertices(6);
    list.link(0, 1, 100).link(1, 2, 100).link(2, 0, 100).link(3, 4, 100).link(4, 5, 100).link(5, 3, 100);
    list.link(2, 3, 2).link(3, 2, 3).link(2, 3, 4);
    for (int32_t algorithm : {1, 2, 3, 4}) {
        const RunParameters parameters = parametersFor(algorithm, 2, 10.0f);
        const testing::PartitionRun run = runPartition(parameters, buildGraph(list));
        testing::expectValidPartition(list, parameters, run);
        EXPECT_NE(run.zones[2], run.zones[3]);
        EXPECT_TRUE(contains(run.console, "Edgecut:9\n")) << run.console;
    }
}

TEST(PartitionRepairs, OneZoneIsZoneZeroEverywhere) {
    const LinkList list = grid(5, 5, true);
    for (int32_t algorithm : {0, 1, 2, 7}) {
        const testing::PartitionRun run = runPartition(parametersFor(algorithm, 1), buildGraph(list));
        EXPECT_TRUE(run.status.ok());
        EXPECT_EQ(run.zones, std::vector<int32_t>(25, 0));
        EXPECT_TRUE(run.console.ends_with("Edgecut:0\n"));
    }
}

TEST(PartitionRepairs, EmptyGraph) {
    for (int32_t algorithm : every_code) {
        const testing::PartitionRun run = runPartition(parametersFor(algorithm, 4, 10.0f), buildGraph(unitVertices(0)));
        EXPECT_TRUE(run.status.ok()) << algorithm;
        EXPECT_TRUE(run.console.ends_with("Edgecut:0\n")) << run.console;
        EXPECT_FALSE(contains(run.console, "Warning")) << run.console;
    }
}

// Without links the vertices are dealt out, heaviest first, each to the lightest zone (the
// one with fewer vertices, then the lower number, among equals).
TEST(PartitionRepairs, GraphWithoutLinksIsDealtOutByWeight) {
    LinkList list = unitVertices(5);
    list.vertex_weights = {5, 1, 4, 2, 3};
    for (int32_t algorithm : every_code) {
        const RunParameters parameters = parametersFor(algorithm, 2, 10.0f);
        const testing::PartitionRun run = runPartition(parameters, buildGraph(list));
        testing::expectValidPartition(list, parameters, run);
        EXPECT_EQ(run.zones, (std::vector<int32_t>{0, 0, 1, 0, 1}));
        EXPECT_TRUE(run.console.ends_with("Edgecut:0\n"));
    }
    const testing::PartitionRun spread = runPartition(parametersFor(1, 7), buildGraph(list));
    EXPECT_EQ(spread.zones, (std::vector<int32_t>{0, 4, 1, 3, 2}));
    // The warning line is ended before the objective line, which starts a line of its own.
    EXPECT_TRUE(spread.console.ends_with("\nWarning: 2 zones are empty\nEdgecut:0\n")) << spread.console;
}

TEST(PartitionRepairs, MoreZonesThanVertices) {
    for (const LinkList& list : {grid(3, 3, true), grid(40, 50, true)}) {
        for (int32_t algorithm : every_code) {
            for (int32_t nparts : {list.vertex_count, list.vertex_count + 11, 2147483647}) {
                SCOPED_TRACE("algorithm " + std::to_string(algorithm) + ", nparts " + std::to_string(nparts));
                const testing::PartitionRun run =
                    runPartition(parametersFor(algorithm, nparts, 10.0f), buildGraph(list));
                ASSERT_TRUE(run.status.ok());
                for (int32_t zone : run.zones) {
                    EXPECT_GE(zone, 0);
                    EXPECT_LT(zone, nparts);
                }
                const int64_t empty = int64_t{nparts} - static_cast<int64_t>(zonesUsed(run.zones));
                EXPECT_EQ(contains(run.console, "\nWarning: " + std::to_string(empty) + " zones are empty"), empty > 0)
                    << run.console;
                int64_t objective = 0;
                ASSERT_TRUE(testing::reportedObjective(run.console, objective));
                const bool volume = algorithm == 0 || algorithm == 7;
                EXPECT_EQ(objective, volume ? testing::recomputedVolume(list, run.zones)
                                            : testing::recomputedEdgeCut(list, run.zones));
            }
        }
    }
}

// METIS prints notes such as "***Cannot bisect a graph with 0 vertices!" on standard output,
// the host's console; a heavy vertex among weightless ones makes it do so.
TEST(PartitionRepairs, MetisWritesNothingOnStandardOutput) {
    const LinkList list = path({1000, 0, 0, 0});
    for (int32_t algorithm : every_code) {
        testing::StandardOutputFile standard_output;
        const testing::PartitionRun run = runPartition(parametersFor(algorithm, 4, 10.0f), buildGraph(list));
        EXPECT_EQ(standard_output.written(), "") << algorithm;
        EXPECT_TRUE(run.status.ok());
    }
}

// The hMETIS routines take the hypergraph in their own argument order and give back the
// zones and the hyperedge cut; only two-pin hyperedges are graphs.
TEST(HmetisRoutines, ArgumentsAndResults) {
    // Two triangles joined by hyperedge 6 (weight 1); the others weigh 9.
    const std::vector<int32_t> eptr{0, 2, 4, 6, 8, 10, 12, 14};
    const std::vector<int32_t> eind{0, 1, 1, 2, 2, 0, 3, 4, 4, 5, 5, 3, 2, 3};
    const std::vector<int32_t> hewgts{9, 9, 9, 9, 9, 9, 1};
    const std::vector<int32_t> vwgts{1, 1, 1, 1, 1, 1};
    const int32_t options[1] = {0};
    for (auto routine : {HMETIS_PartRecursive, HMETIS_PartKway}) {
        std::vector<int32_t> part(6, -1);
        int64_t edgecut = -1;
        RecordingConsole recorded;
        PartitionerConsole console(recorded);
        const Status status = routine(6, 7, vwgts.data(), eptr.data(), eind.data(), hewgts.data(), 2, 10, options,
                                      part.data(), &edgecut, console);
        EXPECT_EQ(recorded.errors, "");
        ASSERT_TRUE(status.ok());
        EXPECT_EQ(edgecut, 1);
        EXPECT_EQ(part[0], part[1]);
        EXPECT_EQ(part[1], part[2]);
        EXPECT_EQ(part[3], part[4]);
        EXPECT_EQ(part[4], part[5]);
        EXPECT_NE(part[0], part[3]);
    }
    const std::vector<int32_t> three_pins{0, 3};
    std::vector<int32_t> part(6, -1);
    int64_t edgecut = -1;
    RecordingConsole recorded;
    PartitionerConsole console(recorded);
    const Status failed = HMETIS_PartKway(6, 1, vwgts.data(), three_pins.data(), eind.data(), hewgts.data(), 2, 10,
                                          options, part.data(), &edgecut, console);
    EXPECT_EQ(failed.exit_status, ExitStatus::partition_error);
    EXPECT_EQ(recorded.errors + failed.message,
              "\nPartitioning failed: hyperedge 0 does not join two vertices of the graph: pins 3");
}

}  // namespace
}  // namespace wdn
