#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "partition/zone_chains.h"
#include "partition/zone_refinement.h"
#include "tests/partition/real_graph_of.h"

namespace wdn {
namespace {

using testing::graphOf;

double heaviest(const RealGraph& graph, const std::vector<int32_t>& zone, size_t zone_count) {
    std::vector<double> load(zone_count, 0.0);
    for (size_t v = 0; v < zone.size(); ++v)
        if (zone[v] >= 0) load[zone[v]] += graph.vertex_weight[v];
    return *std::max_element(load.begin(), load.end());
}

// Streets of a small town: a row of four junctions (0-3), a row of three below (4-6) and two
// below that (7, 8), a source (9) at the end of the first row and a tank (10) on junction 2.
//   9 - 0 - 1 - 2 - 3        (10 on 2)
//           |   |   |
//           4 - 5 - 6
//           |   |
//           7 - 8
// Demands 150, 150, 100 on the first row, 150, 200, 150 and 100, 100 below: 1,100 in all, 275
// for each of four zones. The zoning given, {9,0,1,4} 300, {2,3,10} 250, {5,6} 350, {7,8} 200,
// is where METIS and the single moves stop: every vertex that could leave the heaviest zone
// is heavier than the room of the zone it would join. Only a ring of moves through all four
// zones (6 to the second, 2 to the first, 4 to the last, 8 back to the heaviest) reaches
// 300 at most.
const std::vector<double> town_demand = {0, 150, 150, 100, 150, 200, 150, 100, 100, 0, 0};
const std::vector<std::pair<int32_t, int32_t>> town_streets = {{9, 0}, {0, 1}, {1, 2}, {2, 3}, {1, 4}, {2, 5}, {3, 6},
                                                               {4, 5}, {5, 6}, {4, 7}, {5, 8}, {7, 8}, {10, 2}};
const std::vector<int32_t> town_zones = {0, 0, 1, 1, 0, 2, 2, 3, 3, 0, 1};

TEST(ZoneChains, ChainsOfMovesLowerTheHeaviestZoneWhereSingleMovesCannot) {
    // A main 0-1-2-3-4-5-6: zone 0 holds 4 units on 0-1-2 and weightless 3 and 4 before zone
    // 1's 5-6: the border passes along 4 and 3 before 2 can go.
    const std::vector<std::pair<int32_t, int32_t>> weightless_main = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}};
    struct Case {
        std::string what;
        RealGraph graph;
        std::vector<int32_t> zone;
        std::vector<char> fixed;
        std::vector<char> takes;
        double limit;
        double heaviest_after;  // what the chains reach
        bool single_moves_reach;  // whether balanceZones alone reaches the limit too
    };
    const std::vector<Case> cases = {
        {"a ring of moves through every zone", graphOf(town_demand, town_streets), town_zones, {}, {1, 1, 1, 1},
         302.5, 300.0, false},
        {"within the limit nothing moves", graphOf(town_demand, town_streets), town_zones, {}, {1, 1, 1, 1}, 350.0,
         350.0, true},
        // Every chain begins with a vertex of the heaviest zone.
        {"the heaviest zone's vertices fixed", graphOf(town_demand, town_streets), town_zones,
         {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}, {1, 1, 1, 1}, 302.5, 350.0, false},
        // Zone 3 neither gives nor takes: no ring passes through it.
        {"a zone that takes no part", graphOf(town_demand, town_streets), town_zones, {}, {1, 1, 1, 0}, 302.5, 350.0,
         false},
        {"the border passes along weightless vertices", graphOf({2, 1, 1, 0, 0, 1, 1}, weightless_main),
         {0, 0, 0, 0, 0, 1, 1}, {}, {1, 1}, 3.3, 3.0, true},
    };
    for (const Case& c : cases) {
        const size_t zone_count = c.takes.size();
        std::vector<int32_t> zone = c.zone;
        const double before = heaviest(c.graph, zone, zone_count);
        const int32_t moved = chainHeaviestZones(c.graph, c.fixed, c.takes, c.limit, 6, zone);
        EXPECT_EQ(moved > 0, zone != c.zone) << c.what;
        EXPECT_DOUBLE_EQ(heaviest(c.graph, zone, zone_count), c.heaviest_after) << c.what;
        EXPECT_LE(heaviest(c.graph, zone, zone_count), before) << c.what;
        EXPECT_EQ(piecesPerZone(c.graph, zone, static_cast<int32_t>(zone_count)),
                  std::vector<int32_t>(zone_count, 1))
            << c.what << ": every zone one piece, none emptied";
        for (size_t v = 0; v < zone.size(); ++v) {
            const bool stays = (!c.fixed.empty() && c.fixed[v]) || !c.takes[c.zone[v]] || !c.takes[zone[v]];
            if (stays) {
                EXPECT_EQ(zone[v], c.zone[v]) << c.what << ": vertex " << v;
            }
        }
        std::vector<int32_t> again = c.zone;
        chainHeaviestZones(c.graph, c.fixed, c.takes, c.limit, 6, again);
        EXPECT_EQ(again, zone) << c.what << ": same input, same zones";
        // What the single moves of the balancing reach on the same zones.
        std::vector<int32_t> single = c.zone;
        balanceZones(c.graph, single, static_cast<int32_t>(zone_count), c.limit);
        EXPECT_EQ(heaviest(c.graph, single, zone_count) <= c.limit, c.single_moves_reach) << c.what;
    }
}

TEST(ZoneChains, ChainsNoLongerThanAllowed) {
    // The town's ring takes four moves: three are not enough, and nothing is taken.
    const RealGraph graph = graphOf(town_demand, town_streets);
    for (const auto& [longest, heaviest_after] : std::vector<std::pair<int32_t, double>>{{3, 350.0}, {4, 300.0}}) {
        std::vector<int32_t> zone = town_zones;
        chainHeaviestZones(graph, {}, {1, 1, 1, 1}, 302.5, longest, zone);
        EXPECT_DOUBLE_EQ(heaviest(graph, zone, 4), heaviest_after) << longest;
    }
}

}  // namespace
}  // namespace wdn
