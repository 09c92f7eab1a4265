#pragma once

#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "partition/zone_refinement.h"

namespace wdn::testing {

// A graph from its vertex weights and its edges (a, b, weight), each vertex's neighbours in
// the order of the edges.
inline RealGraph graphOf(const std::vector<double>& weights, const std::vector<std::tuple<int, int, double>>& edges) {
    std::vector<std::vector<std::pair<int32_t, double>>> rows(weights.size());
    for (const auto& [a, b, w] : edges) {
        rows[a].emplace_back(b, w);
        rows[b].emplace_back(a, w);
    }
    RealGraph graph;
    graph.xadj.push_back(0);
    for (const auto& row : rows) {
        for (const auto& [w, weight] : row) {
            graph.adjncy.push_back(w);
            graph.edge_weight.push_back(weight);
        }
        graph.xadj.push_back(static_cast<int32_t>(graph.adjncy.size()));
    }
    graph.vertex_weight = weights;
    return graph;
}

// The same with every edge of weight 1.
inline RealGraph graphOf(const std::vector<double>& weights, const std::vector<std::pair<int32_t, int32_t>>& edges) {
    std::vector<std::tuple<int, int, double>> weighted;
    for (const auto& [a, b] : edges) weighted.emplace_back(a, b, 1.0);
    return graphOf(weights, weighted);
}

}  // namespace wdn::testing
