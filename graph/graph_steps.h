#pragma once

// The single steps of the graph phase, for the phase functions and for tests.

#include <cstdint>
#include <string>
#include <vector>

#include "base/console_sink.h"
#include "base/exit_status.h"
#include "base/status.h"
#include "graph/graph_phase.h"
#include "graph/graph_tables.h"
#include "network/network_tables.h"

namespace wdn {

// One vertex per coordinate record, typed by the last junction, tank and reservoir of its
// identifier (a later table overriding an earlier one).
void buildVertexTable(const NetworkTables& network, GraphTables& graph);

// Pipes, pumps, valves; sets `pipe_mean_diameter` and the pumps' substitute diameter.
void buildEdgeTable(const NetworkTables& network, float pump_diameter_factor, GraphTables& graph);

// Builds `vertex_index` and `first_vertex` for the current vertex table.
void buildVertexIndex(GraphTables& graph);

// Sets `edge_end_vertices`.
void resolveEdgeEnds(GraphTables& graph);

// The link ends that name each identifier, grouped under the identifier's first vertex,
// in edge order with the start before the end of one edge.
struct LinkEnd {
    int32_t edge = 0;
    int32_t neighbour = -1;  // first vertex of the other end's identifier, -1 when none
};

struct LinkEndIndex {
    std::vector<int32_t> offsets;  // vertex count + 1; only first vertices have ends
    std::vector<LinkEnd> ends;
};

// Needs `edge_end_vertices`.
LinkEndIndex buildLinkEndIndex(const GraphTables& graph);

// The adjacency list of `vertex`; sets the vertex's `connected_half_length`. Needs
// `first_vertex`.
std::vector<AdjacencyEntry> buildAdjacencyList(GraphTables& graph, const LinkEndIndex& link_ends, int32_t vertex);

int32_t linkWeight(double diameter, int32_t edge_weight_type);
int32_t vertexWeight(const Vertex& vertex, int32_t node_weight_type);

// What the array forms leave out so that the partitioner gets a symmetric graph.
struct ArrayFormCounts {
    int32_t links_left_out = 0;      // a link end names no vertex
    int32_t duplicate_vertices = 0;  // not the first vertex of their identifier: no neighbours
};

// Both array forms with their link weights, and `part`; `vwgt` stays empty. Needs the
// adjacency lists.
ArrayFormCounts buildArrayForms(const GraphTables& graph, int32_t edge_weight_type, GraphArrays& arrays);

// One warning line for each kind of thing left out, none when nothing was.
void printArrayFormWarnings(Console& console, const ArrayFormCounts& counts);

void setVertexWeights(const GraphTables& graph, int32_t node_weight_type, GraphArrays& arrays);

// Sums every link's absolute flow and every junction's demand over the hydraulic run of
// `input_name`; ends the run when the toolkit cannot open it or the engine fails.
Status sampleHydraulics(const std::string& input_name, GraphTables& graph, EngineSession& session,
                        Console& console);

}  // namespace wdn
