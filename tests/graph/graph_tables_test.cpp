/*
 * Checks the vertex and edge tables built from network records, and the lookup of a vertex by
 * identifier. Coordinate records decide which vertices exist and their numbers; junction, tank and
 * reservoir records then supply type and elevation. Links become edges grouped by kind, with pump
 * diameters derived from the pipes. Each test fills a NetworkBuilder, runs buildGraphTables and
 * compares the tables field by field; adjacency lists are not needed here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "graph/graph_phase.h"
#include "graph/graph_steps.h"
#include "tests/graph/graph_checks.h"
#include "tests/graph/network_builder.h"

namespace wdn {
namespace {

using testing::NetworkBuilder;

struct ExpectedVertex {
    std::string id;
    // 201 for a junction, 202 for a reservoir, 203 for a tank, and 0 when no node record matches.
    int32_t type;
    double elevation;
};

struct NumberingCase {
    const char* label;
    NetworkBuilder builder;
    // Listed in vertex number order, since position i is compared with vertex i.
    std::vector<ExpectedVertex> vertices;
};

// A reservoir wins over a tank and a tank over a junction, whatever order the builder calls come
// in. Within one kind the later record wins, so junction J given as 1 and then 7 ends with
// elevation 7.
TEST(VertexTable, NumbersByCoordinatesAndTypesByTheLastMatch) {
    const NumberingCase cases[] = {
        {"coordinates in another order than the junctions",
         NetworkBuilder().junction("J1", 1).junction("J2", 2).junction("J3", 3).coordinate("J3").coordinate("J1").coordinate(
             "J2"),
         {{"J3", 201, 3}, {"J1", 201, 1}, {"J2", 201, 2}}},
        {"records appended by completion follow the file's",
         [] {
             NetworkBuilder b;
             b.junction("J1", 5).reservoir("R1", 60).tank("T1", 30).junction("J2", 6).coordinate("J2");
             // Pushed straight into the record table, behind J2's coordinate. The vertices must
             // therefore come out as J2, R1, J1, T1, although the node records were added in
             // another order.
             for (const char* id : {"R1", "J1", "T1"}) b.network.coordinates.push_back({id, 0.0, 0.0, false});
             return b;
         }(),
         {{"J2", 201, 6}, {"R1", 202, 60}, {"J1", 201, 5}, {"T1", 203, 30}}},
        {"junction and tank: the tank", NetworkBuilder().junction("N", 1).tank("N", 2).coordinate("N"), {{"N", 203, 2}}},
        {"junction, tank and reservoir: the reservoir's head",
         NetworkBuilder().reservoir("N", 3).tank("N", 2).junction("N", 1).coordinate("N"),
         {{"N", 202, 3}}},
        {"two junction lines: the later elevation", NetworkBuilder().junction("J", 1).junction("J", 7).coordinate("J"),
         {{"J", 201, 7}}},
        {"two tank lines after a reservoir: still the reservoir",
         NetworkBuilder().reservoir("N", 9).tank("N", 1).tank("N", 2).coordinate("N"),
         {{"N", 202, 9}}},
        {"upper and lower case are different nodes",
         NetworkBuilder().junction("J1", 1).tank("j1", 2).coordinate("j1").coordinate("J1"),
         {{"j1", 203, 2}, {"J1", 201, 1}}},
        {"no node record: type 0, elevation 0", NetworkBuilder().junction("J1", 4).coordinate("X").coordinate("J1 "),
         {{"X", 0, 0}, {"J1 ", 0, 0}}},
        {"a coordinate twice gives two typed vertices", NetworkBuilder().junction("J1", 4).coordinate("J1").coordinate("J1"),
         {{"J1", 201, 4}, {"J1", 201, 4}}},
        {"missing elevation stays NaN", NetworkBuilder().junction("J1", std::nan("")).coordinate("J1"),
         {{"J1", 201, std::nan("")}}},
    };
    for (const NumberingCase& c : cases) {
        GraphTables graph;
        buildGraphTables(c.builder.network, 1.0f, graph);
        // Stops the test on a wrong count, because the loop below indexes both tables by the
        // expected size.
        ASSERT_EQ(graph.vertices.size(), c.vertices.size()) << c.label;
        EXPECT_EQ(testing::xadjSize(graph), static_cast<int32_t>(c.vertices.size()) + 1) << c.label;
        for (size_t i = 0; i < c.vertices.size(); ++i) {
            const Vertex& vertex = graph.vertices[i];
            EXPECT_EQ(vertex.id, c.vertices[i].id) << c.label << " vertex " << i;
            EXPECT_EQ(vertex.type, c.vertices[i].type) << c.label << " vertex " << i;
            // NaN is unequal to itself, so EXPECT_EQ would fail even when the missing elevation
            // was kept correctly.
            if (std::isnan(c.vertices[i].elevation)) {
                EXPECT_TRUE(std::isnan(vertex.elevation)) << c.label;
            } else {
                EXPECT_EQ(vertex.elevation, c.vertices[i].elevation) << c.label << " vertex " << i;
            }
        }
    }
}

TEST(VertexTable, CopiesCoordinatesAndStartsTheLaterFieldsAtZero) {
    NetworkBuilder b;
    b.junction("J1").coordinate("J1", 1.5, -2.25);
    GraphTables graph;
    buildGraphTables(b.network, 1.0f, graph);
    ASSERT_EQ(graph.vertices.size(), 1u);
    // 1.5 and -2.25 are exact in binary, so exact comparison is fair here.
    EXPECT_EQ(graph.vertices[0].x, 1.5);
    EXPECT_EQ(graph.vertices[0].y, -2.25);
    EXPECT_EQ(graph.vertices[0].zone, 0);
    EXPECT_EQ(graph.vertices[0].demand, 0.0f);
}

TEST(VertexTable, EmptyNetworkHasXadjsizeOne) {
    GraphTables graph;
    buildGraphTables(NetworkTables{}, 1.0f, graph);
    EXPECT_TRUE(graph.vertices.empty());
    EXPECT_TRUE(graph.edges.empty());
    EXPECT_EQ(testing::xadjSize(graph), 1);
    // Without pipes the mean must be 0, not the NaN that dividing 0 by 0 would give.
    EXPECT_EQ(graph.pipe_mean_diameter, 0.0f);
    EXPECT_EQ(findVertex(graph, ""), -1);
}

TEST(EdgeTable, PipesThenPumpsThenValvesWithTheirCodes) {
    NetworkBuilder b;
    // The kinds are mixed on purpose: the edges must come out grouped by kind, keeping the order
    // of insertion within each group. A, B and C have no coordinates, which does not keep a link
    // out of the edge table.
    b.valve("V1", "A", "B", 75).pipe("P1", "A", "B", 10, 100).pump("U1", "B", "C").pipe("P2", "B", "C", 20, 200);
    b.valve("V2", "C", "A", 50).pipe("P3", "C", "A", 30, 300);
    GraphTables graph;
    buildGraphTables(b.network, 1.0f, graph);
    const struct {
        const char* id;
        const char* start;
        const char* end;
        int32_t type;
        double length;
        double diameter;
    } expected[] = {
        {"P1", "A", "B", 101, 10, 100}, {"P2", "B", "C", 101, 20, 200}, {"P3", "C", "A", 101, 30, 300},
        {"U1", "B", "C", 103, 0, 200},  {"V1", "A", "B", 102, 0, 75},   {"V2", "C", "A", 102, 0, 50},
    };
    // The loop runs over graph.edges but also indexes expected, so a surplus edge would read past
    // its end.
    ASSERT_EQ(graph.edges.size(), std::size(expected));
    for (size_t i = 0; i < graph.edges.size(); ++i) {
        const Edge& edge = graph.edges[i];
        EXPECT_EQ(edge.id, expected[i].id) << i;
        EXPECT_EQ(edge.start_id, expected[i].start) << i;
        EXPECT_EQ(edge.end_id, expected[i].end) << i;
        EXPECT_EQ(edge.type, expected[i].type) << i;
        // Pumps and valves have length 0. U1's diameter of 200 is the mean of 100, 200 and 300
        // times the factor 1.
        EXPECT_EQ(edge.length, expected[i].length) << i;
        EXPECT_EQ(edge.diameter, expected[i].diameter) << i;
        EXPECT_EQ(edge.flow, 0.0) << i;
    }
}

// The mean is rounded to float, but the product is not. For 1, 2, 2 the mean 5/3 is stored as
// 1.6666666269302368, and three times that is 4.9999998807907104; a float product would round to 5
// and fail.
TEST(EdgeTable, PumpsGetTheFactorTimesTheFloatMeanOfPipeDiameters) {
    const struct {
        std::vector<double> pipe_diameters;
        float factor;
        float mean;
        double pump_diameter;
    } cases[] = {
        {{100, 200, 300}, 1.5f, 200.0f, 300.0},
        {{1, 2, 2}, 3.0f, 1.6666666269302368f, 4.9999998807907104},
        {{}, 3.0f, 0.0f, 0.0},
        {{100, 250}, 0.0f, 175.0f, 0.0},
        {{0.1, 0.2}, 1.0f, 0.15000000596046448f, 0.15000000596046448},
    };
    for (const auto& c : cases) {
        NetworkBuilder b;
        for (size_t i = 0; i < c.pipe_diameters.size(); ++i) b.pipe(testing::numbered("P", i), "A", "B", 1, c.pipe_diameters[i]);
        b.pump("U1", "A", "B").pump("U2", "B", "A");
        GraphTables graph;
        buildGraphTables(b.network, c.factor, graph);
        EXPECT_EQ(graph.pipe_mean_diameter, c.mean) << c.pipe_diameters.size() << " pipes";
        // Pumps follow the pipes, so the edges from the pipe count onwards are U1 and U2.
        for (size_t i = c.pipe_diameters.size(); i < graph.edges.size(); ++i) {
            EXPECT_EQ(graph.edges[i].diameter, c.pump_diameter) << "factor " << c.factor;
        }
    }
}

TEST(FindVertex, FirstVertexWithExactlyEqualBytes) {
    NetworkBuilder b;
    // Six coordinates give vertices 0 to 5. The second "A" is vertex 2, but the lookup must answer
    // 0, the first one.
    b.coordinate("A").coordinate("B").coordinate("A").coordinate("a").coordinate("").coordinate(std::string("N\0X", 3));
    GraphTables graph;
    buildGraphTables(b.network, 1.0f, graph);
    const struct {
        // A std::string keeps the NUL in "N\0X". Looking up "N" must give -1, which a comparison
        // that stopped at the NUL would get wrong.
        std::string id;
        int32_t vertex;
    } cases[] = {
        {"A", 0}, {"B", 1}, {"a", 3}, {"", 4}, {std::string("N\0X", 3), 5}, {"N", -1}, {"A ", -1}, {"C", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(findVertex(graph, c.id), c.vertex) << c.id;
        // Tables built by hand, without the index, answer the same.
        GraphTables unindexed;
        // Copies the vertices alone, so the lookup has to work from them without the index that
        // buildGraphTables prepares.
        unindexed.vertices = graph.vertices;
        EXPECT_EQ(findVertex(unindexed, c.id), c.vertex) << c.id;
    }
}

}  // namespace
}  // namespace wdn
