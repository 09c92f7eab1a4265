#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "partition/zone_refinement.h"
#include "tests/partition/real_graph_of.h"

namespace wdn {
namespace {

using testing::graphOf;

std::vector<std::tuple<int, int, double>> path(int count) {
    std::vector<std::tuple<int, int, double>> edges;
    for (int v = 0; v + 1 < count; ++v) edges.emplace_back(v, v + 1, 1.0);
    return edges;
}

std::vector<std::tuple<int, int, double>> grid(int side) {
    std::vector<std::tuple<int, int, double>> edges;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            if (c + 1 < side) edges.emplace_back(r * side + c, r * side + c + 1, 1.0);
            if (r + 1 < side) edges.emplace_back(r * side + c, (r + 1) * side + c, 1.0);
        }
    return edges;
}

std::vector<double> loads(const RealGraph& graph, const std::vector<int32_t>& zone, int32_t zone_count) {
    std::vector<double> load(static_cast<size_t>(zone_count), 0.0);
    for (size_t v = 0; v < zone.size(); ++v)
        if (zone[v] >= 0) load[zone[v]] += graph.vertex_weight[v];
    return load;
}

// Every zone non-empty and one piece; vertices of no zone still in none.
void expectWholeZones(const RealGraph& graph, const std::vector<int32_t>& before, const std::vector<int32_t>& zone,
                      int32_t zone_count, const std::string& name) {
    for (size_t v = 0; v < zone.size(); ++v) {
        EXPECT_EQ(before[v] < 0, zone[v] < 0) << name << ": vertex " << v;
        EXPECT_LT(zone[v], zone_count) << name;
    }
    for (int32_t z = 0; z < zone_count; ++z) {
        std::vector<int32_t> stack;
        std::vector<char> seen(zone.size(), 0);
        size_t members = 0;
        for (size_t v = 0; v < zone.size(); ++v) {
            if (zone[v] != z) continue;
            ++members;
            if (stack.empty() && !seen[v]) {
                seen[v] = 1;
                stack.push_back(static_cast<int32_t>(v));
            }
        }
        ASSERT_GT(members, 0u) << name << ": zone " << z << " emptied";
        size_t reached = 0;
        while (!stack.empty()) {
            const int32_t v = stack.back();
            stack.pop_back();
            ++reached;
            for (int32_t e = graph.xadj[v]; e < graph.xadj[v + 1]; ++e) {
                const int32_t w = graph.adjncy[e];
                if (zone[w] != z || seen[w]) continue;
                seen[w] = 1;
                stack.push_back(w);
            }
        }
        EXPECT_EQ(reached, members) << name << ": zone " << z << " split";
    }
}

struct BalanceCase {
    std::string name;
    std::vector<double> weights;
    std::vector<std::tuple<int, int, double>> edges;
    std::vector<int32_t> zone;
    int32_t zone_count;
    double limit;
};

TEST(ZoneBalance, ReachesTheLimitWithoutSplittingAZone) {
    std::vector<BalanceCase> cases;
    cases.push_back({"a path peeled from its border", std::vector<double>(10, 1.0), path(10),
                     {0, 0, 0, 0, 0, 0, 0, 0, 1, 1}, 2, 5.5});
    // Zone 0 is the path 0-1-2-3-4 and zone 1 touches it only at vertex 2, in its middle:
    // no single vertex can leave, only a whole branch through 2, and only 2-3-4 fits.
    cases.push_back({"a border in the middle of a branch",
                     {2.0, 0.1, 0.1, 0.6, 0.6, 0.3, 0.3},
                     {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {2, 5, 1}, {5, 6, 1}},
                     {0, 0, 0, 0, 0, 1, 1}, 2, 2.2});
    // Zone 0 does not touch zone 2: the weight passes through zone 1.
    cases.push_back({"through a zone between", std::vector<double>(9, 1.0), path(9),
                     {0, 0, 0, 0, 0, 1, 1, 2, 2}, 3, 3.3});
    // Rows of a grid with weights rising down the rows; a zone of one vertex stays whole.
    std::vector<double> rising;
    for (int v = 0; v < 36; ++v) rising.push_back(0.1 * (v / 6 + 1));
    std::vector<int32_t> rows;
    for (int v = 0; v < 36; ++v) rows.push_back(v < 24 ? 0 : v < 30 ? 1 : v < 35 ? 2 : 3);
    cases.push_back({"rows of a grid", rising, grid(6), rows, 4, 1.1 * 12.6 / 4});
    // Vertex 6 is in no zone and links zone 0 to zone 1 only through itself.
    cases.push_back({"a vertex of no zone between", std::vector<double>(7, 1.0),
                     {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 6, 1}, {6, 4, 1}, {4, 5, 1}, {3, 4, 1}},
                     {0, 0, 0, 0, 1, 1, -1}, 2, 3.3});
    for (const BalanceCase& c : cases) {
        const RealGraph graph = graphOf(c.weights, c.edges);
        std::vector<int32_t> zone = c.zone;
        const int32_t moved = balanceZones(graph, zone, c.zone_count, c.limit);
        EXPECT_GT(moved, 0) << c.name;
        expectWholeZones(graph, c.zone, zone, c.zone_count, c.name);
        const std::vector<double> load = loads(graph, zone, c.zone_count);
        EXPECT_LE(*std::max_element(load.begin(), load.end()), c.limit + 1e-9) << c.name;
        std::vector<int32_t> again = c.zone;
        balanceZones(graph, again, c.zone_count, c.limit);
        EXPECT_EQ(again, zone) << c.name << ": same input, same zones";
    }
}

