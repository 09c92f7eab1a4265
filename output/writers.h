#pragma once

#include <cstdint>
#include <string>

#include "base/exit_status.h"
#include "graph/graph_tables.h"
#include "network/network_tables.h"

namespace wdn {

// Each writer returns 0 when its file was written whole, -1 when it could not be opened
// or written (after its message).
int32_t writeNetworkCopy(const std::string& network_copy_name, const NetworkTables& network);

// Also opens the toolkit again on the input; ends the run (exit status 5) when that fails.
PhaseStatus writePipeTable(const std::string& pipe_table_name, const std::string& input_name,
                           const GraphTables& graph);

int32_t writeNodeTable(const std::string& node_table_name, const GraphTables& graph);

}  // namespace wdn
