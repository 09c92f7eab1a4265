#include "zones/design_rebalance.h"

#include <algorithm>

#include "partition/zone_chains.h"
#include "partition/zone_refinement.h"

namespace wdn {

namespace {

// After some of the refinement's moves were put back, a zone may have come apart. Every piece
// of such a zone but its main one (the one that holds the most of its nodes that stayed) has
// its nodes that moved in put back, and so have the zone's nodes that moved out next to the
// piece, until no zone is in more pieces than it was in `zone`. Each pass puts back at least
// one move (a piece of nodes that stayed is cut off from the rest by one that left), so the
// passes end, at the latest with the zones as they were.
void putBackWhereApart(const NodeAdjacency& adjacency, const std::vector<int32_t>& members,
                       const std::vector<int32_t>& zone, std::vector<int32_t>& moved) {
    int32_t zone_count = 0;
    for (const int32_t v : members) zone_count = std::max({zone_count, zone[v] + 1, moved[v] + 1});
    const std::vector<int32_t> pieces = zonePieces(adjacency, zone, zone_count);
    for (;;) {
        int32_t piece_count = 0;
        const std::vector<int32_t> piece = connectedPieces(adjacency, moved, piece_count);
        std::vector<int32_t> stayed(static_cast<size_t>(piece_count), 0);
        std::vector<int32_t> piece_zone(static_cast<size_t>(piece_count), -1);
        for (const int32_t v : members) {
            piece_zone[piece[v]] = moved[v];
            stayed[piece[v]] += moved[v] == zone[v];
        }
        std::vector<int32_t> count(static_cast<size_t>(zone_count), 0);
        std::vector<int32_t> main(static_cast<size_t>(zone_count), -1);
        for (int32_t p = 0; p < piece_count; ++p) {
            const int32_t z = piece_zone[p];
            if (z < 0) continue;
            ++count[z];
            if (main[z] < 0 || stayed[p] > stayed[main[z]]) main[z] = p;
        }
        bool any_apart = false;
        for (int32_t z = 0; z < zone_count; ++z) any_apart = any_apart || count[z] > pieces[z];
        if (!any_apart) return;
        std::vector<int32_t> back;
        for (const int32_t v : members) {
            const int32_t z = moved[v];
            if (count[z] <= pieces[z] || piece[v] == main[z]) continue;
            if (z != zone[v]) back.push_back(v);
            for (int32_t e = adjacency.first[v]; e < adjacency.first[v + 1]; ++e) {
                const int32_t u = adjacency.neighbour[e];
                if (zone[u] == z && moved[u] != z) back.push_back(u);
            }
        }
        for (const int32_t v : back) moved[v] = zone[v];
    }
}

}  // namespace

int32_t peelHeaviestZones(const RealGraph& graph, const std::vector<char>& fixed, const std::vector<char>& district,
                          double limit, std::vector<int32_t>& zone) {
    const size_t zone_count = district.size();
    std::vector<double> load(zone_count, 0.0);
    for (size_t i = 0; i < zone.size(); ++i) load[zone[i]] += graph.vertex_weight[i];
    std::vector<char> done(zone_count, 0);
    // Each zone's vertices; one that left is dropped when its old zone is gone through next.
    std::vector<std::vector<int32_t>> vertices(zone_count);
    for (size_t i = 0; i < zone.size(); ++i) vertices[zone[i]].push_back(static_cast<int32_t>(i));
    std::vector<int32_t> seen_by(zone.size(), -1);
    std::vector<int32_t> branch;
    // The moves end on their own; this bounds them to as many as there are vertices, which
    // the design's zonings need by far less.
    size_t moves_left = zone.size();
    int32_t moved = 0;
    for (;;) {
        int32_t heavy = -1;
        for (size_t z = 0; z < zone_count; ++z)
            if (!done[z] && load[z] > limit && (heavy < 0 || load[z] > load[heavy])) heavy = static_cast<int32_t>(z);
        if (heavy < 0 || moves_left == 0) return moved;
        bool any = false;
        // The zone's vertices in their order, as they are now.
        std::vector<int32_t>& own = vertices[heavy];
        own.erase(std::remove_if(own.begin(), own.end(), [&](int32_t v) { return zone[v] != heavy; }), own.end());
        std::sort(own.begin(), own.end());
        own.erase(std::unique(own.begin(), own.end()), own.end());
        for (size_t at = 0; at < own.size() && load[heavy] > limit && moves_left > 0; ++at) {
            const int32_t v = own[at];
            if (zone[v] != heavy || fixed[v] || !(graph.vertex_weight[v] > 0.0)) continue;
            bool border = false;
            for (int32_t e = graph.xadj[v]; e < graph.xadj[v + 1] && !border; ++e) {
                const int32_t z = zone[graph.adjncy[e]];
                border = z != heavy && district[z];
            }
            if (!border || !branchOf(graph, zone, v, seen_by, branch)) continue;
            double weight = graph.vertex_weight[v];
            bool movable = true;
            for (const int32_t w : branch) {
                weight += graph.vertex_weight[w];
                movable = movable && !fixed[w];
            }
            if (!movable) continue;
            int32_t best = -1;
            double best_link = 0.0;
            for (int32_t e = graph.xadj[v]; e < graph.xadj[v + 1]; ++e) {
                const int32_t z = zone[graph.adjncy[e]];
                if (z == heavy || !district[z] || !(load[z] + weight < load[heavy])) continue;
                double to_zone = 0.0;
                for (int32_t f = graph.xadj[v]; f < graph.xadj[v + 1]; ++f)
                    if (zone[graph.adjncy[f]] == z) to_zone += graph.edge_weight[f];
                if (best < 0 || load[z] < load[best] ||
                    (load[z] == load[best] && (to_zone > best_link || (to_zone == best_link && z < best)))) {
                    best = z;
                    best_link = to_zone;
                }
            }
            if (best < 0) continue;
            zone[v] = best;
            vertices[best].push_back(v);
            for (const int32_t w : branch) {
                zone[w] = best;
                vertices[best].push_back(w);
            }
            moved += 1 + static_cast<int32_t>(branch.size());
            load[heavy] -= weight;
            load[best] += weight;
            any = true;
            --moves_left;
        }
        // A zone that could give nothing may once its neighbours have changed.
        if (any) std::fill(done.begin(), done.end(), 0);
        else done[heavy] = 1;
    }
}

int32_t balanceDesignZones(const ZoningRequest& zoning, bool has_trunk, int32_t step,
                           const std::vector<char>& kept_out, SupplyRequest& request, Supply& supply,
                           std::vector<int32_t>& before) {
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
    const auto out = [&](int32_t z) { return static_cast<size_t>(z) < kept_out.size() && kept_out[z]; };
    for (size_t v = 0; v < request.zone.size(); ++v) pinned[v] = pinned[v] || out(request.zone[v]);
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
    // The mean is over the zones that hold a junction, as the imbalance of the design is: a
    // zone of a source alone asks for no water.
    std::vector<char> district(static_cast<size_t>(zone_count), 0);
    for (size_t i = 0; i < members.size(); ++i)
        if (model.nodes[members[i]].kind == NodeKind::junction) district[zone[i]] = 1;
    const auto districts = std::max<std::ptrdiff_t>(1, std::count(district.begin(), district.end(), 1));
    const double bound = (1.0 + zoning.balance) * total / static_cast<double>(districts);
    const double heaviest = *std::max_element(load.begin(), load.end());
    const double limit = heaviest <= bound ? bound : heaviest - (heaviest - bound) / static_cast<double>(1 << step);
    balanceZones(graph, zone, zone_count, limit);
    lowerCut(graph, zone, zone_count, limit);
    std::vector<int32_t> moved = request.zone;
    for (size_t i = 0; i < members.size(); ++i) {
        const int32_t v = members[i];
        if (!pinned[v] && !out(zone[i] + trunk_zones)) moved[v] = zone[i] + trunk_zones;
    }
    putBackWhereApart(*zoning.adjacency, members, request.zone, moved);
    // What the refinement could not do around the pinned nodes, single nodes may.
    for (size_t i = 0; i < members.size(); ++i) zone[i] = moved[members[i]] - trunk_zones;
    std::vector<char> fixed(members.size(), 0);
    for (size_t i = 0; i < members.size(); ++i) fixed[i] = pinned[members[i]];
    std::vector<char> takes = district;
    for (int32_t z = 0; z < zone_count; ++z) takes[z] = takes[z] && !out(z + trunk_zones);
    peelHeaviestZones(graph, fixed, takes, limit, zone);
    for (size_t i = 0; i < members.size(); ++i) moved[members[i]] = zone[i] + trunk_zones;
    // What is left of the moves is taken when the heaviest zone ends no heavier, and lighter
    // where it was above the bound.
    int32_t moves = 0;
    std::vector<double> load_after(load.size(), 0.0);
    for (size_t i = 0; i < members.size(); ++i) {
        const int32_t v = members[i];
        moves += moved[v] != request.zone[v];
        load_after[moved[v] - trunk_zones] += graph.vertex_weight[i];
    }
    const double heaviest_after = *std::max_element(load_after.begin(), load_after.end());
    if (moves == 0 || heaviest_after > heaviest || (heaviest > bound && !(heaviest_after < heaviest))) return 0;
    before = request.zone;
    request.zone = std::move(moved);
    assignRoles(request, supply);
    return moves;
}

void keepOutOfBalance(const std::vector<char>& failing, const Supply& supply, std::vector<char>& kept_out) {
    const size_t zone_count = supply.parent.size();
    kept_out.resize(std::max(kept_out.size(), zone_count), 0);
    std::vector<char> mark(zone_count, 0);
    for (size_t z = 0; z < failing.size() && z < zone_count; ++z) {
        if (!failing[z]) continue;
        // The feeders up to a root; the tree has no loop, and the count bounds the walk anyway.
        int32_t at = static_cast<int32_t>(z);
        for (size_t hops = 0; at >= 0 && hops <= zone_count; ++hops) {
            mark[at] = 1;
            at = supply.parent[at];
        }
    }
    // The zones fed through a failing one.
    const std::vector<char> below = fedThrough(supply.parent, failing);
    for (size_t z = 0; z < zone_count; ++z) kept_out[z] |= mark[z] | below[z];
}

void undoBalance(const std::vector<int32_t>& before, SupplyRequest& request, Supply& supply) {
    request.zone = before;
    assignRoles(request, supply);
}

}  // namespace wdn
