#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <cstdint>
#include <tuple>
#include <utility>
#include <string>
#include <vector>

#include "partition/zone_refinement.h"
#include "tests/partition/real_graph_of.h"
#include "zones/design_border_shift.h"
#include "zones/design_check.h"
#include "zones/design_feeding.h"
#include "zones/design_options.h"
#include "zones/design_rebalance.h"
#include "zones/design_resplit.h"
#include "zones/design_run.h"
#include "zones/design_zones.h"

namespace wdn {
namespace {

using testing::graphOf;

// A model of junctions N0.. joined by pipes given as (start, end, diameter).
ZoneModel chain(int nodes, const std::vector<std::tuple<int, int, double>>& pipes) {
    ZoneModel model;
    for (int v = 0; v < nodes; ++v) model.nodes.push_back({std::string("N").append(std::to_string(v)), NodeKind::junction, {}, 1.0, -1});
    for (size_t i = 0; i < pipes.size(); ++i) {
        ZoneLink link;
        link.id = std::string("L").append(std::to_string(i));
        link.start = std::get<0>(pipes[i]);
        link.end = std::get<1>(pipes[i]);
        link.diameter = std::get<2>(pipes[i]);
        model.links.push_back(link);
    }
    return model;
}

SupplyRequest supplyRequest(const ZoneModel& model, const DesignBase& base, std::vector<int32_t> zone,
                            std::vector<char> root) {
    SupplyRequest request;
    request.model = &model;
    request.base = &base;
    request.joining.assign(model.links.size(), 1);
    request.check_valve.assign(model.links.size(), 0);
    request.zone = std::move(zone);
    request.zone_count = static_cast<int32_t>(root.size());
    request.root = std::move(root);
    return request;
}

// A zoning request over the adjacency: every link of weight 1, no node left out.
ZoningRequest zoningRequest(const NodeAdjacency& adjacency, size_t link_count, std::vector<double> node_weight) {
    ZoningRequest request;
    request.adjacency = &adjacency;
    request.link_weight.assign(link_count, 1.0);
    request.left_out.assign(node_weight.size(), 0);
    request.node_weight = std::move(node_weight);
    return request;
}

TEST(DesignZones, AStrayPieceJoinsTheZoneItSharesMostWith) {
    // 0-1-2-3-4-5 in a row; zone 0 holds {0,1} and the stray {4,5}, zone 1 holds {2,3}.
    // Link 3-4 is the only way out of the stray piece, so it joins zone 1.
    const ZoneModel model = chain(6, {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {4, 5, 1}});
    const NodeAdjacency adjacency = nodeAdjacency(model, std::vector<char>(model.links.size(), 1));
    ZoningRequest request = zoningRequest(adjacency, model.links.size(), {1, 1, 1, 1, 0.5, 0.5});
    Zoning zoning;
    zoning.zone = {0, 0, 1, 1, 0, 0};
    zoning.zone_count = 2;
    EXPECT_EQ(joinStrayPieces(request, zoning), 1);
    EXPECT_EQ(zoning.zone, (std::vector<int32_t>{0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(zonePieces(adjacency, zoning.zone, zoning.zone_count), (std::vector<int32_t>{1, 1}));

    // The heavier piece is the one kept: here the piece {4,5} outweighs {0,1}.
    request.node_weight = {0.1, 0.1, 1, 1, 2, 2};
    zoning.zone = {0, 0, 1, 1, 0, 0};
    zoning.zone_count = 2;
    EXPECT_EQ(joinStrayPieces(request, zoning), 1);
    EXPECT_EQ(zoning.zone, (std::vector<int32_t>{0, 0, 0, 0, 1, 1})) << "renumbered by first node";
}

TEST(DesignZones, RefinementNeverSplitsAZone) {
    // A star: centre 0 with leaves 1..4, and a second zone {5,6} joined to leaf 4 by a heavy
    // link and to the centre by another. Leaf 4 moves over; then moving the centre too would
    // lower the cut further but split zone 0 into its leaves: it must stay.
    const ZoneModel model = chain(7, {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 4, 1}, {4, 5, 10}, {5, 6, 1}, {0, 5, 3}});
    const NodeAdjacency adjacency = nodeAdjacency(model, std::vector<char>(model.links.size(), 1));
    ZoningRequest request;
    request.adjacency = &adjacency;
    request.link_weight = {1, 1, 1, 1, 10, 1, 6};
    request.node_weight.assign(7, 1.0);
    request.left_out.assign(7, 0);
    request.balance = 10.0;
    Zoning zoning;
    zoning.zone = {0, 0, 0, 0, 0, 1, 1};
    zoning.zone_count = 2;
    refineZones(request, zoning);
    EXPECT_EQ(zoning.zone[0], zoning.zone[1]);
    EXPECT_EQ(zonePieces(adjacency, zoning.zone, zoning.zone_count), (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(zoning.zone[4], 1) << "leaf 4 is held by the heavy link to zone 1";
}

TEST(DesignZones, ZonesShareOutOverComponentsByDemand) {
    struct Case {
        std::vector<double> demand;
        std::vector<int32_t> junctions;
        int32_t requested;
        std::vector<int32_t> expected;
    };
    const std::vector<Case> cases = {
        {{30, 10}, {100, 100}, 4, {3, 1}},
        {{1, 1, 1}, {5, 5, 5}, 2, {1, 1, 1}},       // every component needs a zone of its own
        {{90, 10}, {2, 50}, 8, {2, 6}},             // no more zones than demand junctions
        {{0, 5}, {0, 5}, 3, {1, 3}},                // a component without demand is a zone beyond those asked
        {{50, 49, 1}, {10, 10, 10}, 5, {2, 2, 1}},
        // The heaviest zone as light as it can be: 2 of 2 beside 6 of 4, not 2 of 1 beside 6 of 5.
        {{1, 2, 6}, {50, 50, 50}, 7, {1, 2, 4}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zonesPerComponent(c.demand, c.junctions, c.requested), c.expected) << c.requested;
}

// Two street grids, side x side junctions each and not linked to each other, with demands
// that rise across each grid and one junction of no demand in every row.
ZoneModel twoGrids(int side) {
    std::vector<std::tuple<int, int, double>> pipes;
    for (int g = 0; g < 2; ++g)
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c) {
                const int v = g * side * side + r * side + c;
                if (c + 1 < side) pipes.emplace_back(v, v + 1, 0.1 + 0.05 * ((r + c) % 4));
                if (r + 1 < side) pipes.emplace_back(v, v + side, 0.3);
            }
    return chain(2 * side * side, pipes);
}

TEST(DesignZones, FormedZonesAreWholeWithinTheBoundPerComponentAndRepeatable) {
    const int side = 12;
    const ZoneModel model = twoGrids(side);
    const NodeAdjacency adjacency = nodeAdjacency(model, std::vector<char>(model.links.size(), 1));
    ZoningRequest request;
    request.adjacency = &adjacency;
    request.link_weight = linkWeights(model);
    for (size_t v = 0; v < model.nodes.size(); ++v)
        request.node_weight.push_back(v % side == 5 ? 0.0 : 0.2 + 0.01 * static_cast<double>(v % (side * side)));
    request.left_out.assign(model.nodes.size(), 0);
    int32_t component_count = 0;
    request.component = components(adjacency, request.left_out, component_count);
    ASSERT_EQ(component_count, 2);
    for (const int32_t zones : {2, 5, 8}) {
        request.component_zones = zonesPerComponent({1.0, 1.0}, {100, 100}, zones * 2);
        const Zoning zoning = formZones(request);
        ASSERT_TRUE(zoning.partitioned);
        ASSERT_EQ(zoning.zone_count, zones * 2);
        EXPECT_EQ(zonePieces(adjacency, zoning.zone, zoning.zone_count), std::vector<int32_t>(zones * 2, 1));
        // Recomputed: the largest zone's demand over the mean, within the bound.
        std::vector<double> load(static_cast<size_t>(zoning.zone_count), 0.0);
        double total = 0.0;
        for (size_t v = 0; v < model.nodes.size(); ++v) {
            load[zoning.zone[v]] += request.node_weight[v];
            total += request.node_weight[v];
        }
        const double imbalance = *std::max_element(load.begin(), load.end()) * zoning.zone_count / total;
        EXPECT_NEAR(zoning.imbalance, imbalance, 1e-9) << zones;
        EXPECT_LE(imbalance, 1.0 + request.balance + 1e-9) << zones;
        // No zone spans the two grids.
        for (size_t v = 0; v < model.nodes.size(); ++v)
            EXPECT_EQ(zoning.zone[v] < zones, zoning.zone[0] < zones ? v < model.nodes.size() / 2 : v >= model.nodes.size() / 2);
        EXPECT_EQ(formZones(request).zone, zoning.zone) << "same input and seed, same zones";
    }
}

// A small town's streets (9 the source, 10 a tank on 2), 275 units of demand per zone of four:
//   9 - 0 - 1 - 2 - 3
//           |   |   |
//           4 - 5 - 6
//           |   |
//           7 - 8
ZoneModel smallTown() {
    return chain(11, {{9, 0, 18}, {0, 1, 18}, {1, 2, 14}, {2, 3, 10}, {1, 4, 10}, {2, 5, 12}, {3, 6, 8}, {4, 5, 10},
                      {5, 6, 12}, {4, 7, 8}, {5, 8, 6}, {7, 8, 6}, {10, 2, 18}});
}
const std::vector<double> town_demand = {0, 150, 150, 100, 150, 200, 150, 100, 100, 0, 0};

TEST(DesignZones, SmallNetworksGetTheZonesAskedForWithinTheBound) {
    // In the small town METIS and single moves stop at 350 in the heaviest zone; a ring of
    // moves through all four zones brings it to 300 (1.09).
    const ZoneModel town = smallTown();
    // Eight junctions with one loop, 0-2-5-4: METIS leaves zones empty here, and without the
    // heaviest zone divided the zoning kept has three zones.
    const ZoneModel branched =
        chain(8, {{0, 1, 1}, {0, 2, 1}, {1, 3, 1}, {0, 4, 1}, {2, 5, 1}, {3, 6, 1}, {4, 7, 1}, {5, 4, 1}});
    struct Case {
        const char* what;
        const ZoneModel* model;
        std::vector<double> demand;
        int32_t zones;
    };
    const std::vector<Case> cases = {
        {"a ring of moves through every zone", &town, town_demand, 4},
        {"zones METIS leaves empty", &branched, {1, 2, 2, 1, 1, 1, 2, 1}, 4},
    };
    for (const Case& c : cases) {
        const NodeAdjacency adjacency = nodeAdjacency(*c.model, std::vector<char>(c.model->links.size(), 1));
        ZoningRequest request = zoningRequest(adjacency, c.model->links.size(), c.demand);
        request.link_weight = linkWeights(*c.model);
        int32_t component_count = 0;
        request.component = components(adjacency, request.left_out, component_count);
        request.component_zones = {c.zones};
        const Zoning zoning = formZones(request);
        ASSERT_TRUE(zoning.partitioned) << c.what;
        ASSERT_EQ(zoning.zone_count, c.zones) << c.what;
        EXPECT_EQ(zonePieces(adjacency, zoning.zone, zoning.zone_count), std::vector<int32_t>(c.zones, 1)) << c.what;
        std::vector<double> load(static_cast<size_t>(zoning.zone_count), 0.0);
        for (size_t v = 0; v < c.demand.size(); ++v) load[zoning.zone[v]] += c.demand[v];
        const double total = std::accumulate(c.demand.begin(), c.demand.end(), 0.0);
        const double imbalance = *std::max_element(load.begin(), load.end()) * zoning.zone_count / total;
        EXPECT_NEAR(zoning.imbalance, imbalance, 1e-9) << c.what;
        EXPECT_LE(imbalance, 1.0 + request.balance) << c.what;
        EXPECT_EQ(formZones(request).zone, zoning.zone) << c.what << ": same input and seed, same zones";
    }
}

TEST(DesignZones, RefinementKeepsChainsOfMovesOnlyWhereTheyReachTheBound) {
    // The small town zoned as METIS and the single moves leave it: the ring of moves reaches
    // 300 (1.09), within a balance of 0.10 but not of 0.05, where the zones stay as they were.
    const ZoneModel town = smallTown();
    const NodeAdjacency adjacency = nodeAdjacency(town, std::vector<char>(town.links.size(), 1));
    const std::vector<double>& demand = town_demand;
    const std::vector<int32_t> formed = {0, 0, 1, 1, 0, 2, 2, 3, 3, 0, 1};
    for (const auto& [balance, heaviest] : std::vector<std::pair<double, double>>{{0.10, 300.0}, {0.05, 350.0}}) {
        ZoningRequest request = zoningRequest(adjacency, town.links.size(), demand);
        request.balance = balance;
        Zoning zoning;
        zoning.zone = formed;
        zoning.zone_count = 4;
        refineZones(request, zoning);
        std::vector<double> load(4, 0.0);
        for (size_t v = 0; v < demand.size(); ++v) load[zoning.zone[v]] += demand[v];
        EXPECT_DOUBLE_EQ(*std::max_element(load.begin(), load.end()), heaviest) << balance;
        EXPECT_EQ(zonePieces(adjacency, zoning.zone, zoning.zone_count), std::vector<int32_t>(4, 1)) << balance;
    }
}

TEST(DesignSupply, TwoZonesWhoseFlowsRunIntoEachOtherGetOneFeederEach) {
    // Root zone 0 = {N0}; zones 1 = {N1,N2} and 2 = {N3,N4}. Pipe L3 carries water from
    // zone 1 into zone 2 and L4 from zone 2 into zone 1: chosen by inflow alone, the two
    // zones would feed each other. The tree feeds both from zone 0.
    ZoneModel model = chain(5, {{0, 1, 1}, {0, 3, 1}, {1, 2, 1}, {2, 3, 1}, {4, 1, 1}, {3, 4, 1}});
    DesignBase base;
    base.mean_flow = {1.0, 1.0, 5.0, 9.0, 9.0, 5.0};
    base.source = {1, 0, 0, 0, 0};
    SupplyRequest request = supplyRequest(model, base, {0, 1, 1, 2, 2}, {1, 0, 0});
    const Supply supply = planSupply(request);
    EXPECT_EQ(supply.parent, (std::vector<int32_t>{-1, 0, 0}));
    EXPECT_EQ(supply.inlets[1], (std::vector<int32_t>{0}));
    EXPECT_EQ(supply.inlets[2], (std::vector<int32_t>{1}));
    EXPECT_EQ(supply.role[3], DesignRole::valve);
    EXPECT_EQ(supply.role[4], DesignRole::valve);

    // A check valve that lets water only out of zone 2 cannot be its inlet.
    request.check_valve[1] = 1;
    model.links[1].start = 3;
    model.links[1].end = 0;
    base.mean_flow[1] = -1.0;
    const Supply checked = planSupply(request);
    EXPECT_TRUE(checked.inlets[2].empty());
    EXPECT_EQ(checked.role[1], DesignRole::open_check_valve);
}

TEST(DesignRepair, FailingZonesGetAnInletOrMergeAlongTheSupplyTree) {
    // N0 (source) - N1 | N2 | N3 - N4, a chain of zones 0 = {N0, N1}, 1 = {N2}, 2 = {N3, N4},
    // with two parallel links between zones 1 and 2. Zone 1 is fed by 0, zone 2 by 1.
    ZoneModel model = chain(5, {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {2, 3, 1}, {3, 4, 1}});
    DesignBase base;
    base.mean_flow = {3, 3, 2, 1, 1};
    base.source = {1, 0, 0, 0, 0};
    SupplyRequest request = supplyRequest(model, base, {0, 0, 1, 2, 2}, {1, 0, 0});
    Supply supply = planSupply(request);
    ASSERT_EQ(supply.inlets[2], (std::vector<int32_t>{2}));

    // Zone 2 fails: its parent's next link, L3, becomes its second inlet.
    RepairRound round = repairFailingZones({0, 0, 1}, 2, -1, 1, request, supply);
    EXPECT_EQ(round.actions, (std::vector<std::string>{"zone 3 gets inlet L3"}));
    EXPECT_EQ(supply.inlets[2], (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(supply.role[3], DesignRole::meter);

    // At two inlets it fails again: it merges into zone 1, whose links to it become inner.
    round = repairFailingZones({0, 0, 1}, 2, -1, 1, request, supply);
    EXPECT_EQ(round.actions, (std::vector<std::string>{"zone 3 merged into zone 2"}));
    EXPECT_EQ(request.zone, (std::vector<int32_t>{0, 0, 1, 1, 1}));
    EXPECT_EQ(supply.parent, (std::vector<int32_t>{-1, 0}));
    EXPECT_EQ(supply.role[2], DesignRole::inside);

    // The source zone fails and every neighbour is fed from it. A child that passes does not
    // join it: the source zone is named infeasible and nothing changes.
    round = repairFailingZones({1, 0}, 2, -1, 1, request, supply);
    EXPECT_FALSE(round.changed);
    ASSERT_EQ(round.infeasible.size(), 1u);
    EXPECT_EQ(request.zone_count, 2);

    // A child that fails as well joins it.
    round = repairFailingZones({1, 1}, 2, -1, 1, request, supply);
    EXPECT_EQ(round.actions, (std::vector<std::string>{"zone 2 merged into zone 1"}));
    EXPECT_EQ(request.zone_count, 1);
    EXPECT_TRUE(round.infeasible.empty());

    // Alone, it has nothing left to try: named infeasible, nothing changed.
    round = repairFailingZones({1}, 2, -1, 1, request, supply);
    EXPECT_FALSE(round.changed);
    ASSERT_EQ(round.infeasible.size(), 1u);
    EXPECT_EQ(round.infeasible[0].first, 0);
}

TEST(DesignRepair, AMergedZoneSplitsInTwoAndMergesBackWhenTheSplitFails) {
    // N0 (source) - N1 - N2 - N3 | N4 - N5: zone 0 = {N0..N3} holds two zones as formed, zone 1
    // = {N4, N5} is fed from it through L3.
    const ZoneModel model = chain(6, {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {4, 5, 1}});
    DesignBase base;
    base.mean_flow = {5, 4, 3, 2, 1};
    base.source = {1, 0, 0, 0, 0, 0};
    const NodeAdjacency adjacency = nodeAdjacency(model, std::vector<char>(model.links.size(), 1));
    const ZoningRequest zoning = zoningRequest(adjacency, model.links.size(), {0, 1, 1, 1, 1, 1});
    SupplyRequest request = supplyRequest(model, base, {0, 0, 0, 0, 1, 1}, {1, 0});
    Supply supply = planSupply(request);
    const SupplyRequest merged_request = request;
    const Supply merged_supply = supply;
    std::vector<std::string> actions;

    // A zone that holds one zone as formed is never split.
    HeldZones fresh(2);
    EXPECT_TRUE(splitMergedZones(fresh, zoning, 2, 1, request, supply, actions).empty());

    HeldZones held(2);
    held.formed[0] = 2;
    std::vector<SplitTrial> trials = splitMergedZones(held, zoning, 2, 1, request, supply, actions);
    ASSERT_EQ(trials.size(), 1u);
    EXPECT_EQ(actions, (std::vector<std::string>{"zone 1 split again into zones 1 and 3"}));
    EXPECT_EQ(request.zone_count, 3);
    EXPECT_EQ(held.formed, (std::vector<int32_t>{1, 1, 1}));
    // Along the chain the halves are N0..Nk (with the source, position 0) and the rest (new,
    // position 2), fed from the first through the one link between them; zone 1's inlet L3
    // now comes from the far half, which feeds it.
    int32_t border = 0;
    while (request.zone[border + 1] == 0) ++border;
    ASSERT_LT(border, 3);
    for (int32_t v = 0; v <= 3; ++v) EXPECT_EQ(request.zone[v], v <= border ? 0 : 2) << v;
    EXPECT_EQ(request.root, (std::vector<char>{1, 0, 0}));
    EXPECT_EQ(supply.parent, (std::vector<int32_t>{-1, 2, 0}));
    EXPECT_EQ(supply.inlets[2], (std::vector<int32_t>{border}));
    EXPECT_EQ(supply.inlets[1], (std::vector<int32_t>{3}));
    for (int32_t link = 0; link < 5; ++link)
        EXPECT_EQ(supply.role[link], link == border || link == 3 ? DesignRole::meter : DesignRole::inside) << link;

    // The check passes: nothing to merge back.
    actions.clear();
    EXPECT_FALSE(settleSplits(held, trials, {0, 0, 0}, 1, request, supply, actions));
    EXPECT_EQ(request.zone_count, 3);

    // The zone it feeds fails: the split is merged back to exactly the design that passed, and
    // the zone tries its next border; once its tries are spent it stays merged.
    request = merged_request;
    supply = merged_supply;
    held = HeldZones(2);
    held.formed[0] = 2;
    for (int attempt = 0; attempt < 3; ++attempt) {
        trials = splitMergedZones(held, zoning, 2, 1, request, supply, actions);
        if (trials.empty()) break;
        EXPECT_LT(attempt, 2) << "no more than two tries";
        EXPECT_TRUE(settleSplits(held, trials, {0, 1, 0}, 1, request, supply, actions));
        EXPECT_TRUE(trials.empty());
        EXPECT_EQ(request.zone, merged_request.zone);
        EXPECT_EQ(request.root, merged_request.root);
        EXPECT_EQ(supply.parent, merged_supply.parent);
        EXPECT_EQ(supply.inlets, merged_supply.inlets);
        EXPECT_EQ(supply.role, merged_supply.role);
        EXPECT_EQ(held.formed, (std::vector<int32_t>{2, 1}));
    }
    EXPECT_TRUE(splitMergedZones(held, zoning, 2, 1, request, supply, actions).empty());
}

TEST(DesignRepair, ASplitsNextTryIsADivisionThatDiffersFromTheOnesBefore) {
    // Divisions of hand-made areas, ranked best first: the tries go through the kept ones.
    const std::vector<int32_t> halves = {0, 0, 0, 0, 1, 1, 1, 1};
    const std::vector<int32_t> one_moved = {0, 0, 0, 1, 1, 1, 1, 1};
    const std::vector<int32_t> other = {0, 1, 1, 0, 0, 1, 1, 0};
    const std::vector<int32_t> other_one_moved = {0, 1, 1, 0, 0, 1, 1, 1};
    const std::vector<int32_t> thirds = {0, 0, 0, 1, 1, 1, 2, 2};
    // Parts numbered otherwise and one node moved: still the same division.
    const std::vector<int32_t> thirds_renamed = {0, 0, 2, 2, 2, 2, 1, 1};
    // Two nodes moved: another division.
    const std::vector<int32_t> thirds_shifted = {0, 0, 1, 1, 1, 2, 2, 2};
    std::vector<int32_t> large(60, 0);
    std::fill(large.begin() + 30, large.end(), 1);
    std::vector<int32_t> large_two_moved = large;
    large_two_moved[30] = large_two_moved[31] = 0;
    std::vector<int32_t> large_three_moved = large_two_moved;
    large_three_moved[32] = 0;
    struct Case {
        const char* name;
        std::vector<std::vector<int32_t>> ranked;
        int32_t parts;
        std::vector<size_t> tried;
    };
    const std::vector<Case> cases = {
        {"the second but for one node like the first: the third", {halves, one_moved, other}, 2, {0, 2}},
        {"like the first, ranked after another", {halves, other, one_moved}, 2, {0, 1}},
        {"like the second kept", {halves, other, other_one_moved}, 2, {0, 1}},
        {"the same division twice", {halves, halves}, 2, {0}},
        {"all different", {halves, other}, 2, {0, 1}},
        {"three parts, numbered otherwise", {thirds, thirds_renamed, thirds_shifted}, 3, {0, 2}},
        {"a twentieth of a large area at least", {large, large_two_moved, large_three_moved}, 2, {0, 2}},
        {"none", {}, 2, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(distinctDivisions(c.ranked, c.parts), c.tried) << c.name;
}

// Every zone one piece over the joining links, every fed zone's inlets between it and its
// parent, the parents a tree ending at zones with a source, and the roles those of the zones.
void expectSupplyTree(const NodeAdjacency& adjacency, const SupplyRequest& request, const Supply& supply) {
    EXPECT_EQ(zonePieces(adjacency, request.zone, request.zone_count),
              std::vector<int32_t>(static_cast<size_t>(request.zone_count), 1));
    ASSERT_EQ(supply.parent.size(), static_cast<size_t>(request.zone_count));
    ASSERT_EQ(request.root.size(), static_cast<size_t>(request.zone_count));
    for (int32_t z = 0; z < request.zone_count; ++z) {
        if (supply.parent[z] < 0) {
            EXPECT_TRUE(request.root[z]) << "zone " << z << " has neither a feeder nor a source";
            continue;
        }
        EXPECT_FALSE(supply.inlets[z].empty()) << z;
        for (const int32_t link : supply.inlets[z]) EXPECT_EQ(otherZone(request, link, z), supply.parent[z]) << z;
        int32_t at = z;
        for (int32_t steps = 0; supply.parent[at] >= 0; ++steps) {
            ASSERT_LT(steps, request.zone_count) << "zones feed each other from " << z;
            at = supply.parent[at];
        }
    }
    Supply recomputed = supply;
    assignRoles(request, recomputed);
    EXPECT_EQ(recomputed.role, supply.role);
}

// N0 (source) - N1 - ... in a row, every junction of demand 1, the water running away from
// the source. Held in place: the zoning request points at the adjacency.
struct SourceRow {
    ZoneModel model;
    DesignBase base;
    NodeAdjacency adjacency;
    std::vector<double> demand;
    ZoningRequest zoning;

    explicit SourceRow(int nodes) {
        std::vector<std::tuple<int, int, double>> pipes;
        for (int v = 0; v + 1 < nodes; ++v) pipes.emplace_back(v, v + 1, 1.0);
        model = chain(nodes, pipes);
        for (int i = 0; i + 1 < nodes; ++i) base.mean_flow.push_back(nodes - 1.0 - i);
        base.source.assign(static_cast<size_t>(nodes), 0);
        base.source[0] = 1;
        adjacency = nodeAdjacency(model, std::vector<char>(model.links.size(), 1));
        demand.assign(static_cast<size_t>(nodes), 1.0);
        demand[0] = 0.0;
        zoning = zoningRequest(adjacency, model.links.size(), demand);
    }
    SourceRow(const SourceRow&) = delete;
    SourceRow& operator=(const SourceRow&) = delete;
};

TEST(DesignRepair, ASplitLeftPendingMergesBackToTheZoneThatFedIt) {
    // Zones 1 (N0..N7, the source at N0) and 2 (N8..N15) in a row, both split in two: zone 1
    // into 1 and 3, zone 2 into 2 and 4, zone 2 fed from 3 then. Zone 3 fails and merges back,
    // which moves 4 to 3; later zone 3 (zone 2's far part) fails, and zone 2 is merged back
    // whole, fed from zone 1 again.
    const SourceRow row(16);
    std::vector<int32_t> zone(16, 0);
    std::fill(zone.begin() + 8, zone.end(), 1);
    const SupplyRequest whole_request = supplyRequest(row.model, row.base, zone, {1, 0});
    const Supply whole_supply = planSupply(whole_request);
    SupplyRequest request = whole_request;
    Supply supply = whole_supply;
    HeldZones held(2);
    int32_t tries_left = heavy_split_tries;
    std::vector<std::string> actions;
    std::vector<SplitTrial> trials = splitHeavyZones(held, {0, 1}, tries_left, row.zoning, 2, 1, request, supply, actions);
    ASSERT_EQ(trials.size(), 2u);
    ASSERT_EQ(request.zone_count, 4);
    expectSupplyTree(row.adjacency, request, supply);
    EXPECT_TRUE(settleSplits(held, trials, {0, 0, 1, 0}, 1, request, supply, actions));
    ASSERT_EQ(request.zone_count, 3);
    ASSERT_EQ(trials.size(), 1u);
    expectSupplyTree(row.adjacency, request, supply);
    EXPECT_TRUE(settleSplits(held, trials, {0, 0, 1}, 1, request, supply, actions));
    EXPECT_EQ(request.zone, whole_request.zone);
    EXPECT_EQ(supply.parent, whole_supply.parent);
    EXPECT_EQ(supply.inlets, whole_supply.inlets);
    expectSupplyTree(row.adjacency, request, supply);
}

TEST(DesignRepair, HeavyZonesTryOneBorderMoreWhileTheDesignsTriesLast) {
    // Zones of eight nodes in a row fed by a source at N0, or two such rows side by side.
    const SourceRow row(8);
    const SupplyRequest whole_request = supplyRequest(row.model, row.base, std::vector<int32_t>(8, 0), {1});
    const Supply whole_supply = planSupply(whole_request);
    std::vector<std::string> actions;

    // A zone as formed is split in two, fed as a tree; the split stays when the check passes.
    SupplyRequest request = whole_request;
    Supply supply = whole_supply;
    HeldZones held(1);
    int32_t tries_left = heavy_split_tries;
    EXPECT_TRUE(splitHeavyZones(held, {}, tries_left, row.zoning, 2, 1, request, supply, actions).empty());
    EXPECT_EQ(tries_left, heavy_split_tries);
    std::vector<SplitTrial> trials = splitHeavyZones(held, {0}, tries_left, row.zoning, 2, 1, request, supply, actions);
    ASSERT_EQ(trials.size(), 1u);
    EXPECT_EQ(actions.back(), "zone 1, above the balance bound, split into zones 1 and 2");
    EXPECT_EQ(tries_left, heavy_split_tries - 1);
    EXPECT_EQ(request.zone_count, 2);
    EXPECT_EQ(request.zone[0], 0) << "the part with the source keeps the position";
    expectSupplyTree(row.adjacency, request, supply);
    EXPECT_FALSE(settleSplits(held, trials, {0, 0}, 1, request, supply, actions));
    EXPECT_EQ(request.zone_count, 2);
    EXPECT_EQ(held.formed, (std::vector<int32_t>{1, 1}));

    // Its far part fails: merged back to exactly the zone as it was, which tries no other border.
    request = whole_request;
    supply = whole_supply;
    held = HeldZones(1);
    trials = splitHeavyZones(held, {0}, tries_left, row.zoning, 2, 1, request, supply, actions);
    ASSERT_EQ(trials.size(), 1u);
    EXPECT_TRUE(settleSplits(held, trials, {0, 1}, 1, request, supply, actions));
    EXPECT_EQ(request.zone, whole_request.zone);
    EXPECT_EQ(supply.inlets, whole_supply.inlets);
    EXPECT_EQ(supply.role, whole_supply.role);
    EXPECT_TRUE(splitHeavyZones(held, {0}, tries_left, row.zoning, 2, 1, request, supply, actions).empty());
    EXPECT_TRUE(splitMergedZones(held, row.zoning, 2, 1, request, supply, actions).empty());

    // A merged zone of two whose own two tries failed tries the third border in rank order.
    held = HeldZones(1);
    held.formed[0] = 2;
    std::vector<std::vector<int32_t>> borders;
    for (int attempt = 0; attempt < 2; ++attempt) {
        trials = splitMergedZones(held, row.zoning, 2, 1, request, supply, actions);
        ASSERT_EQ(trials.size(), 1u);
        borders.push_back(request.zone);
        EXPECT_TRUE(settleSplits(held, trials, {0, 1}, 1, request, supply, actions));
    }
    // The halves of the row are all a node apart: the second try is an uneven division.
    int32_t apart = 0;
    for (size_t v = 0; v < borders[0].size(); ++v) apart += borders[0][v] != borders[1][v];
    EXPECT_GE(apart, 2);
    tries_left = 1;
    trials = splitHeavyZones(held, {0}, tries_left, row.zoning, 2, 1, request, supply, actions);
    if (!trials.empty()) {
        EXPECT_NE(request.zone, borders[0]);
        EXPECT_NE(request.zone, borders[1]);
        EXPECT_TRUE(settleSplits(held, trials, {0, 1}, 1, request, supply, actions));
    }
    EXPECT_TRUE(splitHeavyZones(held, {0}, tries_left, row.zoning, 2, 1, request, supply, actions).empty());
    EXPECT_EQ(request.zone, whole_request.zone);

    // Two heavy zones and one try left: the first of them only.
    const SupplyRequest two_rows = supplyRequest(row.model, row.base, {0, 0, 0, 0, 1, 1, 1, 1}, {1, 0});
    request = two_rows;
    supply = planSupply(request);
    held = HeldZones(2);
    tries_left = 1;
    trials = splitHeavyZones(held, {1, 0}, tries_left, row.zoning, 2, 1, request, supply, actions);
    ASSERT_EQ(trials.size(), 1u);
    EXPECT_EQ(trials[0].parts[0], 1);
    EXPECT_EQ(tries_left, 0);
    for (int32_t v = 0; v < 4; ++v) EXPECT_EQ(request.zone[v], 0) << v;
    expectSupplyTree(row.adjacency, request, supply);
}

// One zone holding `formed` zones as formed, split again from the design that passed.
struct OneSplit {
    SupplyRequest request;
    Supply supply;
    HeldZones held{1};
    std::vector<std::string> actions;
    std::vector<SplitTrial> trials;
    OneSplit(const ZoningRequest& zoning, const SupplyRequest& merged_request, const Supply& merged_supply,
             int32_t formed)
        : request(merged_request), supply(merged_supply) {
        held.formed[0] = formed;
        trials = splitMergedZones(held, zoning, 2, 1, request, supply, actions);
    }
};

TEST(DesignRepair, AZoneMergedFromThreeSplitsIntoThreeAndKeepsThePartsThatPass) {
    // One zone of ten nodes in a row that holds three zones as formed.
    const SourceRow row(10);
    const ZoneModel& model = row.model;
    const DesignBase& base = row.base;
    const NodeAdjacency& adjacency = row.adjacency;
    const std::vector<double>& demand = row.demand;
    const ZoningRequest& zoning = row.zoning;
    const SupplyRequest merged_request = supplyRequest(model, base, std::vector<int32_t>(10, 0), {1});
    const Supply merged_supply = planSupply(merged_request);

    struct Case {
        const char* what;
        // By position: the kept part, the part it feeds, the farthest, and when given a zone
        // outside the split that none of its parts feeds.
        std::vector<char> failing;
        int32_t parts;  // of the split, after the parts that fail merge back
    };
    const std::vector<Case> cases = {
        {"every part passes", {0, 0, 0}, 3},
        {"the farthest part merges into the one that feeds it", {0, 0, 1}, 2},
        {"the middle part merges into the kept one, which feeds the farthest now", {0, 1, 0}, 2},
        {"the kept part fails: it takes back the part it feeds, which fed the farthest", {1, 0, 0}, 2},
        {"no failing zone is due to the split: it is undone whole", {0, 0, 0, 1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OneSplit split(zoning, merged_request, merged_supply, 3);
        auto& [request, supply, held, actions, trials] = split;
        ASSERT_EQ(trials.size(), 1u);
        EXPECT_EQ(actions, (std::vector<std::string>{"zone 1 split again into zones 1, 2 and 3"}));
        ASSERT_EQ(request.zone_count, 3);
        EXPECT_EQ(held.formed, (std::vector<int32_t>{1, 1, 1}));
        // Along the row the parts come in supply order: the source's, then the next, then the last.
        EXPECT_TRUE(std::is_sorted(request.zone.begin(), request.zone.end()));
        EXPECT_EQ(supply.parent, (std::vector<int32_t>{-1, 0, 1}));
        expectSupplyTree(adjacency, request, supply);
        std::vector<double> load(3, 0.0);
        for (size_t v = 0; v < demand.size(); ++v) load[request.zone[v]] += demand[v];
        EXPECT_EQ(load, (std::vector<double>{3, 3, 3}));
        const int32_t others = static_cast<int32_t>(c.failing.size()) - 3;
        if (others > 0) {
            // A zone of its own with a source, holding no node of this row.
            request.zone_count += others;
            request.root.push_back(1);
            supply.parent.push_back(-1);
            supply.depth.push_back(0);
            supply.inlets.push_back({});
            held.formed.push_back(1);
            held.failed_splits.push_back(0);
        }

        EXPECT_EQ(settleSplits(held, trials, c.failing, 1, request, supply, actions), c.parts < 3);
        EXPECT_EQ(request.zone_count, c.parts + others);
        EXPECT_EQ(trials.size(), c.parts > 1 ? 1u : 0u);
        EXPECT_EQ(held.formed.size(), static_cast<size_t>(c.parts + others));
        if (others == 0) expectSupplyTree(adjacency, request, supply);
        if (c.parts == 1) {
            // Exactly the zone that passed, which counts a split that did not hold.
            EXPECT_EQ(supply.inlets[0], merged_supply.inlets[0]);
            EXPECT_EQ(supply.role, merged_supply.role);
            EXPECT_EQ(held.formed[0], 3);
            EXPECT_EQ(held.failed_splits[0], 1);
        }
        if (c.parts == 2) {
            // What is left is checked again: when the rest fails, it merges back too.
            EXPECT_TRUE(settleSplits(held, trials, {0, 1}, 1, request, supply, actions));
            EXPECT_EQ(request.zone_count, 1);
            EXPECT_TRUE(trials.empty());
            EXPECT_EQ(held.formed, (std::vector<int32_t>{3}));
            expectSupplyTree(adjacency, request, supply);
        }
    }
}

TEST(DesignRepair, ASplitPartWithOnlyATankIsFedFromThePartOfALastingSource) {
    // N0 - N1 - ... - N7 in a row, one zone holding two zones as formed, a source at each end.
    // A tank gives back only what the network filled it with: a part that holds a tank and
    // nothing else to feed it is fed from its sibling, and the part of the reservoir (or of an
    // inflow) keeps the zone's position also when the tank's part comes first.
    struct Case {
        const char* what;
        NodeKind first, last;   // the sources at N0 and N7
        int32_t first_parent;   // zone position feeding the part of N0, -1 for none
        int32_t last_parent;    // ... of N7
    };
    const std::vector<Case> cases = {
        {"a reservoir then a tank", NodeKind::reservoir, NodeKind::tank, -1, 0},
        {"a tank then a reservoir", NodeKind::tank, NodeKind::reservoir, 0, -1},
        {"two reservoirs: each part fed by its own", NodeKind::reservoir, NodeKind::reservoir, -1, -1},
        {"two tanks: the first part is kept and feeds the other", NodeKind::tank, NodeKind::tank, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZoneModel model = chain(8, {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {4, 5, 1}, {5, 6, 1}, {6, 7, 1}});
        model.nodes[0].kind = c.first;
        model.nodes[7].kind = c.last;
        DesignBase base;
        base.mean_flow = {1, 2, 3, 0.5, -3, -2, -1};
        base.source = {1, 0, 0, 0, 0, 0, 0, 1};
        const NodeAdjacency adjacency = nodeAdjacency(model, std::vector<char>(model.links.size(), 1));
        const ZoningRequest zoning = zoningRequest(adjacency, model.links.size(), {0, 1, 1, 1, 1, 1, 1, 0});
        const SupplyRequest merged_request = supplyRequest(model, base, std::vector<int32_t>(8, 0), {1});
        const Supply merged_supply = planSupply(merged_request);
        OneSplit split(zoning, merged_request, merged_supply, 2);
        auto& [request, supply, held, actions, trials] = split;
        ASSERT_EQ(trials.size(), 1u);
        ASSERT_EQ(request.zone_count, 2);
        ASSERT_NE(request.zone[0], request.zone[7]);
        expectSupplyTree(adjacency, request, supply);
        // Both parts hold a source; where one is fed, it is through the one link between them.
        EXPECT_EQ(request.root, (std::vector<char>{1, 1}));
        const int32_t first_parent = c.first_parent < 0 ? -1 : request.zone[7];
        const int32_t last_parent = c.last_parent < 0 ? -1 : request.zone[0];
        EXPECT_EQ(supply.parent[request.zone[0]], first_parent);
        EXPECT_EQ(supply.parent[request.zone[7]], last_parent);
        EXPECT_EQ(supply.inlets[request.zone[0]].size() + supply.inlets[request.zone[7]].size(),
                  c.first_parent < 0 && c.last_parent < 0 ? 0u : 1u);
        const int32_t kept_end = c.first == NodeKind::tank && c.last == NodeKind::reservoir ? 7 : 0;
        EXPECT_EQ(request.zone[kept_end], 0) << "the kept part";

        // The fed part fails and merges back: exactly the zone that passed, which has failed a split.
        std::vector<char> failing(2, 0);
        failing[1] = 1;
        EXPECT_TRUE(settleSplits(held, trials, failing, 1, request, supply, actions));
        EXPECT_TRUE(trials.empty());
        EXPECT_EQ(request.zone, merged_request.zone);
        EXPECT_EQ(request.root, merged_request.root);
        EXPECT_EQ(request.zone_count, 1);
        EXPECT_EQ(supply, merged_supply);
        EXPECT_EQ(held.formed, (std::vector<int32_t>{2}));
        EXPECT_EQ(held.failed_splits, (std::vector<int32_t>{1}));
    }
}

TEST(DesignRepair, SplitsOfAZoneAndOfTheZoneItFedMergeBackToTheirFeeders) {
    // N0 .. N7 | N8 .. N13 in a row: zone 0 feeds zone 1 through L7, each holding two zones as
    // formed. Split both, zone 1 is fed by a part of zone 0; merged back whole, it is fed by
    // zone 0 again.
    const SourceRow row(14);
    std::vector<int32_t> zone(14, 0);
    std::fill(zone.begin() + 8, zone.end(), 1);
    SupplyRequest request = supplyRequest(row.model, row.base, zone, {1, 0});
    Supply supply = planSupply(request);
    const Supply planned = supply;
    HeldZones held(2);
    held.formed = {2, 2};
    std::vector<std::string> actions;
    std::vector<SplitTrial> trials = splitMergedZones(held, row.zoning, 2, 1, request, supply, actions);
    ASSERT_EQ(trials.size(), 2u);
    ASSERT_EQ(request.zone_count, 4);
    EXPECT_EQ(supply.parent[1], 2) << "zone 1 is fed by the far part of zone 0";
    expectSupplyTree(row.adjacency, request, supply);

    EXPECT_TRUE(settleSplits(held, trials, {1, 1, 0, 0}, 1, request, supply, actions));
    EXPECT_TRUE(trials.empty());
    EXPECT_EQ(request.zone, zone);
    EXPECT_EQ(supply.parent, planned.parent);
    EXPECT_EQ(supply.inlets, planned.inlets);
    EXPECT_EQ(supply.role, planned.role);
    EXPECT_EQ(held.formed, (std::vector<int32_t>{2, 2}));
    EXPECT_EQ(held.failed_splits, (std::vector<int32_t>{1, 1}));
}

TEST(DesignRepair, ASplitIsNotBlamedForAZoneThatFailedBeforeAndFailsNoWorse) {
    ZoneFigures before;
    before.low_pressure_met_before = 5;
    before.cut_off_nodes = 1;
    before.delivered_after = 0.95;
    const FailingBeforeSplits failing_before({0, 1}, {ZoneFigures{}, before});
    struct Case {
        const char* what;
        int32_t newly_low;
        int32_t cut_off;
        double delivered;
        CheckSpan span;
        std::vector<char> blamed;  // of failing zones 0 (passed before) and 1 (failed before)
    };
    const std::vector<Case> cases = {
        {"no worse", 5, 1, 0.95, CheckSpan::whole_run, {1, 0}},
        {"fewer junctions newly low", 2, 0, 0.96, CheckSpan::whole_run, {1, 0}},
        {"one more junction newly low", 6, 1, 0.95, CheckSpan::whole_run, {1, 1}},
        {"one more node cut off", 5, 2, 0.95, CheckSpan::whole_run, {1, 1}},
        {"less delivered over the whole run", 5, 1, 0.94, CheckSpan::whole_run, {1, 1}},
        {"less delivered within the share the check allows", 5, 1, 0.9495, CheckSpan::whole_run, {1, 0}},
        {"less delivered over the first part, which does not judge it", 5, 1, 0.5, CheckSpan::first_part, {1, 0}},
    };
    for (const Case& c : cases) {
        ZoneFigures now;
        now.low_pressure_met_before = c.newly_low;
        now.cut_off_nodes = c.cut_off;
        now.delivered_after = c.delivered;
        EXPECT_EQ(failing_before.newFailures({1, 1}, {ZoneFigures{}, now}, c.span), c.blamed) << c.what;
    }
    // Zones added since (the parts of the splits) were not there before: any failure counts.
    EXPECT_EQ(failing_before.newFailures({0, 0, 1}, {ZoneFigures{}, before, ZoneFigures{}}, CheckSpan::whole_run),
              (std::vector<char>{0, 0, 1}));
}

TEST(DesignRepair, BalancingMovesBorderNodesButNeverAnInletEnd) {
    // Zone 0 = N0 (source) - N1 - N2 - N3 - N4, with N0 - N2 as well, holds 4 of the 6 units
    // of demand; zone 1 = N5 - N6 is fed through L4 from N1 and touches N4 through L6. N4
    // moves over, which leaves both zones at 3 and one piece each, the inlet where it was.
    const ZoneModel model =
        chain(7, {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {1, 5, 1}, {5, 6, 1}, {4, 6, 1}, {0, 2, 1}});
    DesignBase base;
    base.mean_flow = {3, 1, 2, 1, 2, 1, 0, 3};
    base.source = {1, 0, 0, 0, 0, 0, 0};
    const NodeAdjacency adjacency = nodeAdjacency(model, std::vector<char>(model.links.size(), 1));
    const ZoningRequest zoning = zoningRequest(adjacency, model.links.size(), {0, 1, 1, 1, 1, 1, 1});
    SupplyRequest request = supplyRequest(model, base, {0, 0, 0, 0, 0, 1, 1}, {1, 0});
    Supply supply = planSupply(request);
    ASSERT_EQ(supply.inlets[1], (std::vector<int32_t>{4}));
    const Supply planned = supply;
    std::vector<int32_t> before;
    EXPECT_EQ(balanceDesignZones(zoning, false, 0, {}, request, supply, before), 1);
    EXPECT_EQ(request.zone, (std::vector<int32_t>{0, 0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(supply.inlets, planned.inlets);
    EXPECT_EQ(supply.parent, planned.parent);
    EXPECT_EQ(supply.role[3], DesignRole::valve);
    EXPECT_EQ(supply.role[6], DesignRole::inside);
    EXPECT_EQ(supply.role[4], DesignRole::meter);

    // When the check of the balanced zones fails, the zones and roles are as they were.
    undoBalance(before, request, supply);
    EXPECT_EQ(request.zone, (std::vector<int32_t>{0, 0, 0, 0, 0, 1, 1}));
    EXPECT_EQ(supply.role, planned.role);

    // Balanced already: nothing moves, nothing to undo.
    before.clear();
    request.zone = {0, 0, 0, 0, 1, 1, 1};
    EXPECT_EQ(balanceDesignZones(zoning, false, 0, {}, request, supply, before), 0);
    EXPECT_TRUE(before.empty());

    // Fed through L6 instead, zone 1 would lose its inlet if N4 moved: N4 stays, and N1, which
    // zone 1 touches over L4 and without which N0 - N2 holds zone 0 together, goes instead.
    base.mean_flow[4] = 0.5;
    base.mean_flow[6] = 3;
    request.zone = {0, 0, 0, 0, 0, 1, 1};
    supply = planSupply(request);
    ASSERT_EQ(supply.inlets[1], (std::vector<int32_t>{6}));
    EXPECT_EQ(balanceDesignZones(zoning, false, 0, {}, request, supply, before), 1);
    EXPECT_EQ(request.zone, (std::vector<int32_t>{0, 1, 0, 0, 0, 1, 1}));
    EXPECT_EQ(supply.inlets[1], (std::vector<int32_t>{6}));
    EXPECT_EQ(supply.role[6], DesignRole::meter);
    EXPECT_EQ(supply.role[4], DesignRole::inside);

    // A zone that failed the check of an earlier step neither gives nor takes.
    for (const std::vector<char>& kept_out : {std::vector<char>{1, 0}, std::vector<char>{0, 1}}) {
        request.zone = {0, 0, 0, 0, 0, 1, 1};
        assignRoles(request, supply);
        before.clear();
        EXPECT_EQ(balanceDesignZones(zoning, false, 1, kept_out, request, supply, before), 0);
        EXPECT_EQ(request.zone, (std::vector<int32_t>{0, 0, 0, 0, 0, 1, 1}));
        EXPECT_TRUE(before.empty());
    }

    // Without L0 - N2's twin L7, N1 holds zone 0 together, and the branch it would take along
    // (N0, the source) stays: nothing is taken.
    const ZoneModel no_twin = chain(7, {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {1, 5, 1}, {5, 6, 1}, {4, 6, 1}});
    base.mean_flow.pop_back();
    const NodeAdjacency no_twin_adjacency = nodeAdjacency(no_twin, std::vector<char>(no_twin.links.size(), 1));
    const ZoningRequest no_twin_zoning = zoningRequest(no_twin_adjacency, no_twin.links.size(), {0, 1, 1, 1, 1, 1, 1});
    request = supplyRequest(no_twin, base, {0, 0, 0, 0, 0, 1, 1}, {1, 0});
    supply = planSupply(request);
    ASSERT_EQ(supply.inlets[1], (std::vector<int32_t>{6}));
    before.clear();
    EXPECT_EQ(balanceDesignZones(no_twin_zoning, false, 0, {}, request, supply, before), 0);
    EXPECT_EQ(request.zone, (std::vector<int32_t>{0, 0, 0, 0, 0, 1, 1}));
    EXPECT_TRUE(before.empty());
}

TEST(DesignRepair, HeaviestZonesGiveBorderVerticesAndTheirBranchesAroundFixedOnes) {
    // Vertices of weight 1 unless given; every zone one piece.
    const std::vector<std::pair<int32_t, int32_t>> path5 = {{0, 1}, {1, 2}, {2, 3}, {3, 4}};
    // v2 holds v4 to zone 0: without it zone 0 falls into {v0, v1} and {v4}.
    const std::vector<std::pair<int32_t, int32_t>> fork = {{0, 1}, {1, 2}, {2, 3}, {2, 4}};
    const std::vector<std::pair<int32_t, int32_t>> path7 = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}};
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> edges;
        std::vector<int32_t> zone;
        std::vector<char> fixed;
        std::vector<char> district;
        double limit;
        std::vector<int32_t> expected;
    };
    const std::vector<Case> cases = {
        {"a border vertex goes", path5, {0, 0, 0, 0, 1}, {0, 0, 0, 0, 0}, {1, 1}, 2.75, {0, 0, 0, 1, 1}},
        {"within the limit nothing goes", path5, {0, 0, 0, 1, 1}, {0, 0, 0, 0, 0}, {1, 1}, 3.0, {0, 0, 0, 1, 1}},
        {"a fixed border vertex stays", path5, {0, 0, 0, 0, 1}, {0, 0, 0, 1, 0}, {1, 1}, 2.75, {0, 0, 0, 0, 1}},
        {"never into a zone without a junction", path5, {0, 0, 0, 0, 1}, {0, 0, 0, 0, 0}, {1, 0}, 2.75,
         {0, 0, 0, 0, 1}},
        {"a vertex goes with the branch it holds", fork, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 0}, {1, 1}, 2.75,
         {0, 0, 1, 1, 1}},
        {"the branch is the part without fixed vertices", fork, {0, 0, 0, 1, 0}, {1, 0, 0, 0, 0}, {1, 1}, 2.75,
         {0, 0, 1, 1, 1}},
        {"fixed vertices on both sides hold the vertex", fork, {0, 0, 0, 1, 0}, {1, 0, 0, 0, 1}, {1, 1}, 2.75,
         {0, 0, 0, 1, 0}},
        // Zone 1 takes v3 above the limit and hands v5 on to zone 2; 7 units in 3 zones leave 3.
        {"weight passes on along a chain of zones", path7, {0, 0, 0, 0, 1, 1, 2}, {0, 0, 0, 0, 0, 0, 0}, {1, 1, 1},
         2.57, {0, 0, 0, 1, 1, 2, 2}},
    };
    for (const Case& c : cases) {
        const RealGraph graph = graphOf(std::vector<double>(c.zone.size(), 1.0), c.edges);
        std::vector<int32_t> zone = c.zone;
        const int32_t moved = peelHeaviestZones(graph, c.fixed, c.district, c.limit, zone);
        EXPECT_EQ(zone, c.expected) << c.what;
        EXPECT_EQ(moved > 0, zone != c.zone) << c.what;
        // No zone heavier than the heaviest was, every zone one piece.
        std::vector<double> before(c.district.size(), 0.0), after(c.district.size(), 0.0);
        for (size_t v = 0; v < zone.size(); ++v) {
            before[c.zone[v]] += 1.0;
            after[zone[v]] += 1.0;
        }
        EXPECT_LE(*std::max_element(after.begin(), after.end()), *std::max_element(before.begin(), before.end()))
            << c.what;
        const std::vector<int32_t> pieces = piecesPerZone(graph, zone, static_cast<int32_t>(c.district.size()));
        for (const int32_t p : pieces) EXPECT_EQ(p, 1) << c.what;
    }
}

// Zone 0 = N0 (source), N1, N2, N3, N6 and zone 1 = N4, N5, fed through L2. In the unchanged
// network water also came back from zone 1 into zone 0 over L4 (to N3) and L7 (to N2).
//   N0 -L0- N1 -L1- N2 -L5- N3 -L6- N6,  N1 -L8- N3,  N1 -L2- N4 -L3- N5 -L4- N3,  N5 -L7- N2
struct LoopOverAChild {
    ZoneModel model = chain(7, {{0, 1, 1}, {1, 2, 1}, {1, 4, 1}, {4, 5, 1}, {5, 3, 1}, {3, 2, 1}, {3, 6, 1},
                                {5, 2, 1}, {1, 3, 1}});
    DesignBase base;
    LoopOverAChild() {
        base.mean_flow = {10, 2, 8, 5, 3, 1, 1, 2, 0.5};
        base.source = {1, 0, 0, 0, 0, 0, 0};
    }
};

std::vector<char> marked(size_t count, const std::vector<int32_t>& nodes) {
    std::vector<char> marks(count, 0);
    for (const int32_t v : nodes) marks[v] = 1;
    return marks;
}

TEST(DesignBorderShift, LowJunctionsFedOverANeighbourMoveWithTheirFlowPath) {
    struct Case {
        const char* what;
        std::vector<int32_t> low;
        int32_t from;
        std::function<void(LoopOverAChild&, SupplyRequest&)> change;
        std::vector<std::pair<int32_t, std::vector<int32_t>>> moves;  // link, nodes, best first
    };
    const auto same = [](LoopOverAChild&, SupplyRequest&) {};
    const std::vector<Case> cases = {
        {"N3 and the leaf N6 it would cut off go over L4; L7 brought N3 nothing", {3}, 0, same, {{4, {3, 6}}}},
        {"N2 reached from N3: over L4 both, or the nearer N3; over L7 N2 alone", {2, 3}, 0, same,
         {{4, {2, 3, 6}}, {7, {2}}, {4, {3, 6}}}},
        {"one junction covered each: the fewer nodes first", {2}, 0, same, {{7, {2}}, {4, {2, 3, 6}}}},
        {"a source beyond the moved nodes keeps them", {3}, 0,
         [](LoopOverAChild& net, SupplyRequest&) { net.base.source[6] = 1; }, {}},
        {"a check valve would become a border link", {3}, 0,
         [](LoopOverAChild&, SupplyRequest& request) { request.check_valve[5] = 1; }, {}},
        {"a control valve would become a border link", {3}, 0,
         [](LoopOverAChild& net, SupplyRequest&) { net.model.links[5].kind = LinkKind::valve; }, {}},
        {"no water came back over L4", {3}, 0, [](LoopOverAChild& net, SupplyRequest&) { net.base.mean_flow[4] = -3; },
         {}},
        {"the inlet's end stays", {1}, 0,
         [](LoopOverAChild& net, SupplyRequest&) { net.base.mean_flow[8] = -0.5; }, {}},
        {"a zone without newly low junctions", {3}, 1, same, {}},
    };
    for (const Case& c : cases) {
        LoopOverAChild net;
        SupplyRequest request = supplyRequest(net.model, net.base, {0, 0, 0, 0, 1, 1, 0}, {1, 0});
        c.change(net, request);
        const Supply supply = planSupply(request);
        ASSERT_EQ(supply.inlets[1], (std::vector<int32_t>{2})) << c.what;
        const NodeAdjacency adjacency = nodeAdjacency(net.model, request.joining);
        const std::vector<BorderMove> moves = borderMoves(request, supply, adjacency, marked(7, c.low), c.from, -1);
        std::vector<std::pair<int32_t, std::vector<int32_t>>> found;
        for (const BorderMove& move : moves) {
            found.emplace_back(move.link, move.nodes);
            EXPECT_EQ(move.into, 1 - c.from) << c.what;
        }
        EXPECT_EQ(found, c.moves) << c.what;
    }
}

// Every zone of the request one piece over the joining links.
bool zonesWhole(const SupplyRequest& request, const NodeAdjacency& adjacency) {
    int32_t pieces = 0;
    connectedPieces(adjacency, request.zone, pieces);
    return pieces == request.zone_count;
}

TEST(DesignBorderShift, AMoveIsKeptOnlyWhenFewerJunctionsAreLowAndPutBackExactly) {
    LoopOverAChild net;
    SupplyRequest request = supplyRequest(net.model, net.base, {0, 0, 0, 0, 1, 1, 0}, {1, 0});
    Supply supply = planSupply(request);
    const Supply planned = supply;
    const std::vector<int32_t> zoned = request.zone;
    const NodeAdjacency adjacency = nodeAdjacency(net.model, request.joining);
    BorderShifts shifts(2);
    std::vector<std::string> actions;
    const std::vector<char> low = marked(7, {2, 3});
    ASSERT_TRUE(shifts.shift({0}, low, adjacency, -1, 1, request, supply, actions));
    EXPECT_EQ(actions, (std::vector<std::string>{"zone 1 gives zone 2 the nodes its water reached over link L4: 3"}));
    EXPECT_EQ(request.zone, (std::vector<int32_t>{0, 0, 1, 1, 1, 1, 1}));
    EXPECT_TRUE(zonesWhole(request, adjacency));
    EXPECT_EQ(supply.parent, planned.parent);
    EXPECT_EQ(supply.inlets, planned.inlets);
    EXPECT_EQ(supply.role[4], DesignRole::inside);
    EXPECT_EQ(supply.role[1], DesignRole::valve);
    EXPECT_EQ(supply.role[8], DesignRole::valve);
    EXPECT_TRUE(shifts.pending());
    EXPECT_FALSE(shifts.shift({0}, low, adjacency, -1, 1, request, supply, actions)) << "one move at a time";

    // As many junctions low as before: put back, and the next move (N2 over L7) tried.
    actions.clear();
    EXPECT_TRUE(shifts.settle(low, {1, 0}, adjacency, -1, 1, request, supply, actions));
    EXPECT_EQ(actions, (std::vector<std::string>{"zone 1 takes back the nodes it gave zone 2 (the move did not hold)",
                                                 "zone 1 gives zone 2 the nodes its water reached over link L7: 1"}));
    EXPECT_EQ(request.zone, (std::vector<int32_t>{0, 0, 1, 0, 1, 1, 0}));
    EXPECT_TRUE(zonesWhole(request, adjacency));

    // Fewer, but the zone that took N2 fails: its parent's next link, L1, becomes its second
    // inlet, and the move is judged again.
    actions.clear();
    EXPECT_TRUE(shifts.settle(marked(7, {3}), {0, 1}, adjacency, -1, 1, request, supply, actions));
    EXPECT_EQ(actions, (std::vector<std::string>{"zone 2 gets inlet L1"}));
    EXPECT_TRUE(shifts.pending());
    EXPECT_EQ(supply.inlets[1], (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(supply.role[1], DesignRole::meter);

    // It still fails at two inlets: the move and the inlet are put back exactly, and the
    // last move left (N3 and the leaf N6 over L4) tried.
    actions.clear();
    EXPECT_TRUE(shifts.settle(marked(7, {3}), {0, 1}, adjacency, -1, 1, request, supply, actions));
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[1], "zone 1 gives zone 2 the nodes its water reached over link L4: 2");
    EXPECT_EQ(request.zone, (std::vector<int32_t>{0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(supply.inlets, planned.inlets);

    // Fewer and the taking zone passes: kept, though the giving zone still fails.
    actions.clear();
    EXPECT_FALSE(shifts.settle(marked(7, {}), {1, 0}, adjacency, -1, 1, request, supply, actions));
    EXPECT_TRUE(actions.empty());
    EXPECT_FALSE(shifts.pending());
    EXPECT_EQ(request.zone, (std::vector<int32_t>{0, 0, 0, 1, 1, 1, 1}));
    EXPECT_TRUE(zonesWhole(request, adjacency));

    // N2 alone, over L5 or L7, was tried already.
    EXPECT_FALSE(shifts.shift({0}, marked(7, {2}), adjacency, -1, 1, request, supply, actions));

    // Put back with no move left: the design is the one before the moves.
    request.zone = zoned;
    supply = planned;
    BorderShifts once(1);
    ASSERT_TRUE(once.shift({0}, marked(7, {3}), adjacency, -1, 1, request, supply, actions));
    actions.clear();
    EXPECT_TRUE(once.settle(marked(7, {3}), {1, 0}, adjacency, -1, 1, request, supply, actions));
    EXPECT_EQ(actions.size(), 1u);
    EXPECT_FALSE(once.pending());
    EXPECT_EQ(request.zone, zoned);
    EXPECT_EQ(supply.role, planned.role);
    EXPECT_EQ(supply.inlets, planned.inlets);
}

TEST(DesignRepair, EachBalancingStepGoesHalfAsFarAndLeavesInletEndsWhereTheyAre) {
    // N0 (source) - N1 - ... - N8 in a row and N1 - N8 besides, every junction of demand 1:
    // zone 0 = N0..N6 holds 6 of the 8 units, zone 1 = N7, N8 is fed through the inlet N1 - N8.
    // The bound is 4.4; steps aim at 4.4, 5.2 and 5.6.
    std::vector<std::tuple<int, int, double>> pipes;
    for (int v = 0; v < 8; ++v) pipes.emplace_back(v, v + 1, 1.0);
    pipes.emplace_back(1, 8, 1.0);
    const ZoneModel model = chain(9, pipes);
    DesignBase base;
    base.mean_flow = {8, 5, 4, 3, 2, 1, 0.5, -1, 2};
    base.source = {1, 0, 0, 0, 0, 0, 0, 0, 0};
    const NodeAdjacency adjacency = nodeAdjacency(model, std::vector<char>(model.links.size(), 1));
    const ZoningRequest zoning = zoningRequest(adjacency, model.links.size(), {0, 1, 1, 1, 1, 1, 1, 1, 1});
    const std::vector<int32_t> formed = {0, 0, 0, 0, 0, 0, 0, 1, 1};
    struct Case {
        int32_t step;
        std::vector<int32_t> zone;
    };
    const std::vector<Case> cases = {
        {0, {0, 0, 0, 0, 0, 1, 1, 1, 1}},
        {1, {0, 0, 0, 0, 0, 0, 1, 1, 1}},
        {2, {0, 0, 0, 0, 0, 0, 1, 1, 1}},
        {balance_steps, formed},
    };
    for (const Case& c : cases) {
        SupplyRequest request = supplyRequest(model, base, formed, {1, 0});
        Supply supply = planSupply(request);
        ASSERT_EQ(supply.inlets[1], (std::vector<int32_t>{8}));
        const Supply planned = supply;
        std::vector<int32_t> before;
        const int32_t moves = balanceDesignZones(zoning, false, c.step, {}, request, supply, before);
        EXPECT_EQ(request.zone, c.zone) << c.step;
        EXPECT_EQ(moves, std::inner_product(c.zone.begin(), c.zone.end(), formed.begin(), 0, std::plus<>(),
                                            std::not_equal_to<>()))
            << c.step;
        EXPECT_EQ(supply.inlets, planned.inlets) << c.step;
        EXPECT_EQ(supply.role[8], DesignRole::meter) << c.step;
    }
}

TEST(DesignRepair, AfterAFailedBalancingStepTheFailingZonesFeedersAndTheZonesTheyFeedStay) {
    // Zones fed as 0 -> 1 -> 2 and 0 -> 3 -> 4; marks are added to those of earlier steps.
    Supply tree;
    tree.parent = {-1, 0, 1, 0, 3};
    struct Case {
        const char* what;
        std::vector<char> failing, kept_before, kept;
    };
    const std::vector<Case> cases = {
        {"a leaf: its feeders up to the source zone", {0, 0, 1, 0, 0}, {}, {1, 1, 1, 0, 0}},
        {"a zone between: its feeder and the zone it feeds", {0, 1, 0, 0, 0}, {}, {1, 1, 1, 0, 0}},
        {"the source zone: every zone it feeds", {1, 0, 0, 0, 0}, {}, {1, 1, 1, 1, 1}},
        {"none failing: nothing", {0, 0, 0, 0, 0}, {}, {0, 0, 0, 0, 0}},
        {"marks of an earlier step stay", {0, 0, 0, 0, 1}, {0, 0, 1}, {1, 0, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        std::vector<char> kept = c.kept_before;
        keepOutOfBalance(c.failing, tree, kept);
        EXPECT_EQ(kept, c.kept) << c.what;
    }

    // N0 (source) - N1 - ... - N8 in a row, with N3 - N5 and N2 - N4 besides, every junction
    // of demand 1: zone 0 = N0..N4 holds 4, zone 1 = N5, N6 is fed over L4 and feeds zone
    // 2 = N7, N8 over L6. Zone 0 can give N3 to zone 1. When zone 2 failed the check of a
    // step, zone 1, which carries its water, takes nothing in the next.
    std::vector<std::tuple<int, int, double>> pipes;
    for (int v = 0; v < 8; ++v) pipes.emplace_back(v, v + 1, 1.0);
    pipes.emplace_back(3, 5, 1.0);
    pipes.emplace_back(2, 4, 1.0);
    const ZoneModel model = chain(9, pipes);
    DesignBase base;
    base.mean_flow = {8, 7, 5, 3, 3, 2, 1, 0.5, 1, 1};
    base.source = {1, 0, 0, 0, 0, 0, 0, 0, 0};
    const NodeAdjacency adjacency = nodeAdjacency(model, std::vector<char>(model.links.size(), 1));
    const ZoningRequest zoning = zoningRequest(adjacency, model.links.size(), {0, 1, 1, 1, 1, 1, 1, 1, 1});
    const std::vector<int32_t> formed = {0, 0, 0, 0, 0, 1, 1, 2, 2};
    struct Step {
        const char* what;
        std::vector<char> kept_out;
        std::vector<int32_t> zone;
    };
    std::vector<char> failing_leaf;
    SupplyRequest planned_request = supplyRequest(model, base, formed, {1, 0, 0});
    const Supply planned = planSupply(planned_request);
    ASSERT_EQ(planned.parent, (std::vector<int32_t>{-1, 0, 1}));
    ASSERT_EQ(planned.inlets[1], (std::vector<int32_t>{4}));
    keepOutOfBalance({0, 0, 1}, planned, failing_leaf);
    const std::vector<Step> steps = {
        {"nothing kept out", {}, {0, 0, 0, 1, 0, 1, 1, 2, 2}},
        {"the failing zone alone kept out", {0, 0, 1}, {0, 0, 0, 1, 0, 1, 1, 2, 2}},
        {"the failing zone and its feeders kept out", failing_leaf, formed},
    };
    for (const Step& step : steps) {
        SupplyRequest request = planned_request;
        Supply supply = planned;
        std::vector<int32_t> before;
        const int32_t moves = balanceDesignZones(zoning, false, 1, step.kept_out, request, supply, before);
        EXPECT_EQ(request.zone, step.zone) << step.what;
        EXPECT_EQ(moves > 0, step.zone != formed) << step.what;
        EXPECT_TRUE(zonesWhole(request, adjacency)) << step.what;
        EXPECT_EQ(supply.inlets, planned.inlets) << step.what;
        EXPECT_EQ(supply.parent, planned.parent) << step.what;
    }
}

TEST(DesignSize, TheSizeRangeChoosesTheNumberOfZones) {
    struct Case {
        int32_t junctions, min, max, expected;
    };
    const std::vector<Case> cases = {
        {1000, 500, 3000, 1}, {6000, 500, 3000, 3}, {100, 10, 10, 10}, {8, 3, 3, 0}, {8, 9, 20, 0}, {8, 1, 100, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zonesForSize(c.junctions, c.min, c.max), c.expected) << c.junctions << " " << c.min << ":" << c.max;
}

TEST(DesignOptions, CommandLineTable) {
    struct Case {
        std::vector<const char*> arguments;
        bool accepted;
        std::string error_start;
    };
    const std::vector<Case> cases = {
        {{"net.inp", "--zones", "4"}, true, ""},
        {{"net.inp", "--zone-size=500:3000", "--max-inlets", "3", "--seed", "-2"}, true, ""},
        {{"net.inp", "--zones", "0"}, false, "invalid number of zones"},
        {{"net.inp", "--zones", "2.5"}, false, "invalid number of zones"},
        {{"net.inp", "--zone-size", "30:20"}, false, "invalid zone size"},
        {{"net.inp", "--zone-size", "0:20"}, false, "invalid zone size"},
        {{"net.inp", "--zone-size", "20"}, false, "invalid zone size"},
        {{"net.inp"}, false, "design needs --zones"},
        {{"net.inp", "--zones", "2", "--zone-size", "1:2"}, false, "design takes --zones or --zone-size"},
        {{"--zones", "2"}, false, "design expects one network file"},
        {{"net.inp", "--zones", "2", "--max-inlets", "0"}, false, "invalid number of inlets"},
        {{"net.inp", "--zones", "2", "--min-pressure", "0.01"}, false, "invalid required pressure"},
        {{"net.inp", "--zones", "2", "--min-pressure", "-5"}, false, "invalid required pressure"},
        {{"net.inp", "--zones", "2", "--balance", "-0.1"}, false, "invalid balance"},
        {{"net.inp", "--zones", "2", "--duration", "nan"}, false, "invalid duration"},
        {{"net.inp", "--zones", "2", "--duration", "1e300"}, false, "invalid duration"},
        {{"net.inp", "--zones", "2", "--trunk-diameter", "0"}, false, "invalid trunk diameter"},
        {{"net.inp", "--zones", "2", "--feeds", "1"}, false, "unrecognized option '--feeds'"},
        {{"net.inp", "--zones"}, false, "option requires an argument"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"wdnzones", "design"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        DesignOptions options;
        std::string error;
        const bool accepted = parseDesignOptions(static_cast<int>(argv.size()), argv.data(), 2, options, error);
        EXPECT_EQ(accepted, c.accepted) << c.arguments.back() << ": " << error;
        EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << error;
        if (accepted) {
            EXPECT_EQ(options.output_prefix, "net.inp");
        }
    }
}

}  // namespace
}  // namespace wdn
