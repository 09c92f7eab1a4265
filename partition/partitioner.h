#pragma once

#include "base/exit_status.h"
#include "base/run_parameters.h"
#include "graph/graph_tables.h"

namespace wdn {

// Console lines, the chosen routine, the objective line and the zone of every vertex.
// Ends the run (exit status 3) when the parameters are rejected or the partitioner fails.
PhaseStatus runPartitioner(const RunParameters& parameters, GraphArrays& arrays, GraphTables& graph);

}  // namespace wdn
