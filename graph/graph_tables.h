#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/identifier_index.h"
#include "graph/compact_id.h"

namespace wdn {

inline constexpr int32_t node_type_junction = 201;
inline constexpr int32_t node_type_reservoir = 202;
inline constexpr int32_t node_type_tank = 203;
inline constexpr int32_t link_type_pipe = 101;
inline constexpr int32_t link_type_valve = 102;
inline constexpr int32_t link_type_pump = 103;

// One per coordinate record, in the same order.
struct Vertex {
    CompactId id;
    int32_t type = 0;  // 0 when no junction, reservoir or tank has the identifier
    int32_t zone = 0;
    float connected_half_length = 0.0f;
    float demand = 0.0f;
    double x = 0.0;
    double y = 0.0;
    double elevation = 0.0;
};

// Pipes, then pumps, then valves.
struct Edge {
    CompactId id;
    CompactId start_id;
    CompactId end_id;
    double length = 0.0;  // 0 for pumps and valves
    double diameter = 0.0;
    double flow = 0.0;
    int32_t type = 0;
};

struct AdjacencyEntry {
    int32_t vertex = -1;  // -1 when no vertex has the identifier at the link's other end
    double diameter = 0.0;
};

using VertexTable = std::vector<Vertex>;
using EdgeTable = std::vector<Edge>;
using AdjacencyLists = std::vector<std::vector<AdjacencyEntry>>;

struct GraphTables {
    VertexTable vertices;
    EdgeTable edges;
    AdjacencyLists adjacency;
    float pipe_mean_diameter = 0.0f;
    // Lookups done once: the first vertex of each identifier (for findVertex) and, for every
    // vertex, the first vertex with its identifier (itself unless the identifier repeats),
    // both built with the tables; findVertex of every edge's start_id and end_id, two per
    // edge, resolved by buildAdjacencyLists. The index and the first vertices are released
    // with the adjacency lists once the arrays are built (findVertex then scans).
    IdentifierIndex vertex_index;
    std::vector<int32_t> first_vertex;
    std::vector<int32_t> edge_end_vertices;
};

// The integer arrays handed to the partitioner, in compressed adjacency form and as a
// hypergraph of two-pin hyperedges.
struct GraphArrays {
    std::vector<int32_t> xadj;
    std::vector<int32_t> adjncy;
    std::vector<int32_t> adjwgt;
    std::vector<int32_t> vwgt;
    std::vector<int32_t> netptr;
    std::vector<int32_t> netind;
    std::vector<int32_t> netwgt;
    std::vector<int32_t> part;
};

}  // namespace wdn
