#include "zones/design_rebalance.h"

#include <algorithm>

#include "partition/zone_refinement.h"

namespace wdn {

int32_t balanceDesignZones(const ZoningRequest& zoning, bool has_trunk, int32_t step, SupplyRequest& request,
                           Supply& supply, std::vector<int32_t>& before) {
    const ZoneModel& model = *request.model;
    const int32_t trunk_zones = has_trunk ? 1 : 0;
    const int32_t zone_count = request.zone_count - trunk_zones;
    if (zone_count < 2 || step >= balance_steps) return 0;
    std::vector<int32_t> members;
    std::vector<int32_t> local(request.zone.size(), -1);
    for (size_t v = 0; v < request.zone.size(); ++v)
        if (!zoning.left_out[v]) {
            local[v] = static_cast<int32_t>(members.size());
            members.push_back(static_cast<int32_t>(v));
        }
    const RealGraph graph = memberGraph(zoning, members, local);
    // Sources and inlet ends stay: where the refinement moves one, it is put back.
    std::vector<char> pinned(request.zone.size(), 0);
    for (size_t v = 0; v < request.zone.size(); ++v) pinned[v] = request.base->source[v];
    for (const std::vector<int32_t>& inlets : supply.inlets)
        for (const int32_t link : inlets) pinned[model.links[link].start] = pinned[model.links[link].end] = 1;
    std::vector<int32_t> zone(members.size());
    std::vector<double> load(static_cast<size_t>(zone_count), 0.0);
    double total = 0.0;
    for (size_t i = 0; i < members.size(); ++i) {
        const int32_t v = members[i];
        const int32_t z = request.zone[v] - trunk_zones;
        zone[i] = z;
        load[z] += graph.vertex_weight[i];
        total += graph.vertex_weight[i];
    }
    const double bound = (1.0 + zoning.balance) * total / zone_count;
    const double heaviest = *std::max_element(load.begin(), load.end());
    const double limit = heaviest <= bound ? bound : heaviest - (heaviest - bound) / static_cast<double>(1 << step);
    balanceZones(graph, zone, zone_count, limit);
    lowerCut(graph, zone, zone_count, limit);
    std::vector<int32_t> moved = request.zone;
    int32_t moves = 0;
    for (size_t i = 0; i < members.size(); ++i) {
        const int32_t v = members[i];
        if (pinned[v] || zone[i] + trunk_zones == request.zone[v]) continue;
        moved[v] = zone[i] + trunk_zones;
        ++moves;
    }
    if (moves == 0) return 0;
    // Without the nodes put back, a zone may have come apart.
    const std::vector<int32_t> pieces = zonePieces(*zoning.adjacency, request.zone, request.zone_count);
    const std::vector<int32_t> pieces_after = zonePieces(*zoning.adjacency, moved, request.zone_count);
    for (size_t z = 0; z < pieces.size(); ++z)
        if (pieces_after[z] > pieces[z]) return 0;
    before = request.zone;
    request.zone = std::move(moved);
    assignRoles(request, supply);
    return moves;
}

void undoBalance(const std::vector<int32_t>& before, SupplyRequest& request, Supply& supply) {
    request.zone = before;
    assignRoles(request, supply);
}

}  // namespace wdn
