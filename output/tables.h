#pragma once

// The single steps of the pipe table and node table writers, for the writers and for tests.

#include <cstdint>
#include <string>

#include "graph/graph_tables.h"
#include "base/text_output.h"

namespace wdn {

// Opens (creates or truncates) the table; false when it cannot be. finishPipeTable then writes
// the open-failure message, after the messages of the network copy written in between.
bool openPipeTable(TextOutput& table, const std::string& pipe_table_name);

// The vertex of the start (end) node of `edge`: the first vertex with its identifier, that
// is the first coordinate record. -1 when there is none, after the message and the pause
// for a key, which waits only at a terminal: a host's standard input may never deliver
// anything nor end.
int32_t findStartVertex(const GraphTables& graph, int32_t edge);
int32_t findEndVertex(const GraphTables& graph, int32_t edge);

}  // namespace wdn
