#pragma once

#include <cstdint>
#include <string_view>

#include "base/exit_status.h"
#include "base/run_parameters.h"
#include "graph/graph_tables.h"
#include "network/network_tables.h"

namespace wdn {

void buildGraphTables(const NetworkTables& network, float pump_diameter_factor, GraphTables& graph);
void buildAdjacencyLists(GraphTables& graph);

// First vertex whose identifier is equal (exact bytes), -1 when none.
int32_t findVertex(const GraphTables& graph, std::string_view id);

// Hydraulic sampling and the partitioner's arrays. Ends the run (exit status 5) when the
// toolkit cannot open the network or the engine fails.
PhaseStatus buildGraphArrays(const RunParameters& parameters, GraphTables& graph, GraphArrays& arrays);

}  // namespace wdn
