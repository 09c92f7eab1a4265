#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/console_sink.h"
#include "base/exit_status.h"
#include "base/status.h"
#include "base/run_parameters.h"
#include "graph/graph_tables.h"
#include "network/network_tables.h"
#include "session/engine_session.h"

namespace wdn {

void buildGraphTables(const NetworkTables& network, float pump_diameter_factor, GraphTables& graph);
void buildAdjacencyLists(GraphTables& graph);

// First vertex whose identifier is equal (exact bytes), -1 when none; by the index that
// buildGraphTables builds, by a scan for tables assembled otherwise.
int32_t findVertex(const GraphTables& graph, std::string_view id);

// Hydraulic sampling and the partitioner's arrays, after buildAdjacencyLists, whose lists it
// releases once the arrays are built. A link with an end that names no vertex is left out of
// both forms, and a vertex that is not the first of its identifier has no neighbours, so the
// arrays are a symmetric graph: the hypergraph has
// `netwgt.size()` hyperedges, which may be fewer than the edges. Ends the run (exit status
// 5) when the toolkit cannot open the network or the engine fails. The network is the one
// `session` was started opening, or is opened now.
// The sampling's lines go to `console`; the message of a failure comes back in the status.
Status buildGraphArrays(const RunParameters& parameters, GraphTables& graph, GraphArrays& arrays,
                        EngineSession& session, Console& console);

}  // namespace wdn