TEST(ZoneBalance, AVertexHeavierThanTheLimitKeepsItsZoneAndNoOtherRises) {
    // Vertex 0 alone weighs more than the limit: its zone sheds everything else, and the
    // other zone takes it without going above the limit.
    const RealGraph graph = graphOf({10, 1, 1, 1, 1, 1}, path(6));
    std::vector<int32_t> zone = {0, 0, 0, 1, 1, 1};
    balanceZones(graph, zone, 2, 8.25);
    EXPECT_EQ(zone, (std::vector<int32_t>{0, 1, 1, 1, 1, 1}));

    // Nothing can move at all: both zones keep what they have.
    const RealGraph pair = graphOf({5, 1}, path(2));
    std::vector<int32_t> two = {0, 1};
    EXPECT_EQ(balanceZones(pair, two, 2, 3.3), 0);
    EXPECT_EQ(two, (std::vector<int32_t>{0, 1}));
}

TEST(ZoneCut, MovesLowerTheCutWithinTheLimitAndKeepZonesWhole) {
    struct Case {
        std::string name;
        double limit;
        std::vector<int32_t> expected;
    };
    // Zone 0 is the triangle 0-1-2 with vertex 3 hanging from 0. Vertex 2 is linked to 6 in
    // zone 1 by a heavy link and moves first; vertex 3 is linked twice to zone 1 (4, 5) and
    // once to its own; with 2 and 3 gone, vertex 0 is linked more to zone 1 too. How far
    // this goes is what the limit on zone 1 allows.
    const RealGraph graph =
        graphOf({1, 1, 1, 1, 1, 1, 1},
                {{0, 1, 1}, {1, 2, 1}, {2, 0, 1}, {0, 3, 1}, {3, 4, 1}, {3, 5, 1}, {4, 5, 1}, {5, 6, 1}, {2, 6, 5}});
    const std::vector<int32_t> start = {0, 0, 0, 0, 1, 1, 1};
    const std::vector<Case> cases = {
        {"room for all", 10.0, {1, 0, 1, 1, 1, 1, 1}},
        {"room for one", 4.0, {0, 0, 1, 0, 1, 1, 1}},
        {"no room", 3.0, {0, 0, 0, 0, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> zone = start;
        lowerCut(graph, zone, 2, c.limit);
        EXPECT_EQ(zone, c.expected) << c.name;
        expectWholeZones(graph, start, zone, 2, c.name);
    }

    // Vertex 0 would gain most by joining zone 1, but it alone holds vertex 2 to zone 0: a
    // vertex that would split its zone never moves.
    const RealGraph star = graphOf({1, 1, 1, 1, 1}, {{0, 1, 1}, {0, 2, 1}, {0, 3, 9}, {3, 4, 1}, {1, 4, 9}});
    std::vector<int32_t> zone = {0, 0, 0, 1, 1};
    lowerCut(star, zone, 2, 10.0);
    expectWholeZones(star, {0, 0, 0, 1, 1}, zone, 2, "star");
    EXPECT_EQ(zone[0], zone[2]) << "vertex 0 holds vertex 2 to its zone";
}

int64_t linksBetween(const RealGraph& graph, const std::vector<int32_t>& zone) {
    int64_t links = 0;
    for (size_t v = 0; v < zone.size(); ++v)
        for (int32_t e = graph.xadj[v]; e < graph.xadj[v + 1]; ++e) links += zone[graph.adjncy[e]] != zone[v];
    return links / 2;
}

TEST(ZonePairs, ABorderNoSingleMoveCanShortenIsDrawnAnew) {
    // Two 3 x 3 grids (0-8, 9-17) joined corner to corner by one link, 8-9. Zone 0 is the
    // first two rows of the first grid, zone 1 the rest: three links cross, and no single
    // vertex lowers that. Drawn anew, the border is the one link between the grids.
    std::vector<std::tuple<int, int, double>> edges = grid(3);
    for (const auto& [a, b, w] : grid(3)) edges.emplace_back(a + 9, b + 9, w);
    edges.emplace_back(8, 9, 1.0);
    const RealGraph graph = graphOf(std::vector<double>(18, 1.0), edges);
    const std::vector<int32_t> start = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::vector<int32_t> zone = start;
    lowerCut(graph, zone, 2, 12.0);
    EXPECT_EQ(zone, start) << "no single move shortens the border";
    EXPECT_GT(resplitPairs(graph, zone, 2, 12.0, 1), 0);
    expectWholeZones(graph, start, zone, 2, "two grids");
    EXPECT_EQ(linksBetween(graph, zone), 1);
    const std::vector<double> load = loads(graph, zone, 2);
    EXPECT_LE(*std::max_element(load.begin(), load.end()), 12.0);

    // Weighted so that the one-link border would put 12 in the first grid's zone, above the
    // limit of 11 that the zoning keeps (6 and 10.5): the new border must stay within it.
    std::vector<double> heavy(18, 1.0);
    for (int v = 9; v < 18; ++v) heavy[v] = 0.5;
    heavy[8] = 4.0;
    const RealGraph weighted = graphOf(heavy, edges);
    zone = start;
    resplitPairs(weighted, zone, 2, 11.0, 1);
    expectWholeZones(weighted, start, zone, 2, "two grids, a limit");
    const std::vector<double> limited = loads(weighted, zone, 2);
    EXPECT_LE(*std::max_element(limited.begin(), limited.end()), 11.0);
    EXPECT_GT(linksBetween(weighted, zone), 1);
}

}  // namespace
}  // namespace wdn
