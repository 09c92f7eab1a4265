/*
 * Flattens the graph tables into the integer arrays of the partitioner, once as a hypergraph and
 * once as compressed adjacency. buildArrayForms reads the resolved edge ends for the first and the
 * adjacency lists for the second, weighting links alike in both, and counts what it leaves out.
 * printArrayFormWarnings reports those counts. Vertex weights come in a separate step, because
 * they may depend on demands that are sampled elsewhere.
 */
#include <string>
#include <string_view>

#include "graph/graph_phase.h"
#include "graph/graph_steps.h"
#include "graph/messages.h"
#include "graph/real_to_integer.h"

namespace wdn {

// Type 1 weighs a link by its diameter as an integer; every other value makes all links equal.
int32_t linkWeight(double diameter, int32_t edge_weight_type) {
    return edge_weight_type == 1 ? truncateToInt32(diameter) : 1;
}

// Type 1 takes the half lengths summed by buildAdjacencyList, type 2 the demand, and any other
// value gives 1.
int32_t vertexWeight(const Vertex& vertex, int32_t node_weight_type) {
    switch (node_weight_type) {
        case 1:
            return truncateToInt32(vertex.connected_half_length);
        case 2:
            return truncateToInt32(vertex.demand);
        default:
            return 1;
    }
}

ArrayFormCounts buildArrayForms(const GraphTables& graph, int32_t edge_weight_type, GraphArrays& arrays) {
    ArrayFormCounts counts;
    const size_t vertex_count = graph.vertices.size();
    const auto carries_links = [&](size_t v) { return graph.first_vertex[v] == static_cast<int32_t>(v); };

    // Hypergraph: one two-pin hyperedge per link whose two ends name vertices, in edge order.
    arrays.netind.clear();
    arrays.netwgt.clear();
    arrays.netind.reserve(2 * graph.edges.size());
    arrays.netwgt.reserve(graph.edges.size());
    for (size_t e = 0; e < graph.edges.size(); ++e) {
        const int32_t start = graph.edge_end_vertices[2 * e];
        const int32_t end = graph.edge_end_vertices[2 * e + 1];
        // One unknown end drops the link. From here on hyperedge numbers may lag behind edge
        // numbers: if edge 0 is dropped, edge 1 becomes hyperedge 0.
        if (start < 0 || end < 0) {
            ++counts.links_left_out;
            continue;
        }
        arrays.netind.push_back(start);
        arrays.netind.push_back(end);
        arrays.netwgt.push_back(linkWeight(graph.edges[e].diameter, edge_weight_type));
    }
    // Hyperedge i has its pins at 2i and 2i + 1, so two hyperedges give 0, 2, 4; the extra last
    // entry closes the final one.
    arrays.netptr.resize(arrays.netwgt.size() + 1);
    for (size_t i = 0; i < arrays.netptr.size(); ++i) arrays.netptr[i] = static_cast<int32_t>(2 * i);

    // Compressed adjacency. Only the first vertex of an identifier keeps its list, and only
    // the entries that name a vertex, so that every entry has its mirror entry.
    size_t entry_count = 0;
    for (size_t v = 0; v < vertex_count; ++v) {
        if (!carries_links(v)) {
            ++counts.duplicate_vertices;
            continue;
        }
        // This pass only counts, adding 1 for each known neighbour. Its two conditions must match
        // those of the filling pass below, or the arrays would have the wrong size.
        for (const AdjacencyEntry& entry : graph.adjacency[v]) entry_count += entry.vertex >= 0;
    }
    arrays.xadj.resize(vertex_count + 1);
    arrays.adjncy.resize(entry_count);
    arrays.adjwgt.resize(entry_count);
    int32_t p = 0;
    for (size_t v = 0; v < vertex_count; ++v) {
        // Set before the skip, so that a duplicate vertex gets an empty range instead of shifting
        // the numbering. The edges 0-1 and 1-2 on three vertices give xadj 0, 1, 3, 4 and adjncy
        // 1, 0, 2, 1.
        arrays.xadj[v] = p;
        if (!carries_links(v)) continue;
        for (const AdjacencyEntry& entry : graph.adjacency[v]) {
            if (entry.vertex < 0) continue;
            arrays.adjncy[p] = entry.vertex;
            arrays.adjwgt[p] = linkWeight(entry.diameter, edge_weight_type);
            ++p;
        }
    }
    arrays.xadj[vertex_count] = p;

    arrays.part.assign(vertex_count, 0);
    // Weights from an earlier use must not linger; setVertexWeights fills this later.
    arrays.vwgt.clear();
    return counts;
}

void printArrayFormWarnings(Console& console, const ArrayFormCounts& counts) {
    using namespace graph_messages;
    const auto warn = [&](int32_t count, std::string_view after) {
        // The count stands between two fixed pieces of text, and a count of zero prints nothing.
        if (count > 0) console.error(std::string(count_warning_before) + std::to_string(count) + std::string(after));
    };
    warn(counts.links_left_out, links_left_out_after);
    warn(counts.duplicate_vertices, duplicate_vertices_after);
}

// Every vertex gets a weight, duplicates included, so the array lines up with the vertex numbers.
void setVertexWeights(const GraphTables& graph, int32_t node_weight_type, GraphArrays& arrays) {
    arrays.vwgt.resize(graph.vertices.size());
    for (size_t v = 0; v < graph.vertices.size(); ++v) arrays.vwgt[v] = vertexWeight(graph.vertices[v], node_weight_type);
}

}  // namespace wdn
