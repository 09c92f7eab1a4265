#pragma once

// The single steps of the pipe table and node table writers, for the writers and for tests.

#include <cstdint>
#include <string>

#include "graph/graph_tables.h"
#include "base/text_output.h"

namespace wdn {


// The vertex of the start (end, `start` false) node of `edge`: the first vertex with its
// identifier, that is the first coordinate record; -1 when there is none.
int32_t endpointVertex(const GraphTables& graph, int32_t edge, bool start);

}  // namespace wdn
