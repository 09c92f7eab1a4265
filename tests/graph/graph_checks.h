#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "graph/graph_tables.h"

// What the partitioner is promised about the arrays, checked as a whole.
namespace wdn::testing {

// The size of the offset array that the tables' vertices call for, and the number of
// entries of all adjacency lists.
inline int32_t xadjSize(const GraphTables& graph) { return static_cast<int32_t>(graph.vertices.size()) + 1; }
inline int32_t adjacencyTotal(const GraphTables& graph) {
    int32_t total = 0;
    for (const auto& list : graph.adjacency) total += static_cast<int32_t>(list.size());
    return total;
}

using DirectedLink = std::tuple<int32_t, int32_t, int32_t>;  // from, to, weight

inline std::vector<DirectedLink> sorted(std::vector<DirectedLink> links) {
    std::sort(links.begin(), links.end());
    return links;
}

// Every index within 0..n-1, every entry u -> v with weight w mirrored by one v -> u with w,
// and the hypergraph the same links as the compressed form, each two-pin hyperedge once.
inline void expectValidSymmetricArrays(const GraphArrays& arrays, size_t vertex_count, const std::string& label) {
    ASSERT_EQ(arrays.xadj.size(), vertex_count + 1) << label;
    EXPECT_EQ(arrays.xadj.front(), 0) << label;
    ASSERT_EQ(static_cast<size_t>(arrays.xadj.back()), arrays.adjncy.size()) << label;
    ASSERT_EQ(arrays.adjwgt.size(), arrays.adjncy.size()) << label;
    EXPECT_EQ(arrays.part.size(), vertex_count) << label;
    const int32_t n = static_cast<int32_t>(vertex_count);
    std::vector<DirectedLink> forward;
    std::vector<DirectedLink> backward;
    for (int32_t u = 0; u < n; ++u) {
        ASSERT_LE(arrays.xadj[u], arrays.xadj[u + 1]) << label << " vertex " << u;
        for (int32_t p = arrays.xadj[u]; p < arrays.xadj[u + 1]; ++p) {
            const int32_t v = arrays.adjncy[p];
            ASSERT_TRUE(v >= 0 && v < n) << label << ": vertex " << u << " names " << v;
            forward.emplace_back(u, v, arrays.adjwgt[p]);
            backward.emplace_back(v, u, arrays.adjwgt[p]);
        }
    }
    EXPECT_EQ(sorted(forward), sorted(backward)) << label << ": the adjacency is not symmetric";

    const size_t hyperedge_count = arrays.netwgt.size();
    ASSERT_EQ(arrays.netptr.size(), hyperedge_count + 1) << label;
    ASSERT_EQ(arrays.netind.size(), 2 * hyperedge_count) << label;
    std::vector<DirectedLink> pins;
    for (size_t i = 0; i < hyperedge_count; ++i) {
        EXPECT_EQ(arrays.netptr[i], static_cast<int32_t>(2 * i)) << label;
        const int32_t s = arrays.netind[2 * i];
        const int32_t t = arrays.netind[2 * i + 1];
        ASSERT_TRUE(s >= 0 && s < n && t >= 0 && t < n) << label << ": hyperedge " << i << " pins " << s << ", " << t;
        pins.emplace_back(s, t, arrays.netwgt[i]);
        pins.emplace_back(t, s, arrays.netwgt[i]);
    }
    EXPECT_EQ(arrays.netptr.back(), static_cast<int32_t>(2 * hyperedge_count)) << label;
    EXPECT_EQ(sorted(pins), sorted(forward)) << label << ": hypergraph and adjacency differ";
}

}  // namespace wdn::testing
