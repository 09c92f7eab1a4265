#include <string>
#include <vector>

#include "base/clock_text.h"
#include "base/console_sink.h"
#include "base/freed_memory.h"
#include "graph/graph_phase.h"
#include "graph/graph_steps.h"
#include "graph/messages.h"
#include "session/engine_session.h"

namespace wdn {

namespace {

// Simulated time out of the duration, rewritten in place, for a person at a terminal only:
// the host and the tests see exactly the console text of the run.
struct SimulationProgress {
    bool shown = false;
};

void showProgress(Console& console, SimulationProgress& progress, long time, long duration) {
    using namespace graph_messages;
    if (!progress.shown) console.error(cursor_save);
    progress.shown = true;
    console.error(std::string(cursor_restore_and_clear) + std::string(progress_before) + formatClock(time) +
                  std::string(progress_between) + formatClock(duration));
}

void endProgress(Console& console, const SimulationProgress& progress) {
    if (progress.shown) console.error(graph_messages::cursor_restore_and_clear);
}

// The toolkit cannot open the network (or its report file), or the engine failed: the run
// ends with its message.
Status openFailure(const EngineSession& session, const Status& status, const std::string& input_name) {
    if (session.failed()) return Status::failure(ExitStatus::toolkit_error, status.message);
    return Status::failure(status.exit_status, openFailureText(openingFailureName(status, input_name)));
}

}  // namespace

Status sampleHydraulics(const std::string& input_name, GraphTables& graph, EngineSession& session,
                        Console& console) {
    for (Edge& edge : graph.edges) edge.flow = 0.0;
    for (Vertex& vertex : graph.vertices) vertex.demand = 0.0f;

    const Status opened = session.opened(input_name);
    if (!opened.ok()) return openFailure(session, opened, input_name);
    SimulationProgress progress;
    StepSeen step_seen;
    if (console.errorIsTerminal()) {
        step_seen = [&console, &progress](long time, long duration) { showProgress(console, progress, time, duration); };
    }
    SampledTotals totals;
    const Status sampled = session.sampleTotals(
        graph.edges.size(), [&graph](size_t e) { return graph.edges[e].id.view(); },
        graph.vertices.size(), [&graph](size_t v) { return graph.vertices[v].id.view(); }, step_seen,
        totals);
    endProgress(console, progress);
    for (size_t e = 0; e < graph.edges.size(); ++e) graph.edges[e].flow = totals.link_flow[e];
    for (size_t v = 0; v < graph.vertices.size(); ++v) graph.vertices[v].demand = totals.node_demand[v];
    if (totals.completed && totals.warnings) console.error(graph_messages::toolkit_warnings);
    if (!sampled.ok()) return openFailure(session, sampled, input_name);
    return {};
}

Status buildGraphArrays(const RunParameters& parameters, GraphTables& graph, GraphArrays& arrays,
                        EngineSession& session, Console& console) {
    const ArrayFormCounts counts = buildArrayForms(graph, parameters.edge_weight_type, arrays);
    // Nothing reads the lists and the lookups after the arrays (the link ends are resolved):
    // released before the engine's run, which takes the most memory.
    graph.adjacency = AdjacencyLists();
    graph.vertex_index = IdentifierIndex();
    graph.first_vertex = std::vector<int32_t>();
    returnFreedMemory();
    const Status sampling = sampleHydraulics(parameters.input_name, graph, session, console);
    if (!sampling.ok()) return sampling;
    printArrayFormWarnings(console, counts);
    setVertexWeights(graph, parameters.node_weight_type, arrays);
    return {};
}

}  // namespace wdn
