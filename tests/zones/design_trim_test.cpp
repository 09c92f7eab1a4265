/*
 * Runs trimBorders over a table of small two-zone networks and checks which border nodes change
 * zone, how many boundary links that saves and what must stay as it was. Each row extends a fixed
 * pair of rings; the fixture turns it into a model and a request and plans the supply before any
 * trimming. The test then copies the zoning and the supply, lets trimBorders change both in place,
 * and compares the outcome with the row. Where links were saved it also hands the returned earlier
 * zoning to undoBalance, which has to restore both copies exactly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "zones/design_feeding.h"
#include "zones/design_rebalance.h"
#include "zones/design_trim.h"

namespace wdn {
namespace {

// Zone 0: the reservoir N0 and the ring N0 - N1 - N2 - N3; zone 1: the ring N4 - N5 - N6 - N7,
// fed from N1 over L8. The cases add nodes N8 and N9 and the links from L9 on.
const std::vector<std::pair<int, int>> two_rings = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5},
                                                    {5, 6}, {6, 7}, {7, 4}, {1, 4}};

// The rows fill these fields by position and leave off trailing defaults, so a field inserted in
// the middle would shift the values of the longer rows.
struct Case {
    const char* what;
    std::vector<std::pair<int, int>> more_links;  // L9 on
    // Its length sets the number of nodes, so the demands must be as many.
    std::vector<int32_t> zone;                    // per node
    std::vector<double> demand;                   // per node, N0 none
    std::vector<int32_t> expected;
    // Zero also means that the whole supply must come out unchanged, not just the link count.
    int32_t fewer = 0;
    double balance = 0.10;
    int32_t inlet = 8;        // the link of the largest inflow into zone 1
    int32_t more_source = -1; // a node that is a source as well
    int32_t check_valve = -1; // a link
    int32_t control_valve = -1;
    // One flag per zone, by index; the list may be shorter than the number of zones, as {1} names
    // zone 0 alone.
    std::vector<char> kept_out = {};
    // The default exceeds the ten nodes of the largest row, so only rows that pass 1 are limited
    // by it.
    int32_t most_nodes = 256;
};

// The request holds pointers to the model and base beside it, so a Design has to stay where it was
// built: a copy would still point into the first one.
struct Design {
    ZoneModel model;
    DesignBase base;
    SupplyRequest request;
    Supply supply;
    explicit Design(const Case& c) {
        std::vector<std::pair<int, int>> links = two_rings;
        links.insert(links.end(), c.more_links.begin(), c.more_links.end());
        for (size_t v = 0; v < c.zone.size(); ++v)
            model.nodes.push_back({std::string("N").append(std::to_string(v)), v == 0 ? NodeKind::reservoir : NodeKind::junction, {},
                                   c.demand[v], -1});
        for (size_t i = 0; i < links.size(); ++i) {
            ZoneLink link;
            link.id = std::string("L").append(std::to_string(i));
            link.start = links[i].first;
            link.end = links[i].second;
            link.diameter = 100.0;
            // A control valve is a property of the link in the model, whereas a check valve is a
            // flag in the request further down.
            if (static_cast<int32_t>(i) == c.control_valve) link.kind = LinkKind::valve;
            model.links.push_back(link);
        }
        base.mean_flow.assign(links.size(), 1.0);
        // With every other link at 1.0, this one stands out as the inlet. A row that names L10
        // leaves L8 at 1.0, which makes N8 an end of the inlet.
        base.mean_flow[c.inlet] = 5.0;
        base.mean_demand = c.demand;
        base.source.assign(c.zone.size(), 0);
        base.source[0] = 1;
        if (c.more_source >= 0) base.source[c.more_source] = 1;
        request.model = &model;
        request.base = &base;
        request.joining.assign(links.size(), 1);
        request.check_valve.assign(links.size(), 0);
        if (c.check_valve >= 0) request.check_valve[c.check_valve] = 1;
        request.zone = c.zone;
        request.zone_count = 2;
        request.root = {1, 0};
        // Planned last, since it reads the request filled above.
        supply = planSupply(request);
    }
    // Counts links and not pairs of nodes, so four parallel pipes between two zones count as four.
    int32_t boundaryLinks() const {
        int32_t count = 0;
        for (const ZoneLink& link : model.links) count += request.zone[link.start] != request.zone[link.end];
        return count;
    }
    // Reads the zoning now in the request, so the result differs before and after a trim. The two
    // loads fit zone numbers 0 and 1 only.
    double heaviest() const {
        std::vector<double> load(2, 0.0);
        for (size_t v = 0; v < request.zone.size(); ++v) load[request.zone[v]] += base.mean_demand[v];
        return std::max(load[0], load[1]);
    }
};

TEST(DesignTrim, BorderNodesAndBranchesMoveOnlyWhereBoundaryLinksFall) {
    // Zone 0 carries 3.7 with N8 and zone 1 carries 4.0. Taking N8 brings zone 1 to 4.2, within
    // 1.1 * 3.85 = 4.235 but above the 4.0 that holds without slack.
    const std::vector<double> light_leaf = {0, 1.5, 1, 1, 1, 1, 1, 1, 0.2};
    // In the first row L8, L10 and L11 cross the boundary; once N8 moves only L8 and L9 do, so one
    // link is saved. In the second, N9 alone would trade L12 for L10 and gain nothing, and N8
    // alone would cut N9 off from zone 0; together they leave L8 and L9 of three.
    const std::vector<Case> cases = {
        {"a leaf of zone 0 with two links into zone 1 moves", {{3, 8}, {8, 6}, {8, 7}},
         {0, 0, 0, 0, 1, 1, 1, 1, 0}, light_leaf, {0, 0, 0, 0, 1, 1, 1, 1, 1}, 1},
        {"a branch that N8 alone holds to zone 0 moves with N8; N9 alone would gain nothing",
         {{3, 8}, {8, 9}, {8, 6}, {9, 7}}, {0, 0, 0, 0, 1, 1, 1, 1, 0, 0}, {0, 1.5, 1, 1, 1, 1, 1, 1, 0.1, 0.1},
         {0, 0, 0, 0, 1, 1, 1, 1, 1, 1}, 1},
        {"two leaves move, one a pass", {{3, 8}, {8, 6}, {8, 7}, {2, 9}, {9, 5}, {9, 6}},
         {0, 0, 0, 0, 1, 1, 1, 1, 0, 0}, {0, 1.5, 1, 1, 1, 1, 1, 1, 0.1, 0.1}, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1}, 2},
        {"the leaf would take zone 1 above the bound until the border of the run N5 - N9 - N2 moves to its far "
         "end, which costs no link",
         {{3, 8}, {8, 6}, {8, 7}, {5, 9}, {9, 2}}, {0, 0, 0, 0, 1, 1, 1, 1, 0, 1},
         {0, 1.5, 1, 1, 1, 1, 1, 1, 0.5, 0.5}, {0, 0, 0, 0, 1, 1, 1, 1, 1, 0}, 1},
        {"a node of zone 1 with two links into zone 0 moves the other way", {{8, 2}, {8, 3}, {8, 6}},
         {0, 0, 0, 0, 1, 1, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1.2, 0.2}, {0, 0, 0, 0, 1, 1, 1, 1, 0}, 1},
        {"as many links each way: nothing moves", {{3, 8}, {2, 8}, {8, 6}, {8, 7}}, {0, 0, 0, 0, 1, 1, 1, 1, 0},
         light_leaf, {0, 0, 0, 0, 1, 1, 1, 1, 0}},
        {"one link each way: nothing moves", {{3, 8}, {8, 6}}, {0, 0, 0, 0, 1, 1, 1, 1, 0}, light_leaf,
         {0, 0, 0, 0, 1, 1, 1, 1, 0}},
        {"the leaf is an end of zone 1's inlet: it stays", {{3, 8}, {8, 6}, {8, 7}}, {0, 0, 0, 0, 1, 1, 1, 1, 0},
         light_leaf, {0, 0, 0, 0, 1, 1, 1, 1, 0}, 0, 0.10, 10},
        {"moves of one node at most take the branch over leaf first, at no link, then N8 at one fewer",
         {{3, 8}, {8, 9}, {8, 6}, {9, 7}}, {0, 0, 0, 0, 1, 1, 1, 1, 0, 0}, {0, 1.5, 1, 1, 1, 1, 1, 1, 0.1, 0.1},
         {0, 0, 0, 0, 1, 1, 1, 1, 1, 1}, 1, 0.10, 8, -1, -1, -1, {}, 1},
        {"N8 holds N9, joined to it by four pipes, and takes it along for three links fewer",
         {{3, 8}, {8, 6}, {8, 7}, {8, 5}, {8, 9}, {8, 9}, {8, 9}, {8, 9}, {9, 7}}, {0, 0, 0, 0, 1, 1, 1, 1, 0, 0},
         {0, 1.5, 1, 1, 1, 1, 1, 1, 0.1, 0.1}, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1}, 3},
        {"the same with moves of one node at most: N8 cannot go alone and N9 alone costs three links",
         {{3, 8}, {8, 6}, {8, 7}, {8, 5}, {8, 9}, {8, 9}, {8, 9}, {8, 9}, {9, 7}}, {0, 0, 0, 0, 1, 1, 1, 1, 0, 0},
         {0, 1.5, 1, 1, 1, 1, 1, 1, 0.1, 0.1}, {0, 0, 0, 0, 1, 1, 1, 1, 0, 0}, 0, 0.10, 8, -1, -1, -1, {}, 1},
        {"the branch holds a source: it stays", {{3, 8}, {8, 9}, {8, 6}, {9, 7}}, {0, 0, 0, 0, 1, 1, 1, 1, 0, 0},
         {0, 1.5, 1, 1, 1, 1, 1, 1, 0.1, 0.1}, {0, 0, 0, 0, 1, 1, 1, 1, 0, 0}, 0, 0.10, 8, 9},
        {"the link left behind is a check valve, which cannot be closed: it stays", {{3, 8}, {8, 6}, {8, 7}},
         {0, 0, 0, 0, 1, 1, 1, 1, 0}, light_leaf, {0, 0, 0, 0, 1, 1, 1, 1, 0}, 0, 0.10, 8, -1, 9},
        {"the link left behind is a control valve: it stays", {{3, 8}, {8, 6}, {8, 7}}, {0, 0, 0, 0, 1, 1, 1, 1, 0},
         light_leaf, {0, 0, 0, 0, 1, 1, 1, 1, 0}, 0, 0.10, 8, -1, -1, 9},
        {"zone 1 would end above the balance bound and the heaviest zone now: it stays", {{3, 8}, {8, 6}, {8, 7}},
         {0, 0, 0, 0, 1, 1, 1, 1, 0}, {0, 1.5, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 1, 1, 1, 1, 0}},
        {"without balance slack the leaf stays", {{3, 8}, {8, 6}, {8, 7}}, {0, 0, 0, 0, 1, 1, 1, 1, 0}, light_leaf,
         {0, 0, 0, 0, 1, 1, 1, 1, 0}, 0, 0.0},
        {"without balance slack the leaf moves where zone 1 stays below the heaviest zone now",
         {{3, 8}, {8, 6}, {8, 7}}, {0, 0, 0, 0, 1, 1, 1, 1, 0}, {0, 3, 1, 1, 1, 1, 1, 1, 0.2},
         {0, 0, 0, 0, 1, 1, 1, 1, 1}, 1, 0.0},
        {"zone 1 kept out takes nothing", {{3, 8}, {8, 6}, {8, 7}}, {0, 0, 0, 0, 1, 1, 1, 1, 0}, light_leaf,
         {0, 0, 0, 0, 1, 1, 1, 1, 0}, 0, 0.10, 8, -1, -1, -1, {0, 1}},
        {"zone 0 kept out gives nothing", {{3, 8}, {8, 6}, {8, 7}}, {0, 0, 0, 0, 1, 1, 1, 1, 0}, light_leaf,
         {0, 0, 0, 0, 1, 1, 1, 1, 0}, 0, 0.10, 8, -1, -1, -1, {1}},
    };
    for (const Case& c : cases) {
        Design d(c);
        // Copies, because trimBorders works on the request and supply in place.
        const Supply planned = d.supply;
        const std::vector<int32_t> zoned = d.request.zone;
        const int32_t links_before = d.boundaryLinks();
        // Must be computed before the trim, as a zone already above the slack sets the limit
        // itself. In the row with the run N5 - N9 - N2 the total is 8.5 and the bound 4.675: zone
        // 1 at 4.5 would reach 5.0 with N8, so N9 first goes to zone 0 and zone 1 ends at 4.5.
        const double bound = std::max(d.heaviest(), (1.0 + c.balance) * 0.5 *
                                                        [&] {
                                                            double total = 0.0;
                                                            for (const double x : c.demand) total += x;
                                                            return total;
                                                        }());
        std::vector<int32_t> before;
        const TrimmedBorders trimmed = trimBorders(c.balance, -1, c.kept_out, c.most_nodes, d.request, d.supply, before);
        EXPECT_EQ(d.request.zone, c.expected) << c.what;
        EXPECT_EQ(trimmed.links_fewer, c.fewer) << c.what;
        EXPECT_EQ(d.boundaryLinks(), links_before - c.fewer) << c.what;
        // Trimming shifts borders but leaves alone which zone feeds which and through which links.
        EXPECT_EQ(d.supply.parent, planned.parent) << c.what;
        EXPECT_EQ(d.supply.inlets, planned.inlets) << c.what;
        if (c.fewer == 0) {
            EXPECT_EQ(trimmed.nodes, 0) << c.what;
            // An empty list tells the caller that there is nothing to undo.
            EXPECT_TRUE(before.empty()) << c.what;
            EXPECT_EQ(d.supply, planned) << c.what;
            continue;
        }
        // Both zones one piece, every inlet a meter between the zones it joined, the
        // heaviest zone within the bound.
        int32_t pieces = 0;
        // Two pieces for two zones means that neither is split; a branch left behind by its
        // holding node would make a third.
        connectedPieces(nodeAdjacency(d.model, d.request.joining), d.request.zone, pieces);
        EXPECT_EQ(pieces, 2) << c.what;
        // Only zone 1 is looked at, since zone 0 has the reservoir.
        for (const int32_t link : d.supply.inlets[1]) {
            EXPECT_EQ(d.supply.role[link], DesignRole::meter) << c.what;
            EXPECT_EQ(otherZone(d.request, link, 1), 0) << c.what;
        }
        // The small margin absorbs rounding, as the loads and the total are summed in different
        // orders.
        EXPECT_LE(d.heaviest(), bound + 1e-12) << c.what;
        // Undone, the design is exactly the one before.
        EXPECT_EQ(before, zoned) << c.what;
        // Needs the zoning that the trim handed back, which was just checked against the copy.
        undoBalance(before, d.request, d.supply);
        EXPECT_EQ(d.request.zone, zoned) << c.what;
        EXPECT_EQ(d.supply, planned) << c.what;
    }
}

}  // namespace
}  // namespace wdn
