#include "zones/design_zones.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "partition/contiguous_kway.h"

namespace wdn {

namespace {

// Refinement passes over all nodes, and how far the check that a move keeps its zone in
// one piece searches before it gives up (and refuses the move).
constexpr int refinement_passes = 8;
constexpr size_t connectivity_search_limit = 256;
constexpr int repair_rounds = 64;

// The graph of one component with local vertex numbers; parallel links merged.
RealGraph componentGraph(const ZoningRequest& request, const std::vector<int32_t>& members,
                         const std::vector<int32_t>& local) {
    const NodeAdjacency& adjacency = *request.adjacency;
    RealGraph graph;
    graph.xadj.push_back(0);
    std::vector<std::pair<int32_t, double>> row;
    for (const int32_t v : members) {
        row.clear();
        for (int32_t e = adjacency.first[v]; e < adjacency.first[v + 1]; ++e) {
            const int32_t w = adjacency.neighbour[e];
            if (request.left_out[w]) continue;
            row.emplace_back(local[w], request.link_weight[adjacency.link[e]]);
        }
        std::sort(row.begin(), row.end());
        for (size_t i = 0; i < row.size(); ++i) {
            if (i > 0 && row[i].first == row[i - 1].first) {
                graph.edge_weight.back() += row[i].second;
                continue;
            }
            graph.adjncy.push_back(row[i].first);
            graph.edge_weight.push_back(row[i].second);
        }
        graph.xadj.push_back(static_cast<int32_t>(graph.adjncy.size()));
        graph.vertex_weight.push_back(std::max(request.node_weight[v], 0.0));
    }
    return graph;
}

// Zone numbers in order of each zone's first node, empty zones dropped.
void renumberZones(Zoning& zoning) {
    std::vector<int32_t> renamed(static_cast<size_t>(zoning.zone_count), -1);
    int32_t next = 0;
    for (int32_t& z : zoning.zone) {
        if (z < 0) continue;
        if (renamed[z] < 0) renamed[z] = next++;
        z = renamed[z];
    }
    zoning.zone_count = next;
}

// Whether the zone of v stays one piece without v: its neighbours in the zone still reach
// each other. Searches at most a bounded number of nodes and says no when it stops.
bool staysWhole(const NodeAdjacency& adjacency, const std::vector<int32_t>& zone, int32_t v,
                std::vector<int32_t>& mark, int32_t& stamp) {
    const int32_t own = zone[v];
    std::vector<int32_t> wanted;
    for (int32_t e = adjacency.first[v]; e < adjacency.first[v + 1]; ++e) {
        const int32_t w = adjacency.neighbour[e];
        if (zone[w] == own && w != v) wanted.push_back(w);
    }
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    if (wanted.empty()) return false;  // v is all of its zone
    if (wanted.size() == 1) return true;
    ++stamp;
    std::vector<int32_t> queue = {wanted[0]};
    mark[v] = stamp;
    mark[wanted[0]] = stamp;
    size_t found = 1;
    for (size_t head = 0; head < queue.size() && found < wanted.size(); ++head) {
        if (queue.size() > connectivity_search_limit) return false;
        const int32_t u = queue[head];
        for (int32_t e = adjacency.first[u]; e < adjacency.first[u + 1]; ++e) {
            const int32_t w = adjacency.neighbour[e];
            if (zone[w] != own || mark[w] == stamp) continue;
            mark[w] = stamp;
            queue.push_back(w);
            if (std::binary_search(wanted.begin(), wanted.end(), w)) ++found;
        }
    }
    return found == wanted.size();
}

}  // namespace

std::vector<int32_t> zonesPerComponent(const std::vector<double>& component_demand,
                                       const std::vector<int32_t>& component_demand_junctions, int32_t requested) {
    const size_t count = component_demand.size();
    double total = 0.0;
    for (const double demand : component_demand) total += std::max(demand, 0.0);
    std::vector<int32_t> zones(count, 1);
    std::vector<double> target(count, 0.0);
    std::vector<int32_t> cap(count, 1);
    int64_t given = 0;
    for (size_t c = 0; c < count; ++c) {
        cap[c] = std::max(component_demand_junctions[c], 1);
        target[c] = total > 0.0 ? requested * std::max(component_demand[c], 0.0) / total : 0.0;
        zones[c] = std::clamp(static_cast<int32_t>(std::floor(target[c])), 1, cap[c]);
        // A component without demand is a zone of its own beyond those requested.
        if (component_demand_junctions[c] > 0) given += zones[c];
        else cap[c] = 1;
    }
    // Largest remainders first; ties to the earlier component.
    while (given < requested) {
        int64_t best = -1;
        for (size_t c = 0; c < count; ++c) {
            if (zones[c] >= cap[c]) continue;
            if (best < 0 || target[c] - zones[c] > target[best] - zones[best]) best = static_cast<int64_t>(c);
        }
        if (best < 0) break;
        ++zones[best];
        ++given;
    }
    while (given > requested) {
        int64_t best = -1;
        for (size_t c = 0; c < count; ++c) {
            if (zones[c] <= 1 || component_demand_junctions[c] == 0) continue;
            if (best < 0 || target[c] - zones[c] < target[best] - zones[best]) best = static_cast<int64_t>(c);
        }
        if (best < 0) break;
        --zones[best];
        --given;
    }
    return zones;
}

std::vector<int32_t> zonePieces(const NodeAdjacency& adjacency, const std::vector<int32_t>& zone, int32_t zone_count) {
    int32_t piece_count = 0;
    const std::vector<int32_t> piece = connectedPieces(adjacency, zone, piece_count);
    std::vector<int32_t> pieces(static_cast<size_t>(zone_count), 0);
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
            if (best < 0 || weight[p] > weight[best] || (weight[p] == weight[best] && size[p] > size[best])) best = p;
        }
        // A zone without demand meters nothing: all of it joins a neighbour where it has one.
        std::vector<double> zone_weight(static_cast<size_t>(zoning.zone_count), 0.0);
        for (size_t v = 0; v < piece.size(); ++v)
            if (piece[v] >= 0) zone_weight[zoning.zone[v]] += std::max(request.node_weight[v], 0.0);
        for (size_t z = 0; z < kept.size(); ++z)
            if (!(zone_weight[z] > 0.0)) kept[z] = -1;
        std::vector<std::vector<int32_t>> stray_nodes(static_cast<size_t>(piece_count));
        for (size_t v = 0; v < piece.size(); ++v)
            if (piece[v] >= 0 && kept[zoning.zone[v]] != piece[v]) stray_nodes[piece[v]].push_back(static_cast<int32_t>(v));
        bool moved = false;
        for (const std::vector<int32_t>& nodes : stray_nodes) {
            if (nodes.empty()) continue;
            const int32_t own = zoning.zone[nodes[0]];
            std::vector<std::pair<int32_t, double>> shared;
            for (const int32_t v : nodes)
                for (int32_t e = adjacency.first[v]; e < adjacency.first[v + 1]; ++e) {
                    const int32_t z = zoning.zone[adjacency.neighbour[e]];
                    if (z >= 0 && z != own) shared.emplace_back(z, request.link_weight[adjacency.link[e]]);
                }
            if (shared.empty()) continue;
            std::sort(shared.begin(), shared.end());
            int32_t best_zone = -1;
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
    renumberZones(zoning);
    return joined;
}

int32_t refineZones(const ZoningRequest& request, Zoning& zoning) {
    const NodeAdjacency& adjacency = *request.adjacency;
    std::vector<int32_t>& zone = zoning.zone;
    std::vector<double> load(static_cast<size_t>(zoning.zone_count), 0.0);
    double total = 0.0;
    for (size_t v = 0; v < zone.size(); ++v) {
        if (zone[v] < 0) continue;
        const double w = std::max(request.node_weight[v], 0.0);
        load[zone[v]] += w;
        total += w;
    }
    if (zoning.zone_count < 2) return 0;
    const double bound = (1.0 + request.balance) * total / zoning.zone_count;
    std::vector<int32_t> mark(zone.size(), 0);
    int32_t stamp = 0;
    int32_t moves = 0;
    std::vector<std::pair<int32_t, double>> links;
    for (int pass = 0; pass < refinement_passes; ++pass) {
        int32_t pass_moves = 0;
        for (size_t vi = 0; vi < zone.size(); ++vi) {
            const int32_t v = static_cast<int32_t>(vi);
            const int32_t own = zone[v];
            if (own < 0) continue;
            links.clear();
            double inside = 0.0;
            for (int32_t e = adjacency.first[v]; e < adjacency.first[v + 1]; ++e) {
                const int32_t z = zone[adjacency.neighbour[e]];
                const double w = request.link_weight[adjacency.link[e]];
                if (z == own) inside += w;
                else if (z >= 0) links.emplace_back(z, w);
            }
            if (links.empty()) continue;
            std::sort(links.begin(), links.end());
            const double demand = std::max(request.node_weight[v], 0.0);
            int32_t best_zone = -1;
            double best_gain = 0.0;
            for (size_t i = 0; i < links.size();) {
                double to_zone = 0.0;
                size_t j = i;
                for (; j < links.size() && links[j].first == links[i].first; ++j) to_zone += links[j].second;
                const int32_t other = links[i].first;
                i = j;
                const double gain = to_zone - inside;
                const double other_after = load[other] + demand;
                const bool lowers_cut = gain > 0.0 && (demand == 0.0 || other_after <= bound);
                const bool relieves = load[own] > bound && demand > 0.0 && other_after <= bound;
                if (!lowers_cut && !relieves) continue;
                if (best_zone < 0 || gain > best_gain) {
                    best_zone = other;
                    best_gain = gain;
                }
            }
            if (best_zone < 0 || !staysWhole(adjacency, zone, v, mark, stamp)) continue;
            zone[v] = best_zone;
            load[own] -= demand;
            load[best_zone] += demand;
            ++pass_moves;
        }
        moves += pass_moves;
        if (pass_moves == 0) break;
    }
    return moves;
}

Zoning formZones(const ZoningRequest& request) {
    Zoning zoning;
    const size_t node_count = request.component.size();
    zoning.zone.assign(node_count, -1);
    const size_t component_count = request.component_zones.size();
    std::vector<std::vector<int32_t>> members(component_count);
    for (size_t v = 0; v < node_count; ++v)
        if (request.component[v] >= 0) members[request.component[v]].push_back(static_cast<int32_t>(v));
    std::vector<int32_t> local(node_count, -1);
    int32_t offset = 0;
    for (size_t c = 0; c < component_count; ++c) {
        for (size_t i = 0; i < members[c].size(); ++i) local[members[c][i]] = static_cast<int32_t>(i);
        const RealGraph graph = componentGraph(request, members[c], local);
        const ContiguousSettings settings{request.component_zones[c], request.balance, request.seed};
        const std::vector<int32_t> part = partitionContiguous(graph, settings);
        if (part.size() != members[c].size()) {
            zoning.partitioned = false;
            return zoning;
        }
        for (size_t i = 0; i < members[c].size(); ++i) zoning.zone[members[c][i]] = offset + part[i];
        offset += request.component_zones[c];
    }
    zoning.zone_count = offset;
    zoning.pieces_joined = joinStrayPieces(request, zoning);
    zoning.moves = refineZones(request, zoning);
    renumberZones(zoning);
    std::vector<double> load(static_cast<size_t>(zoning.zone_count), 0.0);
    for (size_t v = 0; v < node_count; ++v)
        if (zoning.zone[v] >= 0) load[zoning.zone[v]] += std::max(request.node_weight[v], 0.0);
    double total = 0.0;
    for (const double value : load) total += value;
    if (total > 0.0) zoning.imbalance = *std::max_element(load.begin(), load.end()) * zoning.zone_count / total;
    return zoning;
}

}  // namespace wdn
