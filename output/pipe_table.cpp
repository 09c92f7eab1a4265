#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string_view>

#include "base/console.h"
#include "graph/graph_phase.h"
#include "output/table_fields.h"
#include "output/table_texts.h"
#include "output/tables.h"
#include "output/writers.h"
#include "toolkit/engine.h"
#include "toolkit/epanet2.h"

namespace wdn {

namespace {

namespace text = table_texts;

// Waits for one character only where someone can type it: the host's standard input may
// be a pipe that is never written nor closed, and a read there would never return.
void pauseForKey() {
    if (isatty(STDIN_FILENO) == 1) std::getchar();
}

int32_t findEndpointVertex(const GraphTables& graph, int32_t edge, bool start) {
    // The adjacency phase has already looked both ends of every edge up; tables filled
    // without it fall back to the lookup.
    const size_t end_slot = 2 * static_cast<size_t>(edge) + (start ? 0 : 1);
    const Edge& link = graph.edges[static_cast<size_t>(edge)];
    const int32_t vertex = end_slot < graph.edge_end_vertices.size()
                               ? graph.edge_end_vertices[end_slot]
                               : findVertex(graph, start ? link.start_id : link.end_id);
    if (vertex < 0) {
        std::cerr << (start ? text::start_not_found : text::end_not_found) << edge << text::press_any_key;
        pauseForKey();
    }
    return vertex;
}

// The project stays open until the process ends; shutdownToolkit removes its files then.
bool reopenToolkit(const std::string& input_name) {
    const std::string report_name = input_name + "rpt";
    if (ENopen(input_name.c_str(), report_name.c_str(), "") != 0) {
        if (engineFailed()) {
            std::cerr << engineFailureMessage();
        } else {
            printOpenFailure(input_name);
        }
        return false;
    }
    ENopenH();
    ENinitH(0);
    if (engineFailed()) {
        std::cerr << engineFailureMessage();
        return false;
    }
    return true;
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

}  // namespace

bool openPipeTable(TextOutput& table, const std::string& pipe_table_name) { return table.open(pipe_table_name); }

int32_t findStartVertex(const GraphTables& graph, int32_t edge) { return findEndpointVertex(graph, edge, true); }

int32_t findEndVertex(const GraphTables& graph, int32_t edge) { return findEndpointVertex(graph, edge, false); }

PhaseStatus writePipeTable(const std::string& pipe_table_name, const std::string& input_name,
                           const GraphTables& graph) {
    TextOutput table;
    if (!openPipeTable(table, pipe_table_name)) return {-1};
    table.text(text::pipe_table_header);
    if (!reopenToolkit(input_name)) {
        table.finish();  // the header alone stays in the file
        return endRun(ExitStatus::toolkit_error);
    }
    for (size_t e = 0; e < graph.edges.size(); ++e) {
        const Edge& edge = graph.edges[e];
        const int32_t start = findStartVertex(graph, static_cast<int32_t>(e));
        const int32_t end = findEndVertex(graph, static_cast<int32_t>(e));
        textField(table, edge.id);
        numberField(table, edge.length);
        numberField(table, edge.diameter);
        integerField(table, edge.type);
        numberField(table, edge.flow);
        textField(table, edge.start_id);
        textField(table, edge.end_id);
        zoneField(table, graph, start);
        zoneField(table, graph, end);
        positionFields(table, graph, start);
        positionFields(table, graph, end);
        table.text(text::row_end);
    }
    table.text(text::table_end);
    return {table.finish() ? 0 : -1};
}

}  // namespace wdn
