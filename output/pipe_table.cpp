#include <unistd.h>

#include <cstdio>
#include <future>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/console_sink.h"
#include "graph/graph_phase.h"
#include "output/table_fields.h"
#include "output/table_texts.h"
#include "output/row_blocks.h"
#include "output/tables.h"
#include "output/writers.h"
#include "session/engine_session.h"

namespace wdn {

namespace {

namespace text = table_texts;

// Waits for one character only where someone can type it: the host's standard input may
// be a pipe that is never written nor closed, and a read there would never return.
void pauseForKey() {
    if (isatty(STDIN_FILENO) == 1) std::getchar();
}

}  // namespace

int32_t endpointVertex(const GraphTables& graph, int32_t edge, bool start) {
    // The adjacency phase has already looked both ends of every edge up; tables filled
    // without it fall back to the lookup.
    const size_t end_slot = 2 * static_cast<size_t>(edge) + (start ? 0 : 1);
    const Edge& link = graph.edges[static_cast<size_t>(edge)];
    return end_slot < graph.edge_end_vertices.size() ? graph.edge_end_vertices[end_slot]
                                                     : findVertex(graph, start ? link.start_id : link.end_id);
}

namespace {

void reportMissingEnd(Console& console, int32_t edge, bool start) {
    console.error(std::string(start ? text::start_not_found : text::end_not_found) + std::to_string(edge) +
                  std::string(text::press_any_key));
    pauseForKey();
}

void zoneField(TextOutput& table, const GraphTables& graph, int32_t vertex) {
    integerField(table, vertex < 0 ? text::missing_zone : graph.vertices[static_cast<size_t>(vertex)].zone);
}

void positionFields(TextOutput& table, const GraphTables& graph, int32_t vertex) {
    if (vertex < 0) {
        emptyField(table);
        emptyField(table);
        return;
    }
    numberField(table, graph.vertices[static_cast<size_t>(vertex)].x);
    numberField(table, graph.vertices[static_cast<size_t>(vertex)].y);
}

// A link end without a vertex, in row order, for the messages that follow the reopening.
struct MissingEnd {
    int32_t edge;
    bool start;
};

void formatRows(TextOutput& rows, const GraphTables& graph, size_t first, size_t last, std::vector<MissingEnd>& missing) {
    for (size_t e = first; e < last; ++e) {
        const Edge& edge = graph.edges[e];
        const auto index = static_cast<int32_t>(e);
        const int32_t start = endpointVertex(graph, index, true);
        const int32_t end = endpointVertex(graph, index, false);
        if (start < 0) missing.push_back({index, true});
        if (end < 0) missing.push_back({index, false});
        textField(rows, edge.id);
        numberField(rows, edge.length);
        numberField(rows, edge.diameter);
        integerField(rows, edge.type);
        numberField(rows, edge.flow);
        textField(rows, edge.start_id);
        textField(rows, edge.end_id);
        zoneField(rows, graph, start);
        zoneField(rows, graph, end);
        positionFields(rows, graph, start);
        positionFields(rows, graph, end);
        rows.text(text::row_end);
    }
}

}  // namespace

PipeTableWriting startPipeTable(const std::string& pipe_table_name, const std::string& input_name,
                                EngineSession& session, std::launch launch) {
    PipeTableWriting writing;
    writing.session = &session;
    writing.pipe_table_name = pipe_table_name;
    writing.input_name = input_name;
    writing.launch = launch;
    writing.opened = writing.table.open(pipe_table_name);
    if (!writing.opened) return writing;
    writing.table.text(text::pipe_table_header);
    // Started already beside the run when the network first opened; else now.
    session.startReopening(input_name, launch);
    return writing;
}

Status finishPipeTable(PipeTableWriting& writing, const GraphTables& graph, Console& console) {
    if (!writing.opened) return Status::failure(ExitStatus::file_error, openFailureText(writing.pipe_table_name));
    // The engine's open and hydraulic set-up take far longer than the rows, which are
    // written meanwhile; if the engine cannot open the network, only the header stays.
    const size_t header_size = writing.table.size();
    std::vector<std::vector<MissingEnd>> missing(rowBlockCount(graph.edges.size()));
    formatRowBlocks(writing.table, graph.edges.size(), writing.launch,
                    [&graph, &missing](TextOutput& rows, size_t block, size_t first, size_t last) {
                        formatRows(rows, graph, first, last, missing[block]);
                    });
    writing.table.text(text::table_end);
    const Status reopened = writing.session->reopened();
    if (!reopened.ok()) {
        const bool failed = writing.session->failed();
        std::string message =
            failed ? reopened.message : openFailureText(openingFailureName(reopened, writing.input_name));
        writing.table.keepOnly(header_size);
        if (!writing.table.finish()) message += writeFailureText(writing.pipe_table_name);
        return Status::failure(failed ? ExitStatus::toolkit_error : reopened.exit_status, std::move(message));
    }
    for (const std::vector<MissingEnd>& block : missing) {
        for (const MissingEnd& end : block) reportMissingEnd(console, end.edge, end.start);
    }
    if (!writing.table.finish()) return Status::failure(ExitStatus::file_error, writeFailureText(writing.pipe_table_name));
    return {};
}

}  // namespace wdn
