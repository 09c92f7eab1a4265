/*
 * Checks how graph tables become the integer arrays handed to a partitioner: the rounding of real
 * values, the link and vertex weights, the compressed adjacency and the hypergraph. Small networks
 * go from NetworkBuilder through graphOf into buildArrayForms, and the results are compared with
 * hand-worked arrays or checked as a whole by expectValidSymmetricArrays. Vertex weights are
 * filled by a separate call, setVertexWeights.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "graph/graph_phase.h"
#include "graph/graph_steps.h"
#include "graph/real_to_integer.h"
#include "tests/graph/graph_checks.h"
#include "tests/graph/network_builder.h"

namespace wdn {
namespace {

using testing::expectValidSymmetricArrays;
using testing::NetworkBuilder;

constexpr int32_t int_max = std::numeric_limits<int32_t>::max();
constexpr int32_t int_min = std::numeric_limits<int32_t>::min();
const double nan_value = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

// The adjacency lists are built from the finished tables, so the two calls must stay in this
// order. The factor 1.0 gives pumps exactly the mean pipe diameter.
GraphTables graphOf(const NetworkTables& network) {
    GraphTables graph;
    buildGraphTables(network, 1.0f, graph);
    buildAdjacencyLists(graph);
    return graph;
}

// Converting an out-of-range double or a NaN to int32_t is undefined in C++, so these inputs need
// a defined answer. 2147483647.9 still truncates to the maximum, while 2147483648.0 has to be
// clamped to it; NaN gives 0.
TEST(Weights, RealValuesBecomeIntegersTowardZeroAndSaturate) {
    const struct {
        double value;
        int32_t expected;
    } cases[] = {
        {150.9, 150},          {-2.7, -2},           {0.99, 0},         {-0.99, 0},
        {2147483647.9, int_max}, {2147483648.0, int_max}, {1e300, int_max}, {infinity, int_max},
        {-2147483648.9, int_min}, {-2147483649.0, int_min}, {-infinity, int_min}, {nan_value, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(truncateToInt32(c.value), c.expected) << c.value;
}

// Type 1 takes the truncated diameter, so 0.5 becomes weight 0. The other types tried, including
// negative ones, give 1 whatever the diameter.
TEST(Weights, LinkWeightByEdgeWeightType) {
    const struct {
        double diameter;
        int32_t type;
        int32_t expected;
    } cases[] = {
        {150.9, 1, 150}, {0.5, 1, 0}, {nan_value, 1, 0}, {1e12, 1, int_max},
        {150.9, 0, 1},   {150.9, 2, 1}, {150.9, -1, 1},  {0.5, 7, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(linkWeight(c.diameter, c.type), c.expected) << c.diameter << " type " << c.type;
}

// Type 1 reads the half length and type 2 the demand, whose sign is kept: -2.7 becomes -2. The
// other types tried give 1.
TEST(Weights, VertexWeightByNodalWeightType) {
    const struct {
        float connected_half_length;
        float demand;
        int32_t type;
        int32_t expected;
    } cases[] = {
        {150.9f, 7.5f, 1, 150}, {0.0f, 7.5f, 1, 0},  {150.9f, -2.7f, 2, -2}, {150.9f, 0.0f, 2, 0},
        {150.9f, 7.5f, 0, 1},   {150.9f, 7.5f, 3, 1}, {150.9f, 7.5f, -1, 1},  {3e9f, 3e9f, 2, int_max},
    };
    for (const auto& c : cases) {
        Vertex vertex;
        vertex.connected_half_length = c.connected_half_length;
        vertex.demand = c.demand;
        EXPECT_EQ(vertexWeight(vertex, c.type), c.expected) << "type " << c.type;
    }
}

// A triangle J1-J2-J3 with two pipes between J1 and J2, a pump and a valve.
NetworkBuilder triangle() {
    NetworkBuilder b;
    // The coordinate order makes J1, J2 and J3 the vertices 0, 1 and 2 that the expected arrays
    // use.
    b.junction("J1").junction("J2").junction("J3").coordinate("J1").coordinate("J2").coordinate("J3");
    // P2 runs against P1, so the parallel pair also shows that start and end keep their order in
    // the hypergraph pins.
    b.pipe("P1", "J1", "J2", 10, 100.7).pipe("P2", "J2", "J1", 10, 50.2).pipe("P3", "J2", "J3", 10, 0.5);
    b.pump("U1", "J3", "J1").valve("V1", "J3", "J2", 75);
    return b;
}

TEST(ArrayForms, CompressedAdjacencyAndHypergraphInTableOrder) {
    const GraphTables graph = graphOf(triangle().network);
    GraphArrays arrays;
    const ArrayFormCounts counts = buildArrayForms(graph, 1, arrays);
    EXPECT_EQ(counts.links_left_out, 0);
    EXPECT_EQ(counts.duplicate_vertices, 0);
    // Pump diameter: the float mean 50.466... of the three pipes.
    EXPECT_EQ(arrays.xadj, (std::vector<int32_t>{0, 3, 7, 10}));
    // Row u spans xadj[u] to xadj[u + 1] - 1. J2's row is entries 3 to 6: J1 twice for P1 and P2,
    // then J3 for P3 and for V1. Five links give ten entries.
    EXPECT_EQ(arrays.adjncy, (std::vector<int32_t>{1, 1, 2, 0, 0, 2, 2, 1, 0, 1}));
    EXPECT_EQ(arrays.adjwgt, (std::vector<int32_t>{100, 50, 50, 100, 50, 0, 75, 0, 50, 75}));
    EXPECT_EQ(arrays.netptr, (std::vector<int32_t>{0, 2, 4, 6, 8, 10}));
    // Pins come in pairs, start then end, in edge order: P1 is 0, 1 and P2 is 1, 0. Pump U1 and
    // valve V1 follow the pipes as 2, 0 and 2, 1.
    EXPECT_EQ(arrays.netind, (std::vector<int32_t>{0, 1, 1, 0, 1, 2, 2, 0, 2, 1}));
    EXPECT_EQ(arrays.netwgt, (std::vector<int32_t>{100, 50, 0, 50, 75}));
    EXPECT_EQ(arrays.part.size(), 3u);
    EXPECT_TRUE(arrays.vwgt.empty());
    expectValidSymmetricArrays(arrays, graph.vertices.size(), "triangle");

    GraphArrays unit;
    buildArrayForms(graph, 0, unit);
    EXPECT_EQ(unit.adjwgt, std::vector<int32_t>(10, 1));
    EXPECT_EQ(unit.netwgt, std::vector<int32_t>(5, 1));
    EXPECT_EQ(unit.adjncy, arrays.adjncy);
}

TEST(ArrayForms, LinksToUnknownNodesAreLeftOutOfBothForms) {
    NetworkBuilder b = triangle();
    b.pipe("P4", "J1", "X", 10, 100).pipe("P5", "Y", "J3", 10, 100).pipe("P6", "X", "Y", 10, 100);
    const GraphTables graph = graphOf(b.network);
    ASSERT_EQ(testing::adjacencyTotal(graph), 12);  // the lists keep the two -1 entries
    GraphArrays arrays;
    const ArrayFormCounts counts = buildArrayForms(graph, 1, arrays);
    // P6 has no known end and so adds nothing to the lists, yet it is counted along with P4 and
    // P5.
    EXPECT_EQ(counts.links_left_out, 3);
    EXPECT_EQ(counts.duplicate_vertices, 0);
    EXPECT_EQ(arrays.xadj.back(), 10);
    EXPECT_EQ(arrays.netwgt.size(), 5u);
    // Weights are not compared with the plain triangle's, because the extra pipes still enter the
    // mean diameter: (151.4 + 300) / 6 is about 75.2, so the pump's weight rises from 50 to 75.
    GraphArrays without;
    buildArrayForms(graphOf(triangle().network), 1, without);
    EXPECT_EQ(arrays.xadj, without.xadj);
    EXPECT_EQ(arrays.adjncy, without.adjncy);
    EXPECT_EQ(arrays.netind, without.netind);
    expectValidSymmetricArrays(arrays, graph.vertices.size(), "unknown nodes");
}

TEST(ArrayForms, OnlyTheFirstVertexOfARepeatedIdentifierHasNeighbours) {
    NetworkBuilder b = triangle();
    b.coordinate("J2").coordinate("J1").coordinate("J2");
    const GraphTables graph = graphOf(b.network);
    GraphArrays arrays;
    const ArrayFormCounts counts = buildArrayForms(graph, 1, arrays);
    // Counts the surplus records, not the identifiers: J2 twice more and J1 once more make 3.
    EXPECT_EQ(counts.duplicate_vertices, 3);
    EXPECT_EQ(counts.links_left_out, 0);
    ASSERT_EQ(arrays.xadj.size(), 7u);
    // The repeats are vertices 3 to 5. Their rows are empty, so the offset stays at 10.
    EXPECT_EQ(arrays.xadj, (std::vector<int32_t>{0, 3, 7, 10, 10, 10, 10}));
    EXPECT_EQ(arrays.part.size(), 6u);
    expectValidSymmetricArrays(arrays, graph.vertices.size(), "repeated coordinates");
}

TEST(ArrayForms, WarningLinesOnlyForWhatWasLeftOut) {
    const struct {
        ArrayFormCounts counts;
        std::string text;
    } cases[] = {
        {{0, 0}, ""},
        {{3, 0}, "\nWarning: 3 links name a node without coordinates and are left out of the partitioning"},
        {{0, 2}, "\nWarning: 2 nodes have more than one coordinate record; only the first carries their links"},
        {{1, 1},
         "\nWarning: 1 links name a node without coordinates and are left out of the partitioning"
         "\nWarning: 1 nodes have more than one coordinate record; only the first carries their links"},
    };
    for (const auto& c : cases) {
        // A new console for each case, so errors holds just that case's lines.
        RecordingConsole console;
        printArrayFormWarnings(console, c.counts);
        EXPECT_EQ(console.errors, c.text);
    }
}

TEST(ArrayForms, SymmetricOnRandomNetworksWithRepeatedAndUnknownIdentifiers) {
    // A fixed seed makes a failing round repeatable with the same build.
    std::mt19937 random(5);
    const std::vector<std::string> names = {"A", "B", "C", "D", "E", "F", "G", "H", "X", "Y"};
    for (int round = 0; round < 60; ++round) {
        NetworkBuilder b;
        const int vertex_count = 1 + static_cast<int>(random() % 10);
        // Draws from the first eight names, so X and Y never get a coordinate. Nine or ten draws
        // must repeat a name.
        for (int i = 0; i < vertex_count; ++i) b.coordinate(names[random() % 8]);
        const int edge_count = static_cast<int>(random() % 25);
        for (int e = 0; e < edge_count; ++e) {
            // Ends are drawn from all ten names, which allows unknown ends, parallel pipes and
            // pipes from a node to itself. Dividing by 3 gives fractional diameters, so truncation
            // is exercised too.
            b.pipe(testing::numbered("P", e), names[random() % names.size()], names[random() % names.size()], 10,
                   static_cast<double>(random() % 500) / 3.0);
        }
        const GraphTables graph = graphOf(b.network);
        for (int32_t type : {0, 1}) {
            GraphArrays arrays;
            buildArrayForms(graph, type, arrays);
            expectValidSymmetricArrays(arrays, graph.vertices.size(), testing::numbered("round ", round));
        }
    }
}

TEST(ArrayForms, VertexWeightsOnePerVertex) {
    GraphTables graph = graphOf(triangle().network);
    graph.vertices[1].demand = -2.7f;
    GraphArrays arrays;
    setVertexWeights(graph, 1, arrays);
    // Each pipe of length 10 gives 5 to both its ends: J1 has P1 and P2, J2 has three pipes, J3
    // has one. The pump and the valve add no length.
    EXPECT_EQ(arrays.vwgt, (std::vector<int32_t>{10, 15, 5}));
    setVertexWeights(graph, 2, arrays);
    EXPECT_EQ(arrays.vwgt, (std::vector<int32_t>{0, -2, 0}));
    setVertexWeights(graph, 0, arrays);
    // The same arrays object has been filled three times and still holds three entries, so each
    // call must replace the weights rather than append.
    EXPECT_EQ(arrays.vwgt, (std::vector<int32_t>{1, 1, 1}));
}

}  // namespace
}  // namespace wdn
