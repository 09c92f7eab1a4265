#pragma once

// Zones of one connected graph by METIS k-way with its contiguity option, from real-valued
// weights. The zone design's only use of METIS.

#include <cstdint>
#include <vector>

namespace wdn {

// Undirected graph in compressed adjacency form (each edge listed at both ends, no self
// loops) with real, non-negative weights.
struct RealGraph {
    std::vector<int32_t> xadj;
    std::vector<int32_t> adjncy;
    std::vector<double> edge_weight;    // per adjacency entry
    std::vector<double> vertex_weight;  // per vertex: the first balance constraint (demand)
};

// Non-negative reals to integers with their ratios kept: every value is multiplied by one
// factor, so that the largest becomes `largest` (less when the total would exceed `total`),
// and rounded; a positive value never becomes less than 1, and only 0 stays 0.
std::vector<int32_t> scaleToIntegers(const std::vector<double>& values, int64_t largest, int64_t total);

struct ContiguousSettings {
    int32_t zones = 1;
    double balance = 0.10;  // allowed excess of a zone's vertex weight over its target
    int32_t seed = 0;
    std::vector<double> shares = {};  // per zone, its target share of the vertex weight (empty: equal)
};

// A zone in 0..zones-1 per vertex, or an empty vector when METIS fails. Every vertex weighs
// its scaled demand plus a floor of 1 % of the mean (at least 1), so that vertices without
// demand still count; METIS keeps zones contiguous where the graph is connected.
std::vector<int32_t> partitionContiguous(const RealGraph& graph, const ContiguousSettings& settings);

}  // namespace wdn
