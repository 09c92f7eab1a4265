/*
 * Divides a network into connected zones of near-equal demand, one component at a time. formZones
 * gives METIS a graph with parallel links merged, while the repair, the refinement and the ranking
 * work on the same component as a request with nodes numbered from 0. A partition passes the
 * stray-piece repair, then the refinement under a limit that fits its zone count, then the
 * ranking, and the winner's numbers are shifted past those of earlier components. The steps share
 * the Zoning, whose zone_count must exceed every number in zone, as load vectors are sized by it.
 */
#include "zones/design_zones.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "partition/contiguous_kway.h"
#include "partition/zone_chains.h"
#include "partition/zone_refinement.h"

namespace wdn {

namespace {

// Cap on the passes of joinStrayPieces, which stops earlier once a pass moves nothing.
constexpr int repair_rounds = 64;
// METIS runs per component, each from its own seed; the zoning kept is the best after the
// repair and the refinement.
constexpr int32_t zoning_tries = 8;
// Moves in a chain at most where single moves leave the heaviest zone above the bound.
constexpr int32_t chain_moves = 6;

// Zone numbers in order of each zone's first node, empty zones dropped.
void renumberZones(Zoning& zoning) {
    // With three zones, {2, 2, 0, -1} becomes {0, 0, 1, -1} and zone_count falls to 2, as zone 1
    // had no node.
    std::vector<int32_t> renamed(static_cast<size_t>(zoning.zone_count), -1);
    int32_t next = 0;
    for (int32_t& z : zoning.zone) {
        if (z < 0) continue;
        if (renamed[z] < 0) renamed[z] = next++;
        z = renamed[z];
    }
    zoning.zone_count = next;
}

// The request's adjacency as the refinement's graph: every adjacency entry a link of its own,
// weighing what the link weighs.
RealGraph refinementGraph(const ZoningRequest& request) {
    const NodeAdjacency& adjacency = *request.adjacency;
    RealGraph graph;
    graph.xadj = adjacency.first;
    graph.adjncy = adjacency.neighbour;
    graph.edge_weight.resize(adjacency.link.size());
    // Link weights are stored per link, so each entry looks its own up through adjacency.link; a
    // link listed from both ends weighs the same in both directions.
    for (size_t e = 0; e < adjacency.link.size(); ++e) graph.edge_weight[e] = request.link_weight[adjacency.link[e]];
    graph.vertex_weight.resize(request.node_weight.size());
    // Negative demand counts as 0 here and in every load sum below, so loads compared with a limit
    // are built the same way.
    for (size_t v = 0; v < request.node_weight.size(); ++v)
        graph.vertex_weight[v] = std::max(request.node_weight[v], 0.0);
    return graph;
}

// Nodes in no zone are passed over, and a zoning without zones gives 0.
double heaviestLoad(const RealGraph& graph, const Zoning& zoning) {
    std::vector<double> load(static_cast<size_t>(zoning.zone_count), 0.0);
    for (size_t v = 0; v < zoning.zone.size(); ++v)
        if (zoning.zone[v] >= 0) load[zoning.zone[v]] += graph.vertex_weight[v];
    return load.empty() ? 0.0 : *std::max_element(load.begin(), load.end());
}

// Balance comes before the cut: lowerCut runs last and under the same limit, whether or not the
// balancing reached it. The result counts moves that were kept.
int32_t refineWithin(const RealGraph& graph, Zoning& zoning, double limit) {
    int32_t moved = balanceZones(graph, zoning.zone, zoning.zone_count, limit);
    // Chains are kept where they bring the zoning within the limit: short of it, they only
    // trade the borders METIS drew for a heaviest zone that is still too heavy.
    if (heaviestLoad(graph, zoning) > limit) {
        // Copy to return to: chains that end above the limit are undone whole, even where they
        // made the heaviest zone lighter, and are then not counted as moves.
        const std::vector<int32_t> balanced = zoning.zone;
        const std::vector<char> every(static_cast<size_t>(zoning.zone_count), 1);
        const int32_t chained = chainHeaviestZones(graph, {}, every, limit, chain_moves, zoning.zone);
        if (heaviestLoad(graph, zoning) > limit) zoning.zone = balanced;
        else moved += chained;
    }
    return moved + lowerCut(graph, zoning.zone, zoning.zone_count, limit);
}

// Where METIS left zones empty (it may on small graphs), the heaviest zone that two connected
// parts with demand can divide is divided in two by METIS, until the zones are as many as
// requested or none divides.
void fillEmptyZones(const ZoningRequest& request, int32_t requested, int32_t seed, Zoning& zoning) {
    // Each pass either marks a zone here or adds one, so the loop ends. A zone that was divided
    // stays unmarked and may be divided again.
    std::vector<char> whole(static_cast<size_t>(zoning.zone_count), 0);  // found not to divide
    std::vector<int32_t> local(zoning.zone.size(), -1);
    while (zoning.zone_count < requested) {
        std::vector<double> load(static_cast<size_t>(zoning.zone_count), 0.0);
        for (size_t v = 0; v < zoning.zone.size(); ++v)
            if (zoning.zone[v] >= 0) load[zoning.zone[v]] += std::max(request.node_weight[v], 0.0);
        int32_t heavy = -1;
        for (int32_t z = 0; z < zoning.zone_count; ++z)
            if (!whole[z] && (heavy < 0 || load[z] > load[heavy])) heavy = z;
        if (heavy < 0) return;
        std::vector<int32_t> members;
        for (size_t v = 0; v < zoning.zone.size(); ++v)
            if (zoning.zone[v] == heavy) {
                // Position in members, which memberGraph takes as the vertex number and as the
                // sign that a node belongs to the part.
                local[v] = static_cast<int32_t>(members.size());
                members.push_back(static_cast<int32_t>(v));
            }
        const RealGraph part = memberGraph(request, members, local);
        // Cleared before the next pass, as an entry left at 0 or above would pull a node of this
        // zone into another zone's graph.
        for (const int32_t v : members) local[v] = -1;
        // Accepts a division only if METIS numbered every member and each half is a single piece.
        const auto divides = [&](const std::vector<int32_t>& halves) {
            if (halves.size() != members.size() || piecesPerZone(part, halves, 2) != std::vector<int32_t>{1, 1})
                return false;
            // The demand of half 1 alone settles both halves: of a load of 10, a second half of 4
            // leaves 6 and passes, while 0 or 10 would leave one half without demand.
            double second = 0.0;
            for (size_t i = 0; i < members.size(); ++i) second += halves[i] == 1 ? part.vertex_weight[i] : 0.0;
            return second > 0.0 && second < load[heavy];
        };
        const std::vector<int32_t> halves = partitionContiguous(part, {2, request.balance, seed});
        if (!divides(halves)) {
            whole[heavy] = 1;
            continue;
        }
        // Half 0 keeps the old number and half 1 takes the next free one, so the other zones are
        // untouched; whole grows with the count to stay indexed by zone.
        for (size_t i = 0; i < members.size(); ++i)
            if (halves[i] == 1) zoning.zone[members[i]] = zoning.zone_count;
        ++zoning.zone_count;
        whole.push_back(0);
    }
}

// One component as a request of its own: its nodes numbered from 0, every adjacency entry a
// link of its own. Held together, as the request points at the adjacency.
struct ComponentRequest {
    NodeAdjacency adjacency;
    ZoningRequest request;
};

// Fills `out` by appending, so it must come in freshly made. `members` and `local` must agree:
// local[members[i]] is i.
void componentRequest(const ZoningRequest& whole, int32_t component, const std::vector<int32_t>& members,
                      const std::vector<int32_t>& local, ComponentRequest& out) {
    const NodeAdjacency& adjacency = *whole.adjacency;
    out.adjacency.first.assign(1, 0);
    for (const int32_t v : members) {
        for (int32_t e = adjacency.first[v]; e < adjacency.first[v + 1]; ++e) {
            const int32_t w = adjacency.neighbour[e];
            // Drops neighbours in no component (-1) as well as those of another one, whose local
            // numbers would not belong here.
            if (whole.component[w] != component) continue;
            out.adjacency.neighbour.push_back(local[w]);
            // The new link number is the size of link_weight before its weight is appended, so
            // this line must precede the next. A link seen from both ends becomes two links of
            // equal weight.
            out.adjacency.link.push_back(static_cast<int32_t>(out.request.link_weight.size()));
            out.request.link_weight.push_back(whole.link_weight[adjacency.link[e]]);
        }
        out.adjacency.first.push_back(static_cast<int32_t>(out.adjacency.neighbour.size()));
        out.request.node_weight.push_back(whole.node_weight[v]);
    }
    // Points into `out` itself: a copy of the struct would still refer to the adjacency of the one
    // it was copied from.
    out.request.adjacency = &out.adjacency;
    out.request.left_out.assign(members.size(), 0);
    out.request.component.assign(members.size(), 0);
    out.request.balance = whole.balance;
    out.request.seed = whole.seed;
}

// How a zoning of one component ranks: within the limit first, then (over it) the lighter
// heaviest zone, then more zones (the repair merges), fewer boundary links, the lighter
// heaviest zone.
struct Rank {
    bool over = true;
    // The whole load of the heaviest zone when over the limit, not the part above it; 0 when
    // within, so it decides only between zonings that are both over.
    double excess = 0.0;
    int32_t zones = 0;
    int64_t boundary = 0;
    double heaviest = 0.0;

