/*
 * Builds small networks, turns them into graph tables and checks each vertex's adjacency list and
 * its sum of halved link lengths. Tables with results worked out by hand fix the rules and the
 * rounding; random networks are then compared with a slow scan that applies the same rules
 * directly. Both go through graphOf(), which builds vertices and edges before the lists that
 * depend on them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "graph/graph_phase.h"
#include "tests/graph/graph_checks.h"
#include "tests/graph/network_builder.h"

namespace wdn {
namespace {

using testing::NetworkBuilder;

// Entries are compared in order, since the order of the list is part of the result.
struct ExpectedList {
    std::vector<AdjacencyEntry> entries;
    float connected_half_length;
};

struct AdjacencyCase {
    const char* label;
    NetworkBuilder builder;
    std::vector<ExpectedList> lists;  // one per vertex
    int32_t adjacency_total;
};

GraphTables graphOf(const NetworkTables& network, float pump_diameter_factor = 1.0f) {
    GraphTables graph;
    buildGraphTables(network, pump_diameter_factor, graph);
    buildAdjacencyLists(graph);
    return graph;
}

// Vertices follow the coordinates, so J1 is vertex 0 and J2 is vertex 1 in the expected lists
// below.
NetworkBuilder twoJunctions() {
    NetworkBuilder b;
    b.junction("J1").junction("J2").coordinate("J1").coordinate("J2");
    return b;
}

TEST(AdjacencyLists, ListsAndConnectedHalfLengths) {
    // Each length is halved and cut toward zero before it is added: 101 gives 50.5 and adds 50, -3
    // gives -1.5 and adds -1. Parallel pipes of 10 and 20 add 5 + 10 = 15 at both ends. With the
    // factor 2.0 used below, the pump's 160 is twice the pipe's 80. P3 from X to Y touches no
    // vertex and so appears in no list.
    const AdjacencyCase cases[] = {
        {"no links", twoJunctions(), {{{}, 0}, {{}, 0}}, 0},
        {"length 101 adds 50 to both ends", twoJunctions().pipe("P1", "J1", "J2", 101, 150),
         {{{{1, 150}}, 50}, {{{0, 150}}, 50}},
         2},
        {"length 0.9 adds 0", twoJunctions().pipe("P1", "J1", "J2", 0.9, 150), {{{{1, 150}}, 0}, {{{0, 150}}, 0}}, 2},
        {"length -3 adds -1", twoJunctions().pipe("P1", "J1", "J2", -3, 150), {{{{1, 150}}, -1}, {{{0, 150}}, -1}}, 2},
        {"a missing length adds 0", twoJunctions().pipe("P1", "J1", "J2", std::nan(""), 150),
         {{{{1, 150}}, 0}, {{{0, 150}}, 0}},
         2},
        {"a length below the integer range adds its smallest value", twoJunctions().pipe("P1", "J1", "J2", -1e300, 150),
         {{{{1, 150}}, -2147483648.0f}, {{{0, 150}}, -2147483648.0f}},
         2},
        {"parallel pipes: two entries each, in edge order",
         twoJunctions().pipe("P1", "J1", "J2", 10, 100).pipe("P2", "J2", "J1", 20, 200),
         {{{{1, 100}, {1, 200}}, 15}, {{{0, 100}, {0, 200}}, 15}},
         4},
        {"a self-loop names its node twice and adds its half twice", twoJunctions().pipe("P1", "J1", "J1", 10, 50),
         {{{{0, 50}, {0, 50}}, 10}, {{}, 0}},
         2},
        {"start test before end test, edges in order",
         [] {
             // For J1, P1 matches at its end, P2 at its start and P3 at both, which gives the
             // neighbours 1, 2, 0, 0 and the halves 1 + 2 + 3 + 3 = 9.
             NetworkBuilder b = twoJunctions();
             b.junction("J3").coordinate("J3");
             b.pipe("P1", "J2", "J1", 2, 1).pipe("P2", "J1", "J3", 4, 2).pipe("P3", "J1", "J1", 6, 3);
             return b;
         }(),
         {{{{1, 1}, {2, 2}, {0, 3}, {0, 3}}, 1 + 2 + 3 + 3}, {{{0, 1}}, 1}, {{{0, 2}}, 2}},
         6},
        {"an end that names no vertex: -1, counted",
         twoJunctions().pipe("P1", "J1", "X", 10, 100).pipe("P2", "Y", "J2", 10, 100).pipe("P3", "X", "Y", 10, 100),
         {{{{-1, 100}}, 5}, {{{-1, 100}}, 5}},
         2},
        {"a repeated coordinate: both vertices list the links, which name the first",
         [] {
             // The second coordinate of J1 becomes vertex 2 with a list of its own, but J2 still
             // names vertex 0. The total is thus 3 for a single pipe.
             NetworkBuilder b = twoJunctions();
             b.coordinate("J1").pipe("P1", "J1", "J2", 10, 100);
             return b;
         }(),
         {{{{1, 100}}, 5}, {{{0, 100}}, 5}, {{{1, 100}}, 5}},
         3},
        {"pumps and valves add no length and bring their diameters",
         twoJunctions().pipe("P1", "J1", "J2", 10, 80).pump("U1", "J1", "J2").valve("V1", "J2", "J1", 60),
         {{{{1, 80}, {1, 160}, {1, 60}}, 5}, {{{0, 80}, {0, 160}, {0, 60}}, 5}},
         6},
    };
    for (const AdjacencyCase& c : cases) {
        const GraphTables graph = graphOf(c.builder.network, 2.0f);
        // An ASSERT, because the loop below indexes the graph's lists by the expected count.
        ASSERT_EQ(graph.adjacency.size(), c.lists.size()) << c.label;
        EXPECT_EQ(testing::adjacencyTotal(graph), c.adjacency_total) << c.label;
        for (size_t v = 0; v < c.lists.size(); ++v) {
            const std::vector<AdjacencyEntry>& list = graph.adjacency[v];
            ASSERT_EQ(list.size(), c.lists[v].entries.size()) << c.label << " vertex " << v;
            for (size_t j = 0; j < list.size(); ++j) {
                EXPECT_EQ(list[j].vertex, c.lists[v].entries[j].vertex) << c.label << " vertex " << v << " entry " << j;
                EXPECT_EQ(list[j].diameter, c.lists[v].entries[j].diameter) << c.label << " vertex " << v << " entry " << j;
            }
            EXPECT_EQ(graph.vertices[v].connected_half_length, c.lists[v].connected_half_length) << c.label << " vertex " << v;
        }
    }
}

TEST(AdjacencyLists, ConnectedHalfLengthIsAFloatSum) {
    // The sum must be rounded to float after each addition. In the first case 16777216 + 1 falls
    // back to 16777216 twice, while an integer sum would give 16777218. In the last, half of 2^32
    // is 2^31, one above the largest int32_t, yet 2147483647 as a float is also 2147483648.
    const struct {
        std::vector<double> lengths;
        float expected;
    } cases[] = {
        {{33554432, 2, 2}, 16777216.0f},  // each 1 is lost beyond 2^24
        {{33554432, 6}, 16777220.0f},     // 16777219 rounds to the even neighbour
        {{4294967296.0, 1}, 2147483648.0f},
    };
    for (const auto& c : cases) {
        NetworkBuilder b = twoJunctions();
        for (size_t i = 0; i < c.lengths.size(); ++i) b.pipe(testing::numbered("P", i), "J1", "J2", c.lengths[i], 1);
        const GraphTables graph = graphOf(b.network);
        EXPECT_EQ(graph.vertices[0].connected_half_length, c.expected) << c.lengths[0];
    }
}

// The lists against the rules applied literally (every vertex scans every edge, every entry
// scans the vertices), on random networks with repeated, dangling and case-differing
// identifiers, self-loops and parallel links.
TEST(AdjacencyLists, AgreeWithTheLiteralScanOnRandomNetworks) {
    std::mt19937 random(11);
    const std::vector<std::string> names = {"A", "B", "C", "D", "E", "a", "b", "F", "G", "H", "X", "Y"};
    for (int round = 0; round < 40; ++round) {
        NetworkBuilder b;
        const int vertex_count = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < vertex_count; ++i) b.coordinate(names[random() % 10]);  // X and Y never
        const int edge_count = static_cast<int>(random() % 30);
        for (int e = 0; e < edge_count; ++e) {
            const std::string& start = names[random() % names.size()];
            const std::string& end = names[random() % names.size()];
            // Lengths run from -20 to about 122.7, so both signs are cut toward zero and each half
            // fits the int32_t cast in the reference sum below.
            const double length = static_cast<double>(random() % 1000) / 7.0 - 20.0;
            if (e % 5 == 4) {
                b.valve(testing::numbered("V", e), start, end, static_cast<double>(random() % 300));
            } else {
                b.pipe(testing::numbered("P", e), start, end, length, static_cast<double>(random() % 300));
            }
        }
        const GraphTables graph = graphOf(b.network);
        // The first vertex with the identifier wins and -1 stands for none. The comparison is
        // exact, so "a" and "A" are different nodes.
        const auto scan = [&](std::string_view id) {
            for (size_t i = 0; i < graph.vertices.size(); ++i) {
                if (graph.vertices[i].id == id) return static_cast<int32_t>(i);
            }
            return int32_t{-1};
        };
        int32_t total = 0;
        for (size_t v = 0; v < graph.vertices.size(); ++v) {
            std::vector<AdjacencyEntry> expected;
            float half_length = 0.0f;
            // The reference takes the edges from the built graph and keeps their order, so it
            // tests the lists but not the edges. The order also matters for the half lengths, as a
            // float sum can depend on it.
            for (const Edge& edge : graph.edges) {
                // The start is tested before the end, and a self-loop passes both tests, so it
                // adds two entries and its half length twice.
                for (int side = 0; side < 2; ++side) {
                    const std::string_view here = side == 0 ? edge.start_id : edge.end_id;
                    const std::string_view there = side == 0 ? edge.end_id : edge.start_id;
                    if (here != graph.vertices[v].id) continue;
                    half_length += static_cast<float>(static_cast<int32_t>(edge.length / 2.0));
                    expected.push_back({scan(there), edge.diameter});
                }
            }
            total += static_cast<int32_t>(expected.size());
            const std::vector<AdjacencyEntry>& list = graph.adjacency[v];
            ASSERT_EQ(list.size(), expected.size()) << "round " << round << " vertex " << v;
            for (size_t j = 0; j < list.size(); ++j) {
                EXPECT_EQ(list[j].vertex, expected[j].vertex) << "round " << round << " vertex " << v;
                EXPECT_EQ(list[j].diameter, expected[j].diameter) << "round " << round << " vertex " << v;
            }
            EXPECT_EQ(graph.vertices[v].connected_half_length, half_length) << "round " << round << " vertex " << v;
        }
        // Entries of -1 count as well, since an edge with one unknown end is still listed at the
        // other.
        EXPECT_EQ(testing::adjacencyTotal(graph), total) << "round " << round;
    }
}

}  // namespace
}  // namespace wdn
