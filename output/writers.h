#pragma once

#include <cstdint>
#include <future>
#include <string>

#include "base/console_sink.h"
#include "base/exit_status.h"
#include "base/status.h"
#include "graph/graph_tables.h"
#include "network/network_tables.h"
#include "base/text_output.h"
#include "session/engine_session.h"

namespace wdn {

// Each writer returns success when its file was written whole, a file error with its message
// when it could not be opened or written. The network copy and the node table can also be
// formatted ahead of their turn (on another thread while the run goes on) and put in place
// at their turn: the file and its messages are the same. Formatted ahead, the text goes
// straight to the file's temporary where one can be opened (TextOutput::openAhead), so that
// a million links' text is not held in memory; a run that ends before the turn removes it.
Status writeNetworkCopy(const std::string& network_copy_name, const NetworkTables& network);
TextOutput formatNetworkCopy(const std::string& network_copy_name, const NetworkTables& network);
Status writeNetworkCopy(const std::string& network_copy_name, TextOutput& formatted);

// The pipe table in two steps, so that the caller can write another file while the engine
// opens the network again: the start opens the table (its open-failure message waits for
// the finish), writes the header and starts the engine on a thread of its own; the finish
// writes the rows (in blocks beside each other, output/row_blocks.h) and waits for the engine.
struct PipeTableWriting {
    std::string pipe_table_name;
    std::string input_name;
    TextOutput table;
    bool opened = false;
    EngineSession* session = nullptr;
    std::launch launch = std::launch::async;  // also for the rows' blocks
};
PipeTableWriting startPipeTable(const std::string& pipe_table_name, const std::string& input_name,
                                EngineSession& session, std::launch launch = std::launch::async);
// The finish writes the lines for link ends without a vertex to `console`; a table that
// cannot be written gives a file error, an engine that cannot open the network again a
// toolkit error that ends the run (exit status 5).
Status finishPipeTable(PipeTableWriting& writing, const GraphTables& graph, Console& console);

Status writeNodeTable(const std::string& node_table_name, const GraphTables& graph);
TextOutput formatNodeTable(const std::string& node_table_name, const GraphTables& graph,
                           std::launch launch = std::launch::async);
Status writeNodeTable(const std::string& node_table_name, TextOutput& formatted);

}  // namespace wdn