    // Smaller means better. Within the limit, 5 zones with 12 boundary links come before 4 zones
    // with 9, as the zone count is compared first.
    bool operator<(const Rank& other) const {
        if (over != other.over) return !over;
        if (excess != other.excess) return excess < other.excess;
        if (zones != other.zones) return zones > other.zones;
        if (boundary != other.boundary) return boundary < other.boundary;
        return heaviest < other.heaviest;
    }
};

// Every node must be in a zone, as its number is used as an index unchecked; this holds for a
// component's own request, which leaves no node out.
Rank rank(const ZoningRequest& request, const Zoning& zoning, double limit) {
    const NodeAdjacency& adjacency = *request.adjacency;
    std::vector<double> load(static_cast<size_t>(zoning.zone_count), 0.0);
    Rank result;
    for (size_t v = 0; v < zoning.zone.size(); ++v) {
        load[zoning.zone[v]] += std::max(request.node_weight[v], 0.0);
        for (int32_t e = adjacency.first[v]; e < adjacency.first[v + 1]; ++e)
            result.boundary += zoning.zone[adjacency.neighbour[e]] != zoning.zone[v];
    }
    // Each boundary link was counted once from either end, so 8 counts are 4 links. Parallel links
    // count one by one.
    result.boundary /= 2;
    result.heaviest = load.empty() ? 0.0 : *std::max_element(load.begin(), load.end());
    result.over = result.heaviest > limit;
    result.excess = result.over ? result.heaviest : 0.0;
    result.zones = zoning.zone_count;
    return result;
}

}  // namespace

// Rows are written in the order of `members`, so local[v] must be the position of v in it, or the
// neighbour numbers would point at the wrong rows.
RealGraph memberGraph(const ZoningRequest& request, const std::vector<int32_t>& members,
                      const std::vector<int32_t>& local) {
    const NodeAdjacency& adjacency = *request.adjacency;
    RealGraph graph;
    graph.xadj.push_back(0);
    std::vector<std::pair<int32_t, double>> row;
    for (const int32_t v : members) {
        row.clear();
        for (int32_t e = adjacency.first[v]; e < adjacency.first[v + 1]; ++e) {
            const int32_t w = adjacency.neighbour[e];
            if (local[w] < 0) continue;
            row.emplace_back(local[w], request.link_weight[adjacency.link[e]]);
        }
        // Sorting puts links to the same neighbour side by side for the merge: (3, 2.0), (1, 5.0),
        // (3, 4.0) become neighbour 1 with 5.0 and neighbour 3 with 6.0.
        std::sort(row.begin(), row.end());
        for (size_t i = 0; i < row.size(); ++i) {
            if (i > 0 && row[i].first == row[i - 1].first) {
                graph.edge_weight.back() += row[i].second;
                continue;
            }
            graph.adjncy.push_back(row[i].first);
            graph.edge_weight.push_back(row[i].second);
        }
        // Closes the row: the edges of vertex i lie from xadj[i] up to xadj[i + 1], also when it
        // has none.
        graph.xadj.push_back(static_cast<int32_t>(graph.adjncy.size()));
        graph.vertex_weight.push_back(std::max(request.node_weight[v], 0.0));
    }
    return graph;
}

std::vector<int32_t> zonesPerComponent(const std::vector<double>& component_demand,
                                       const std::vector<int32_t>& component_demand_junctions, int32_t requested) {
    const size_t count = component_demand.size();
    std::vector<int32_t> zones(count, 1);
    int64_t given = 0;
    // Only components with demand junctions use up the request; the others keep their one zone on
    // top of it.
    for (size_t c = 0; c < count; ++c) given += component_demand_junctions[c] > 0;
    // Each further zone to the component whose zones carry the most demand each, so that the
    // heaviest zone of the whole is as light as the components allow; ties to the earlier.
    const auto share = [&](size_t c) { return std::max(component_demand[c], 0.0) / zones[c]; };
    // With demands {60, 30}, ten demand junctions each and 4 requested, both start at 1; the first
    // gets a second zone, then at 30 against 30 the tie gives it a third: {3, 1}. If the
    // components already use up the request, nothing is added.
    while (given < requested) {
        int64_t best = -1;
        for (size_t c = 0; c < count; ++c) {
            if (zones[c] >= component_demand_junctions[c]) continue;
            if (best < 0 || share(c) > share(static_cast<size_t>(best))) best = static_cast<int64_t>(c);
        }
        // Every component has as many zones as demand junctions, so the total stays below the
        // request.
        if (best < 0) break;
        ++zones[best];
        ++given;
    }
    return zones;
}

std::vector<int32_t> zonePieces(const NodeAdjacency& adjacency, const std::vector<int32_t>& zone, int32_t zone_count) {
    int32_t piece_count = 0;
    const std::vector<int32_t> piece = connectedPieces(adjacency, zone, piece_count);
    std::vector<int32_t> pieces(static_cast<size_t>(zone_count), 0);
    // Lets each piece count once, at its first node; a zone without nodes ends with 0 pieces.
    std::vector<char> counted(static_cast<size_t>(piece_count), 0);
    for (size_t v = 0; v < zone.size(); ++v) {
        if (zone[v] < 0 || counted[piece[v]]) continue;
        counted[piece[v]] = 1;
        ++pieces[zone[v]];
    }
    return pieces;
}

int32_t joinStrayPieces(const ZoningRequest& request, Zoning& zoning) {
    const NodeAdjacency& adjacency = *request.adjacency;
    int32_t joined = 0;
    for (int round = 0; round < repair_rounds; ++round) {
        int32_t piece_count = 0;
        const std::vector<int32_t> piece = connectedPieces(adjacency, zoning.zone, piece_count);
        std::vector<double> weight(static_cast<size_t>(piece_count), 0.0);
        std::vector<int32_t> size(static_cast<size_t>(piece_count), 0);
        for (size_t v = 0; v < piece.size(); ++v) {
            if (piece[v] < 0) continue;
            weight[piece[v]] += std::max(request.node_weight[v], 0.0);
            ++size[piece[v]];
        }
        // The piece each zone keeps.
        std::vector<int32_t> kept(static_cast<size_t>(zoning.zone_count), -1);
        for (size_t v = 0; v < piece.size(); ++v) {
            if (piece[v] < 0) continue;
            int32_t& best = kept[zoning.zone[v]];
            const int32_t p = piece[v];
            // Weight decides, then node count; on a full tie the piece met first stays.
            if (best < 0 || weight[p] > weight[best] || (weight[p] == weight[best] && size[p] > size[best])) best = p;
        }
        // A zone without demand meters nothing: all of it joins a neighbour where it has one.
        std::vector<double> zone_weight(static_cast<size_t>(zoning.zone_count), 0.0);
        for (size_t v = 0; v < piece.size(); ++v)
            if (piece[v] >= 0) zone_weight[zoning.zone[v]] += std::max(request.node_weight[v], 0.0);
        // With -1 no piece matches as the kept one, so the loop below treats all pieces of the
        // zone as strays.
        for (size_t z = 0; z < kept.size(); ++z)
            if (!(zone_weight[z] > 0.0)) kept[z] = -1;
        std::vector<std::vector<int32_t>> stray_nodes(static_cast<size_t>(piece_count));
        for (size_t v = 0; v < piece.size(); ++v)
            if (piece[v] >= 0 && kept[zoning.zone[v]] != piece[v]) stray_nodes[piece[v]].push_back(static_cast<int32_t>(v));
        bool moved = false;
        for (const std::vector<int32_t>& nodes : stray_nodes) {
            if (nodes.empty()) continue;
            // Zones are read as they stand now, with the moves made earlier in this pass, while
            // the pieces date from its start. Hence the next round finds the pieces anew.
            const int32_t own = zoning.zone[nodes[0]];
            std::vector<std::pair<int32_t, double>> shared;
            for (const int32_t v : nodes)
                for (int32_t e = adjacency.first[v]; e < adjacency.first[v + 1]; ++e) {
                    const int32_t z = zoning.zone[adjacency.neighbour[e]];
                    if (z >= 0 && z != own) shared.emplace_back(z, request.link_weight[adjacency.link[e]]);
                }
            // A piece that touches no other zone stays where it is and does not count as a move,
            // so it does not keep the rounds going.
            if (shared.empty()) continue;
            // Sorted by zone, the links to one zone form a run that is summed: (1, 3.0), (2, 2.0),
            // (2, 2.0) gives zone 2 with 4.0 over zone 1 with 3.0. Equal sums go to the lower zone
            // number.
            std::sort(shared.begin(), shared.end());
            int32_t best_zone = -1;
            // Below 0, so that a neighbour reached only by links of weight 0 can still be chosen.
            double best_weight = -1.0;
            for (size_t i = 0; i < shared.size();) {
                double sum = 0.0;
                size_t j = i;
                for (; j < shared.size() && shared[j].first == shared[i].first; ++j) sum += shared[j].second;
                if (sum > best_weight) {
                    best_weight = sum;
                    best_zone = shared[i].first;
                }
                i = j;
            }
            for (const int32_t v : nodes) zoning.zone[v] = best_zone;
            ++joined;
            moved = true;
        }
        if (!moved) break;
    }
    // Merged zones leave gaps in the numbers, so zone_count may be lower on return and zone
    // numbers the caller held before no longer apply.
    renumberZones(zoning);
    return joined;
}

int32_t refineZones(const ZoningRequest& request, Zoning& zoning) {
    if (zoning.zone_count < 2) return 0;
    double total = 0.0;
    for (size_t v = 0; v < zoning.zone.size(); ++v)
        if (zoning.zone[v] >= 0) total += std::max(request.node_weight[v], 0.0);
    // The limit is the mean load raised by the balance: a total of 1000 over 5 zones at 0.10
    // allows 220 each.
    return refineWithin(refinementGraph(request), zoning, (1.0 + request.balance) * total / zoning.zone_count);
}

Zoning formZones(const ZoningRequest& request) {
    Zoning zoning;
    const size_t node_count = request.component.size();
    zoning.zone.assign(node_count, -1);
    const size_t component_count = request.component_zones.size();
    std::vector<std::vector<int32_t>> members(component_count);
    double total = 0.0;
    for (size_t v = 0; v < node_count; ++v) {
        // Left-out nodes keep zone -1 and add nothing to the total, so they do not raise the
        // limit.
        if (request.component[v] < 0) continue;
        members[request.component[v]].push_back(static_cast<int32_t>(v));
        total += std::max(request.node_weight[v], 0.0);
    }
    int64_t requested = 0;
    for (const int32_t zones : request.component_zones) requested += zones;
    // The bound of the whole zoning holds in every component: the mean is over all zones.
    const double limit = requested > 0 ? (1.0 + request.balance) * total / static_cast<double>(requested) : 0.0;
    // Not cleared between components: memberGraph tells members by this alone, so it relies on no
    // link joining two components.
    std::vector<int32_t> local(node_count, -1);
    int32_t offset = 0;
    for (size_t c = 0; c < component_count; ++c) {
        for (size_t i = 0; i < members[c].size(); ++i) local[members[c][i]] = static_cast<int32_t>(i);
        const RealGraph graph = memberGraph(request, members[c], local);
        ComponentRequest own;
        componentRequest(request, static_cast<int32_t>(c), members[c], local, own);
        const int32_t zones = request.component_zones[c];
        const RealGraph refined = refinementGraph(own.request);
        // Zones the repair merged or METIS left empty raise the mean of those left.
        const auto limitFor = [&](int32_t zone_count) {
            // Exchanges the zones asked of this component for those it has. With 10 requested in
            // all and a limit of 110, a component left with 3 of its 4 zones gets 110 * 10 / 9,
            // about 122.
            return limit * static_cast<double>(requested) /
                   static_cast<double>(std::max<int64_t>(1, requested - zones + zone_count));
        };
        Zoning best;
        Rank best_rank;
        bool any = false;
        // Refines before ranking, each trial under the limit for its own zone count. Only a
        // strictly better rank replaces the best, so ties stay with the earlier trial.
        const auto consider = [&](Zoning trial) {
            const double trial_limit = limitFor(trial.zone_count);
            trial.moves = refineWithin(refined, trial, trial_limit);
            const Rank trial_rank = rank(own.request, trial, trial_limit);
            if (!any || trial_rank < best_rank) {
                best = std::move(trial);
                best_rank = trial_rank;
                any = true;
            }
        };
        // A single zone has no borders to vary, so one try is enough.
        const int32_t tries = zones > 1 ? zoning_tries : 1;
        for (int32_t t = 0; t < tries; ++t) {
            // Added as unsigned, since a signed sum past the largest int32_t would be undefined.
            const int32_t seed = static_cast<int32_t>(static_cast<uint32_t>(request.seed) + static_cast<uint32_t>(t));
            const std::vector<int32_t> part = partitionContiguous(graph, {zones, request.balance, seed});
            // A result of the wrong size means METIS failed. The zoning returned then has
            // zone_count 0 and zones for earlier components at most, so `partitioned` must be read
            // first.
            if (part.size() != members[c].size()) {
                zoning.partitioned = false;
                return zoning;
            }
            Zoning trial;
            trial.zone = part;
            trial.zone_count = zones;
            trial.pieces_joined = joinStrayPieces(own.request, trial);
            // With zones left empty, the zoning with them filled is ranked beside it.
            if (trial.zone_count < zones) {
                // Copied before trial is moved away below. Both are ranked, as filling the empty
                // zones may cost more boundary links or balance than it gains.
                Zoning filled = trial;
                fillEmptyZones(own.request, zones, seed, filled);
                if (filled.zone_count > trial.zone_count) consider(std::move(filled));
            }
            consider(std::move(trial));
        }
        // The borders of the zoning kept drawn anew pair by pair: once per component, as it
        // costs METIS runs per pair of zones.
        if (best.zone_count > 1) {
            // The limit follows the zones the winner really has; lowerCut then works on the
            // borders that resplitPairs has just drawn.
            const double best_limit = limitFor(best.zone_count);
            best.moves += resplitPairs(refined, best.zone, best.zone_count, best_limit, request.seed);
            best.moves += lowerCut(refined, best.zone, best.zone_count, best_limit);
        }
        // Component numbers start at 0, so after a first component of 3 zones the second one's
        // zone 0 becomes 3.
        for (size_t i = 0; i < members[c].size(); ++i) zoning.zone[members[c][i]] = offset + best.zone[i];
        offset += best.zone_count;
        zoning.pieces_joined += best.pieces_joined;
        zoning.moves += best.moves;
    }
    zoning.zone_count = offset;
    // Components need not follow node order, so the shifted numbers are put in order of first node
    // across the whole network.
    renumberZones(zoning);
    std::vector<double> load(static_cast<size_t>(zoning.zone_count), 0.0);
    for (size_t v = 0; v < node_count; ++v)
        if (zoning.zone[v] >= 0) load[zoning.zone[v]] += std::max(request.node_weight[v], 0.0);
    // Heaviest load over the mean: 220 * 5 / 1000 is 1.1. Without demand it stays 0.
    if (total > 0.0 && !load.empty())
        zoning.imbalance = *std::max_element(load.begin(), load.end()) * zoning.zone_count / total;
    return zoning;
}

}  // namespace wdn
