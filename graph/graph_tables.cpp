/*
 * Builds the vertex and edge tables from the parsed network and answers which vertex an identifier
 * names. Coordinates supply the vertices, and the junction, tank and reservoir tables then give
 * them type and elevation by matching identifiers. Edges keep their ends as identifiers here; they
 * are resolved to vertex numbers in a later step through findVertex. The index is built last,
 * since it describes the finished vertex table.
 */
#include <string_view>

#include "graph/graph_phase.h"
#include "graph/graph_steps.h"

namespace wdn {

namespace {

// The last record of `records` with the identifier of each vertex gives it `type` and
// `elevation`; called for junctions, tanks and reservoirs in this order, so that a later
// table overrides an earlier one.
template <typename Record, typename Type, typename Elevation>
void typeVertices(const std::vector<Record>& records, Type type, Elevation elevation, VertexTable& vertices) {
    // Without records no vertex can change, so the index is not built.
    if (records.empty()) return;
    const auto id_of = [&](int32_t i) { return std::string_view(records[i].id); };
    IdentifierIndex last_record;
    // Keeping the last record lets a repeated identifier within one table end with its latest
    // values, as if the records were applied in turn.
    last_record.build(static_cast<int32_t>(records.size()), id_of, IdentifierIndex::Keep::last);
    for (Vertex& vertex : vertices) {
        const int32_t record = last_record.find(vertex.id, id_of);
        // A vertex missing from this table keeps what an earlier table gave it, or the initial
        // type 0.
        if (record < 0) continue;
        vertex.type = type(records[record]);
        vertex.elevation = elevation(records[record]);
    }
}

}  // namespace

// Vertices are appended, so the table is expected to be empty at the start if vertex numbers are
// to equal coordinate positions. A node without a coordinate gets no vertex.
void buildVertexTable(const NetworkTables& network, GraphTables& graph) {
    VertexTable& vertices = graph.vertices;
    vertices.reserve(vertices.size() + network.coordinates.size());
    for (const Coordinate& coordinate : network.coordinates) {
        Vertex vertex;
        vertex.id = coordinate.id;
        vertex.x = coordinate.x;
        vertex.y = coordinate.y;
        vertices.push_back(std::move(vertex));
    }
    typeVertices(
        network.junctions, [](const Junction&) { return node_type_junction; },
        [](const Junction& j) { return j.elevation; }, vertices);
    // A tank record can describe what the engine treats as a reservoir, so the type is decided per
    // record and not by the table it stands in.
    typeVertices(
        network.tanks, [](const Tank& t) { return isReservoirToTheEngine(t) ? node_type_reservoir : node_type_tank; },
        [](const Tank& t) { return t.elevation; }, vertices);
    // A reservoir has its head stored as elevation. An identifier listed both as junction and
    // reservoir ends up as a reservoir with that head.
    typeVertices(
        network.reservoirs, [](const Reservoir&) { return node_type_reservoir; },
        [](const Reservoir& r) { return r.head; }, vertices);
}

void buildEdgeTable(const NetworkTables& network, float pump_diameter_factor, GraphTables& graph) {
    EdgeTable& edges = graph.edges;
    edges.reserve(edges.size() + network.pipes.size() + network.pumps.size() + network.valves.size());
    // Generic in the link, because pipes, pumps and valves are separate types that share only the
    // three identifiers used here.
    const auto append = [&](const auto& link, double length, double diameter, int32_t type) {
        Edge edge;
        edge.id = link.id;
        edge.start_id = link.start_id;
        edge.end_id = link.end_id;
        edge.length = length;
        edge.diameter = diameter;
        edge.type = type;
        edges.push_back(std::move(edge));
    };
    // Summed in double and narrowed to float only as the mean. Pipes of 100 and 200 give 150, and
    // a factor of 2 then gives each pump 300; without pipes the mean and the pumps' diameter are
    // 0.
    double diameter_sum = 0.0;
    for (const Pipe& pipe : network.pipes) {
        append(pipe, pipe.length, pipe.diameter, link_type_pipe);
        diameter_sum += pipe.diameter;
    }
    graph.pipe_mean_diameter =
        network.pipes.empty() ? 0.0f : static_cast<float>(diameter_sum / static_cast<double>(network.pipes.size()));
    // The product of two floats is exact in double.
    const double pump_diameter = static_cast<double>(pump_diameter_factor) * graph.pipe_mean_diameter;
    // Pumps have to follow the pipes, whose mean they need, and both they and the valves get
    // length 0.
    for (const Pump& pump : network.pumps) append(pump, 0.0, pump_diameter, link_type_pump);
    for (const Valve& valve : network.valves) append(valve, 0.0, valve.diameter, link_type_valve);
}

void buildVertexIndex(GraphTables& graph) {
    const VertexTable& vertices = graph.vertices;
    // Keep::first makes a repeated identifier resolve to its lowest vertex number; the same pass
    // fills first_vertex, which maps every duplicate to that vertex.
    graph.vertex_index.build(
        static_cast<int32_t>(vertices.size()), [&](int32_t i) { return std::string_view(vertices[i].id); },
        IdentifierIndex::Keep::first, &graph.first_vertex);
}

void buildGraphTables(const NetworkTables& network, float pump_diameter_factor, GraphTables& graph) {
    buildVertexTable(network, graph);
    buildEdgeTable(network, pump_diameter_factor, graph);
    buildVertexIndex(graph);
}

int32_t findVertex(const GraphTables& graph, std::string_view id) {
    const VertexTable& vertices = graph.vertices;
    // Equal counts are taken to mean that the index belongs to this table. After vertices are
    // added, or once the index is released, the counts differ and the scan takes over.
    if (graph.vertex_index.count() == static_cast<int32_t>(vertices.size())) {
        return graph.vertex_index.find(id, [&](int32_t i) { return std::string_view(vertices[i].id); });
    }
    // Tables assembled by hand, without buildGraphTables: the plain scan.
    for (size_t i = 0; i < vertices.size(); ++i) {
        // Stopping at the first match gives the same vertex as the index would for a repeated
        // identifier.
        if (vertices[i].id == id) return static_cast<int32_t>(i);
    }
    return -1;
}

}  // namespace wdn
