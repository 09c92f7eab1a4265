/*
 * Checks the scaling of real weights to integers and the contiguous partitioner on small square
 * grids. The scaling cases compare whole result vectors, while the partition tests leave the exact
 * zones open and check properties: sizes, connectivity, and equality of two runs with the same
 * options. The grid helper builds the graph in compressed adjacency form, the partitioner returns
 * one zone per vertex, and the connectivity helper walks the same adjacency to judge each zone. An
 * empty zone passes as connected there, so the size checks beside it are needed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "partition/contiguous_kway.h"

namespace wdn {
namespace {

// Input and expected result of one scaling, where the factor must respect both bounds. For {0.8,
// 0.4, 1.6} with largest 1000 it is 1000 / 1.6 = 625, giving 500, 250 and 1000. For {1, 1, 2} with
// total 40 it is 40 / 4 = 10, because 1000 / 2 = 500 would overshoot the sum.
struct ScalingCase {
    const char* name;
    std::vector<double> values;
    int64_t largest;
    int64_t total;
    std::vector<int32_t> expected;
};

TEST(WeightScaling, RatiosKeptAndNothingPositiveBecomesZero) {
    const std::vector<ScalingCase> cases = {
        // Diameters below 1 keep their ratios 2 : 1 : 4 exactly.
        {"diameters below 1", {0.8, 0.4, 1.6}, 1000, 1 << 30, {500, 250, 1000}},
        {"demands below 1", {0.3, 0.6, 0.15, 0.0}, 1 << 20, 1 << 30, {524288, 1048576, 262144, 0}},
        // The total bound takes over from the largest value.
        {"total bound", {1.0, 1.0, 2.0}, 1000, 40, {10, 10, 20}},
        // A value far below the largest rounds to 0 but is kept at 1.
        {"tiny beside large", {1e-9, 1.0}, 1000, 1 << 30, {1, 1000}},
        {"negative and NaN count nothing", {-2.0, 0.5, std::numeric_limits<double>::quiet_NaN()}, 10, 100, {0, 10, 0}},
        {"all zero", {0.0, 0.0}, 10, 100, {0, 0}},
    };
    for (const ScalingCase& c : cases)
        EXPECT_EQ(scaleToIntegers(c.values, c.largest, c.total), c.expected) << c.name;
}

// A 6 x 6 grid, vertex weights rising along the rows, unit edges.
RealGraph grid(int side) {
    RealGraph graph;
    graph.xadj.push_back(0);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            const int v = r * side + c;
            for (const int w : {v - side, v - 1, v + 1, v + side}) {
                if (w < 0 || w >= side * side) continue;
                // Left of column 0 and right of the last column lies a valid index of another row,
                // which the range test above lets through: with side 6, vertex 6 must not be
                // linked to w = 5.
                if ((w == v - 1 && c == 0) || (w == v + 1 && c == side - 1)) continue;
                graph.adjncy.push_back(w);
                graph.edge_weight.push_back(0.5);
            }
            // Pushed once per vertex after its neighbours, so vertex v owns the entries from
            // xadj[v] up to xadj[v + 1]. Each edge is stored from both of its ends.
            graph.xadj.push_back(static_cast<int32_t>(graph.adjncy.size()));
            graph.vertex_weight.push_back(0.1 * (r + 1));
        }
    return graph;
}

// Flood fill from the zone's first vertex that never leaves the zone; the zone is connected when
// the fill reaches as many vertices as the zone has. Without members this compares 0 with 0 and
// returns true.
bool zoneConnected(const RealGraph& graph, const std::vector<int32_t>& part, int32_t zone) {
    std::vector<char> seen(part.size(), 0);
    std::vector<int32_t> stack;
    size_t members = 0;
    for (size_t v = 0; v < part.size(); ++v) members += part[v] == zone;
    for (size_t v = 0; v < part.size() && stack.empty(); ++v)
        if (part[v] == zone) {
            stack.push_back(static_cast<int32_t>(v));
            seen[v] = 1;
        }
    size_t reached = stack.size();
    while (!stack.empty()) {
        const int32_t v = stack.back();
        stack.pop_back();
        for (int32_t e = graph.xadj[v]; e < graph.xadj[v + 1]; ++e) {
            const int32_t w = graph.adjncy[e];
            if (part[w] != zone || seen[w]) continue;
            // Marked when pushed, not when popped; otherwise a vertex met from two neighbours
            // would be counted twice.
            seen[w] = 1;
            ++reached;
            stack.push_back(w);
        }
    }
    return reached == members;
}

TEST(ContiguousKway, ZonesAreConnectedCoverEveryZoneAndRepeatWithTheSeed) {
    const RealGraph graph = grid(6);
    for (const int32_t zones : {1, 2, 4, 6}) {
        const std::vector<int32_t> part = partitionContiguous(graph, {zones, 0.10, 7});
        ASSERT_EQ(part.size(), 36u);
        std::vector<int32_t> size(zones, 0);
        for (const int32_t z : part) {
            // These two must stop the test, since z indexes size right after them.
            ASSERT_GE(z, 0);
            ASSERT_LT(z, zones);
            ++size[z];
        }
        for (int32_t z = 0; z < zones; ++z) {
            EXPECT_GT(size[z], 0) << zones << " zones, zone " << z;
            EXPECT_TRUE(zoneConnected(graph, part, z)) << zones << " zones, zone " << z;
        }
        EXPECT_EQ(partitionContiguous(graph, {zones, 0.10, 7}), part) << zones;
    }
}

TEST(ContiguousKway, VerticesWithoutDemandStillCount) {
    // No demand anywhere: the zones still come out of about equal vertex counts.
    RealGraph graph = grid(6);
    graph.vertex_weight.assign(graph.vertex_weight.size(), 0.0);
    const std::vector<int32_t> part = partitionContiguous(graph, {4, 0.10, 7});
    std::vector<int32_t> size(4, 0);
    for (const int32_t z : part) ++size[z];
    // The mean is 36 / 4 = 9 and 10 % over it is 9.9, which the limit of 10 rounds up to a whole
    // vertex. Even with three zones at 10 the fourth keeps 6.
    for (const int32_t count : size) EXPECT_LE(count, 10) << "36 vertices in 4 zones, 10 % over the mean at most";
}

TEST(ContiguousKway, TargetSharesSetTheZonesWeights) {
    // Equal vertex weights on a 8 x 8 grid; a quarter and three quarters of them asked for.
    RealGraph graph = grid(8);
    graph.vertex_weight.assign(graph.vertex_weight.size(), 1.0);
    for (const std::vector<double>& shares : {std::vector<double>{0.25, 0.75}, std::vector<double>{0.5, 0.5}}) {
        const std::vector<int32_t> part = partitionContiguous(graph, {2, 0.10, 7, shares});
        ASSERT_EQ(part.size(), 64u);
        std::vector<int32_t> size(2, 0);
        for (const int32_t z : part) ++size[z];
        for (int32_t z = 0; z < 2; ++z) {
            // For a share of 0.25 the bound is 64 * 0.25 * 1.10 + 1 = 18.6, for 0.75 it is 53.8.
            // As the sizes add up to 64, the upper bounds also force at least 11 and 46 vertices,
            // so neither zone can be empty.
            EXPECT_LE(size[z], 64 * shares[z] * 1.10 + 1) << shares[0] << ", zone " << z;
            EXPECT_TRUE(zoneConnected(graph, part, z)) << shares[0] << ", zone " << z;
        }
    }
}

}  // namespace
}  // namespace wdn
