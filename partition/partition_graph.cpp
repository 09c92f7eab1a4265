#include "partition/partition_graph.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <queue>
#include <string>
#include <tuple>
#include <utility>

#include "partition/messages.h"

namespace wdn {

namespace {

namespace text = partition_messages;

// METIS sums weights in 32-bit integers; totals are kept below this.
constexpr int64_t weight_total_limit = int64_t{1} << 30;

// The weight a link has for the partitioner: a negative one counts 0 (with a warning), in
// the partitioning and in the objective alike.
int64_t weightGiven(int64_t weight) { return std::max<int64_t>(weight, 0); }

// The merged adjacency of every vertex: one entry per distinct neighbour with the
// summed weight of its links, in the order of the neighbours' first appearance.
template <typename Offset, typename WeightOf>
void buildMergedLists(PartitionGraph& graph, const Offset* xadj, const int32_t* adjncy, WeightOf weight_of) {
    const int32_t n = graph.vertex_count;
    graph.xadj.assign(static_cast<size_t>(n) + 1, 0);
    graph.adjncy.clear();
    graph.adjwgt.clear();
    // Position of each neighbour's entry in the current list; entries of earlier lists lie
    // before `list_start`, so no reset is needed between vertices.
    std::vector<int64_t> entry_of(static_cast<size_t>(n), -1);
    for (int32_t v = 0; v < n; ++v) {
        const int64_t list_start = static_cast<int64_t>(graph.adjncy.size());
        for (Offset j = xadj[v]; j < xadj[v + 1]; ++j) {
            const int32_t u = adjncy[j];
            if (u < 0 || u >= n || u == v) continue;
            const int64_t asked = weight_of(j);
            const int64_t weight = weightGiven(asked);
            if (weight != asked) graph.negative_link_weights = true;
            int64_t& entry = entry_of[static_cast<size_t>(u)];
            if (entry >= list_start) {
                graph.adjwgt[static_cast<size_t>(entry)] += weight;
            } else {
                entry = static_cast<int64_t>(graph.adjncy.size());
                graph.adjncy.push_back(u);
                graph.adjwgt.push_back(weight);
            }
        }
        graph.xadj[static_cast<size_t>(v) + 1] = static_cast<int32_t>(graph.adjncy.size());
    }
}

void copyVertexWeights(PartitionGraph& graph, const int32_t* vwgt) {
    const size_t n = static_cast<size_t>(graph.vertex_count);
    if (vwgt == nullptr) {
        graph.vwgt.assign(n, 1);
    } else {
        graph.vwgt.assign(vwgt, vwgt + n);
    }
}

// METIS 5.1.0 puts every vertex in one zone when a vertex weight is negative or all are 0.
void repairVertexWeights(std::vector<int64_t>& vwgt, PartitionerConsole& console) {
    bool negative = false;
    for (int64_t& weight : vwgt) {
        if (weight < 0) {
            weight = 0;
            negative = true;
        }
    }
    if (negative) console.warning(text::negative_node_weights);
    if (std::all_of(vwgt.begin(), vwgt.end(), [](int64_t weight) { return weight == 0; })) {
        std::fill(vwgt.begin(), vwgt.end(), 1);
        console.warning(text::zero_node_weights);
    }
}

int64_t scaledWeight(int64_t weight, int64_t factor) {
    if (weight <= 0) return weight;
    return std::max<int64_t>(1, (weight + factor / 2) / factor);
}

int64_t scaledTotal(const std::vector<int64_t>& weights, int64_t factor) {
    int64_t total = 0;
    for (int64_t weight : weights) total += scaledWeight(weight, factor);
    return total;
}

// Divides non-negative weights by the smallest factor that brings their total below 2^30
// (with one warning line); leaves them as they are when the total is within it. Every
// scaled weight falls as the factor grows, so the factor is found by bisection.
void scaleWeightsDown(std::vector<int64_t>& weights, PartitionerConsole& console) {
    if (scaledTotal(weights, 1) <= weight_total_limit) return;
    const int64_t heaviest = *std::max_element(weights.begin(), weights.end());
    int64_t low = 2;
    // At this factor every positive weight is 1: the total is the number of them, which
    // stays below the limit for any graph METIS can hold.
    int64_t high = 2 * heaviest + 2;
    while (low < high) {
        const int64_t middle = low + (high - low) / 2;
        if (scaledTotal(weights, middle) < weight_total_limit) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    for (int64_t& weight : weights) weight = scaledWeight(weight, low);
    console.warning(std::string(text::weights_scaled) + std::to_string(low) + std::string(text::weights_scaled_after));
}

// METIS 5.1.0 corrupts its memory in the refinement of an edge cut when links weigh 0
// (measured: reads and writes past its arrays, then a crash). Such links cannot add to a
// cut and are left out; for the communication volume every link counts whatever its
// weight, which there only steers the coarsening, and they weigh 1.
void fitLinkWeights(PartitionGraph& graph, MetisSettings::Scheme scheme) {
    if (scheme == MetisSettings::Scheme::volume_kway) {
        for (int64_t& weight : graph.adjwgt) weight = std::max<int64_t>(weight, 1);
        return;
    }
    size_t kept = 0;
    size_t list_start = 0;
    for (size_t v = 0; v < static_cast<size_t>(graph.vertex_count); ++v) {
        const size_t list_end = static_cast<size_t>(graph.xadj[v + 1]);
        for (size_t j = list_start; j < list_end; ++j) {
            if (graph.adjwgt[j] == 0) continue;
            graph.adjncy[kept] = graph.adjncy[j];
            graph.adjwgt[kept] = graph.adjwgt[j];
            ++kept;
        }
        list_start = list_end;
        graph.xadj[v + 1] = static_cast<int32_t>(kept);
    }
    graph.adjncy.resize(kept);
    graph.adjwgt.resize(kept);
}

// A graph without edges: heaviest vertex first, each to the lightest zone so far (fewest
// vertices, then lowest number, among equals).
void dealOutVertices(const std::vector<int64_t>& vwgt, int32_t zones, int32_t* part) {
    std::vector<int32_t> order(vwgt.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return vwgt[a] > vwgt[b]; });
    using Load = std::tuple<int64_t, int64_t, int32_t>;  // weight, vertex count, zone
    std::priority_queue<Load, std::vector<Load>, std::greater<Load>> lightest;
    for (int32_t zone = 0; zone < zones; ++zone) lightest.emplace(0, 0, zone);
    for (int32_t v : order) {
        auto [weight, count, zone] = lightest.top();
        lightest.pop();
        part[v] = zone;
        lightest.emplace(weight + vwgt[v], count + 1, zone);
    }
}

Status zonesInRange(int32_t vertex_count, const int32_t* part, int32_t zones) {
    for (int32_t v = 0; v < vertex_count; ++v) {
        if (part[v] < 0 || part[v] >= zones) {
            return partitionFailure(std::string(text::zone_out_of_range) + std::to_string(part[v]) +
                                    std::string(text::zone_out_of_range_after) + std::to_string(zones - 1));
        }
    }
    return {};
}

void reportEmptyZones(int32_t vertex_count, const int32_t* part, int32_t zones, int32_t nparts,
                      PartitionerConsole& console) {
    std::vector<char> used(static_cast<size_t>(zones), 0);
    int64_t used_count = 0;
    for (int32_t v = 0; v < vertex_count; ++v) {
        char& seen = used[static_cast<size_t>(part[v])];
        used_count += seen == 0;
        seen = 1;
    }
    const int64_t empty = static_cast<int64_t>(nparts) - used_count;
    if (empty > 0) {
        console.warning(std::string(text::empty_zones) + std::to_string(empty) + std::string(text::empty_zones_after));
    }
}

}  // namespace

Status partitionFailure(std::string message) { return Status::failure(ExitStatus::partition_error, std::move(message)); }

PartitionGraph graphFromAdjacency(int32_t vertex_count, const int32_t* xadj, const int32_t* adjncy, const int32_t* vwgt,
                                  const int32_t* adjwgt) {
    PartitionGraph graph;
    graph.vertex_count = vertex_count;
    copyVertexWeights(graph, vwgt);
    buildMergedLists(graph, xadj, adjncy,
                     [&](int32_t j) { return adjwgt == nullptr ? int64_t{1} : int64_t{adjwgt[j]}; });
    return graph;
}

Status graphFromHypergraph(int32_t vertex_count, int32_t hyperedge_count, const int32_t* vwgt, const int32_t* eptr,
                         const int32_t* eind, const int32_t* hewgt, PartitionGraph& graph) {
    graph = PartitionGraph{};
    graph.vertex_count = vertex_count;
    copyVertexWeights(graph, vwgt);
    const auto in_graph = [&](int32_t v) { return v >= 0 && v < vertex_count; };
    // Both directions of every hyperedge, grouped by vertex, in hyperedge order.
    std::vector<int64_t> offsets(static_cast<size_t>(vertex_count) + 1, 0);
    for (int32_t e = 0; e < hyperedge_count; ++e) {
        const int32_t pins = eptr[e + 1] - eptr[e];
        if (pins != 2 || !in_graph(eind[eptr[e]]) || !in_graph(eind[eptr[e] + 1])) {
            return partitionFailure(std::string(text::hyperedge_pins) + std::to_string(e) +
                                    std::string(text::hyperedge_pins_after) + std::to_string(pins));
        }
        ++offsets[static_cast<size_t>(eind[eptr[e]]) + 1];
        ++offsets[static_cast<size_t>(eind[eptr[e] + 1]) + 1];
    }
    std::partial_sum(offsets.begin(), offsets.end(), offsets.begin());
    std::vector<int64_t> fill(offsets.begin(), offsets.end() - 1);
    std::vector<int32_t> neighbours(static_cast<size_t>(offsets.back()));
    std::vector<int64_t> weights(neighbours.size());
    for (int32_t e = 0; e < hyperedge_count; ++e) {
        const int32_t a = eind[eptr[e]];
        const int32_t b = eind[eptr[e] + 1];
        const int64_t weight = hewgt == nullptr ? 1 : hewgt[e];
        neighbours[static_cast<size_t>(fill[a])] = b;
        weights[static_cast<size_t>(fill[a]++)] = weight;
        neighbours[static_cast<size_t>(fill[b])] = a;
        weights[static_cast<size_t>(fill[b]++)] = weight;
    }
    buildMergedLists(graph, offsets.data(), neighbours.data(),
                     [&](int64_t j) { return weights[static_cast<size_t>(j)]; });
    return {};
}

Status partitionGraph(PartitionGraph& graph, int32_t nparts, const MetisSettings& settings, int32_t* part,
                      PartitionerConsole& console) {
    const int32_t n = graph.vertex_count;
    if (n == 0) return {};
    // METIS 5.1.0 fails on one zone (k-way by a floating-point exception).
    if (nparts == 1) {
        std::fill(part, part + n, 0);
        return {};
    }
    repairVertexWeights(graph.vwgt, console);
    if (graph.negative_link_weights) console.warning(text::negative_link_weights);
    fitLinkWeights(graph, settings.scheme);
    // More zones than vertices leave zones empty whatever is done; METIS is asked only for
    // as many as there are vertices (its memory grows with the number of zones).
    const int32_t zones = std::min(nparts, n);
    // The bound applies to the weights as the caller gave them, before any scaling.
    const std::vector<int64_t> unscaled = settings.zone_weight_factor > 0 ? graph.vwgt : std::vector<int64_t>{};
    if (graph.adjncy.empty()) {
        // METIS 5.1.0 crashes on a graph without edges.
        dealOutVertices(graph.vwgt, zones, part);
    } else {
        scaleWeightsDown(graph.vwgt, console);
        scaleWeightsDown(graph.adjwgt, console);
        Status status = callMetis(graph, zones, settings, part);
        if (status.ok()) status = zonesInRange(n, part, zones);
        if (!status.ok()) return status;
    }
    if (settings.zone_weight_factor > 0) {
        const double total = static_cast<double>(std::accumulate(unscaled.begin(), unscaled.end(), int64_t{0}));
        // The bound is a percentage of the average; its last binary digits are no part of it
        // (1.2 squared is a hair below 1.44).
        const double limit = settings.zone_weight_factor * total / nparts * (1.0 + 1e-9);
        limitZoneWeights(graph, unscaled, zones, limit, part);
    }
    reportEmptyZones(n, part, zones, nparts, console);
    return {};
}

int64_t edgeCut(int32_t vertex_count, const int32_t* xadj, const int32_t* adjncy, const int32_t* adjwgt,
                const int32_t* part) {
    int64_t cut = 0;
    for (int32_t v = 0; v < vertex_count; ++v) {
        for (int32_t j = xadj[v]; j < xadj[v + 1]; ++j) {
            const int32_t u = adjncy[j];
            // Each link stands in the lists of both its ends: counted from the lower one.
            if (u > v && u < vertex_count && part[u] != part[v]) cut += adjwgt == nullptr ? 1 : weightGiven(adjwgt[j]);
        }
    }
    return cut;
}

int64_t communicationVolume(int32_t vertex_count, const int32_t* xadj, const int32_t* adjncy, const int32_t* part) {
    int32_t highest_zone = 0;
    for (int32_t v = 0; v < vertex_count; ++v) highest_zone = std::max(highest_zone, part[v]);
    // counted_by[zone]: the last vertex that counted the zone among its neighbours'.
    std::vector<int32_t> counted_by(static_cast<size_t>(highest_zone) + 1, -1);
    int64_t volume = 0;
    for (int32_t v = 0; v < vertex_count; ++v) {
        for (int32_t j = xadj[v]; j < xadj[v + 1]; ++j) {
            const int32_t u = adjncy[j];
            if (u < 0 || u >= vertex_count || part[u] == part[v]) continue;
            int32_t& counted = counted_by[static_cast<size_t>(part[u])];
            if (counted != v) {
                counted = v;
                ++volume;
            }
        }
    }
    return volume;
}

int64_t hyperedgeCut(int32_t hyperedge_count, const int32_t* eptr, const int32_t* eind, const int32_t* hewgt,
                     const int32_t* part) {
    int64_t cut = 0;
    for (int32_t e = 0; e < hyperedge_count; ++e) {
        const int32_t first_zone = part[eind[eptr[e]]];
        for (int32_t p = eptr[e] + 1; p < eptr[e + 1]; ++p) {
            if (part[eind[p]] != first_zone) {
                cut += hewgt == nullptr ? 1 : weightGiven(hewgt[e]);
                break;
            }
        }
    }
    return cut;
}

}  // namespace wdn
