#pragma once

#include "base/console_sink.h"
#include "base/exit_status.h"
#include "base/status.h"
#include "base/run_parameters.h"
#include "graph/graph_tables.h"

namespace wdn {

// Console lines, the chosen routine, the objective line and the zone of every vertex. Ends
// the run (exit status 3, with the complaint as message) when the parameters are rejected or
// the partitioner fails.
Status runPartitioner(const RunParameters& parameters, GraphArrays& arrays, GraphTables& graph, Console& console);

}  // namespace wdn
