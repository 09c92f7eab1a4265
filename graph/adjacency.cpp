/*
 * Turns the identifiers at the ends of the edges into vertex numbers and gathers, for every
 * vertex, its neighbours with the link diameters. buildAdjacencyLists runs the steps in the order
 * they depend on each other: vertex index, edge ends, ends grouped by vertex, then one list per
 * vertex. Grouping first means that a list reads only its own slice instead of scanning all edges.
 */
#include <string_view>

#include "graph/graph_phase.h"
#include "graph/graph_steps.h"
#include "graph/real_to_integer.h"

namespace wdn {

// Edge e owns the slots 2e for its start and 2e + 1 for its end; an end that names no vertex is
// stored as -1.
void resolveEdgeEnds(GraphTables& graph) {
    const EdgeTable& edges = graph.edges;
    graph.edge_end_vertices.resize(2 * edges.size());
    for (size_t e = 0; e < edges.size(); ++e) {
        graph.edge_end_vertices[2 * e] = findVertex(graph, edges[e].start_id);
        graph.edge_end_vertices[2 * e + 1] = findVertex(graph, edges[e].end_id);
    }
}

// A counting sort: count the ends per vertex, sum the counts into offsets, then place each end.
// For three vertices and the edges 0-1 and 1-2 the counts 1, 2, 1 become the offsets 0, 1, 3, 4,
// and vertex 1 owns the ends 1 and 2.
LinkEndIndex buildLinkEndIndex(const GraphTables& graph) {
    const size_t vertex_count = graph.vertices.size();
    const std::vector<int32_t>& end_vertices = graph.edge_end_vertices;
    const size_t edge_count = graph.edges.size();
    LinkEndIndex index;
    index.offsets.assign(vertex_count + 1, 0);
    for (int32_t vertex : end_vertices) {
        // Counted one slot further on, so that the running sum leaves each vertex's start in its
        // own slot.
        if (vertex >= 0) ++index.offsets[vertex + 1];
    }
    for (size_t v = 0; v < vertex_count; ++v) index.offsets[v + 1] += index.offsets[v];
    index.ends.resize(static_cast<size_t>(index.offsets[vertex_count]));
    // The next free slot of each vertex, a copy because the offsets themselves must stay at the
    // starts.
    std::vector<int32_t> next(index.offsets.begin(), index.offsets.end() - 1);
    for (size_t e = 0; e < edge_count; ++e) {
        const int32_t start = end_vertices[2 * e];
        const int32_t end = end_vertices[2 * e + 1];
        const int32_t edge = static_cast<int32_t>(e);
        // The known end is filed even when the other is -1, so a half-resolved link still appears
        // in one list.
        if (start >= 0) index.ends[next[start]++] = {edge, end};
        if (end >= 0) index.ends[next[end]++] = {edge, start};
    }
    return index;
}

std::vector<AdjacencyEntry> buildAdjacencyList(GraphTables& graph, const LinkEndIndex& link_ends, int32_t vertex) {
    Vertex& record = graph.vertices[vertex];
    // Every vertex with an identifier takes the ends that name it; they are kept under the first.
    const int32_t first = graph.first_vertex[vertex];
    std::vector<AdjacencyEntry> list;
    // Starts from zero, so that building the list again does not add the lengths twice.
    record.connected_half_length = 0.0f;
    const int32_t begin = link_ends.offsets[first];
    const int32_t end = link_ends.offsets[first + 1];
    list.reserve(static_cast<size_t>(end - begin));
    for (int32_t i = begin; i < end; ++i) {
        const LinkEnd& link_end = link_ends.ends[i];
        const Edge& edge = graph.edges[link_end.edge];
        // Each half becomes an integer before it is added, so two links of length 5 do not sum to
        // 5. Links without a known neighbour count too.
        record.connected_half_length += static_cast<float>(truncateToInt32(edge.length / 2.0));
        list.push_back({link_end.neighbour, edge.diameter});
    }
    return list;
}

void buildAdjacencyLists(GraphTables& graph) {
    // findVertex could do without the index, but buildAdjacencyList reads first_vertex, which is
    // built along with it.
    if (graph.vertex_index.count() != static_cast<int32_t>(graph.vertices.size())) buildVertexIndex(graph);
    resolveEdgeEnds(graph);
    const LinkEndIndex link_ends = buildLinkEndIndex(graph);
    graph.adjacency.clear();
    graph.adjacency.reserve(graph.vertices.size());
    for (size_t v = 0; v < graph.vertices.size(); ++v) {
        graph.adjacency.push_back(buildAdjacencyList(graph, link_ends, static_cast<int32_t>(v)));
    }
}

}  // namespace wdn
