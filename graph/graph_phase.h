#pragma once

#include <cstdint>
#include <future>
#include <string>
#include <string_view>

#include "base/exit_status.h"
#include "base/run_parameters.h"
#include "graph/graph_tables.h"
#include "network/network_tables.h"

namespace wdn {

void buildGraphTables(const NetworkTables& network, float pump_diameter_factor, GraphTables& graph);
void buildAdjacencyLists(GraphTables& graph);

// First vertex whose identifier is equal (exact bytes), -1 when none; by the index that
// buildGraphTables builds, by a scan for tables assembled otherwise.
int32_t findVertex(const GraphTables& graph, std::string_view id);

// The engine's ENopen of the run's network on a thread of its own, started once the file is
// known to be readable: the engine reads the file while the tool reads it and builds its
// tables, which need nothing from the engine. The engine is used by one thread at a time:
// nothing else calls it before `code` has returned.
class NetworkOpening {
public:
    void start(const std::string& input_name, std::launch launch = std::launch::async);
    // ENopen's code once it has returned; without `start`, the network is opened now.
    int code(const std::string& input_name);

private:
    std::future<int> opened_;
};

// Hydraulic sampling and the partitioner's arrays, after buildAdjacencyLists. A link with an
// end that names no vertex is left out of both forms, and a vertex that is not the first of
// its identifier has no neighbours, so the arrays are a symmetric graph: the hypergraph has
// `netwgt.size()` hyperedges, which may be fewer than the edges. Ends the run (exit status
// 5) when the toolkit cannot open the network or the engine fails.
PhaseStatus buildGraphArrays(const RunParameters& parameters, GraphTables& graph, GraphArrays& arrays,
                             NetworkOpening& opening);
PhaseStatus buildGraphArrays(const RunParameters& parameters, GraphTables& graph, GraphArrays& arrays);

}  // namespace wdn
