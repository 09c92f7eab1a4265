#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>
#include <iostream>
#include <string>
#include <vector>

#include "base/beside.h"
#include "base/console.h"
#include "graph/graph_phase.h"
#include "graph/graph_steps.h"
#include "graph/messages.h"
#include "toolkit/engine.h"
#include "toolkit/epanet2.h"

namespace wdn {

namespace {

// EPANET's codes below this are warnings.
constexpr int first_error_code = 100;

// Simulated time out of the duration, rewritten in place, for a person at a terminal only:
// the host and the tests see exactly the console text of the run.
struct SimulationProgress {
    bool shown = false;
    long duration = 0;
};

std::string clockText(long seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

SimulationProgress startProgress() {
    SimulationProgress progress;
    if (!standardErrorIsTerminal()) return progress;
    // A failure here only costs the indicator's duration; it is not part of the run's codes.
    ENgettimeparam(EN_DURATION, &progress.duration);
    progress.shown = true;
    std::cerr << graph_messages::cursor_save;
    return progress;
}

void showProgress(const SimulationProgress& progress, long time) {
    if (!progress.shown) return;
    using namespace graph_messages;
    std::cerr << cursor_restore_and_clear << progress_before << clockText(time) << progress_between
              << clockText(progress.duration) << std::flush;
}

void endProgress(const SimulationProgress& progress) {
    if (progress.shown) std::cerr << graph_messages::cursor_restore_and_clear << std::flush;
}

PhaseStatus engineFailure(const SimulationProgress& progress) {
    endProgress(progress);
    std::cerr << engineFailureMessage();
    return endRun(ExitStatus::toolkit_error);
}

// The toolkit cannot open the network: its message, and the run ends.
PhaseStatus openFailure(const std::string& input_name) {
    if (engineFailed()) return engineFailure({});
    printOpenFailure(input_name);
    return endRun(ExitStatus::toolkit_error);
}

// The toolkit index of an identifier. The engine numbers nodes and links in the order of the
// file, which is mostly the order of the tables too, so the index after the previous one is
// tried first by reading its identifier; only a miss pays for a search of the engine's
// identifier table, which is slow on a large network (its number of buckets is fixed). An
// exact match is the index the search gives: identifiers are unique in the engine. The
// trial's own codes are not the run's.
struct IndexFinder {
    int (*read_id)(int index, char* id);
    int (*look_up)(const char* id, int* index);
    int count;
    int previous = 0;

    int find(const std::string& id, int& index) {
        const int next = previous + 1;
        char engine_id[EN_MAXID + 1];
        if (next <= count && read_id(next, engine_id) == 0 && id == engine_id) {
            index = previous = next;
            return 0;
        }
        const int code = look_up(id.c_str(), &index);
        if (code == 0) previous = index;
        return code;
    }
};

int openNetwork(const std::string& input_name) {
    const std::string report_name = input_name + "rpt";
    return ENopen(input_name.c_str(), report_name.c_str(), "");
}

}  // namespace

void NetworkOpening::start(const std::string& input_name, std::launch launch) {
    opened_ = startBeside(launch, openNetwork, input_name);
}

int NetworkOpening::code(const std::string& input_name) {
    return opened_.valid() ? opened_.get() : openNetwork(input_name);
}

PhaseStatus sampleHydraulics(const std::string& input_name, GraphTables& graph, NetworkOpening& opening) {
    for (Edge& edge : graph.edges) edge.flow = 0.0;
    for (Vertex& vertex : graph.vertices) vertex.demand = 0.0f;

    if (opening.code(input_name) != 0) return openFailure(input_name);
    // Codes are 0 or positive, so "their sum is above 0" is "one of them was not 0"; a flag
    // cannot overflow on a long run of a large network the way a sum could.
    bool any_warning = false;
    const auto note = [&](int code) { any_warning = any_warning || code != 0; };
    // The engine accepts a file without nodes and refuses it only here ("not enough nodes"):
    // a network whose hydraulics cannot even start is one the toolkit cannot open, not a run
    // of zero totals.
    const auto started = [&](int code) {
        note(code);
        return code < first_error_code;
    };
    if (!started(ENopenH()) || !started(ENinitH(0))) {
        ENclose();
        return openFailure(input_name);
    }

    int link_count = 0;
    int node_count = 0;
    note(ENgetcount(EN_LINKCOUNT, &link_count));
    note(ENgetcount(EN_NODECOUNT, &node_count));

    // Toolkit indexes and node types do not change during the run: looked up once.
    IndexFinder links{ENgetlinkid, ENgetlinkindex, link_count};
    std::vector<int> link_indexes(graph.edges.size(), 0);
    for (size_t e = 0; e < graph.edges.size(); ++e) {
        const int lookup = links.find(graph.edges[e].id, link_indexes[e]);
        note(lookup);
        if (lookup != 0) link_indexes[e] = 0;  // its flow stays 0, as a failed value call gives
    }
    struct JunctionSample {
        size_t vertex;
        int index;
    };
    IndexFinder nodes{ENgetnodeid, ENgetnodeindex, node_count};
    std::vector<JunctionSample> junctions;
    for (size_t v = 0; v < graph.vertices.size(); ++v) {
        int index = 0;
        const int lookup = nodes.find(graph.vertices[v].id, index);
        note(lookup);
        if (lookup != 0) continue;  // a type call on no index would fail and add nothing
        int type = -1;
        note(ENgetnodetype(index, &type));
        if (type == EN_JUNCTION) junctions.push_back({v, index});
    }

    // Every step reads all flows and all demands in one call each: on a large network one
    // engine entry per value would cost more than the tool's own work.
    std::vector<float> flows(static_cast<size_t>(std::max(link_count, 0)), 0.0f);
    std::vector<float> demands(static_cast<size_t>(std::max(node_count, 0)), 0.0f);
    // A failed read adds nothing for that step, as a failed value call leaves its value 0.
    const auto readAll = [&](int (*read)(int, float*), int property, std::vector<float>& values) {
        if (values.empty()) return;
        const int code = read(property, values.data());
        note(code);
        if (code != 0) std::fill(values.begin(), values.end(), 0.0f);
    };
    const auto valueAt = [](const std::vector<float>& values, int index) {
        return index > 0 && static_cast<size_t>(index) <= values.size() ? values[static_cast<size_t>(index) - 1] : 0.0f;
    };

    const SimulationProgress progress = startProgress();
    long time_step = 0;
    do {
        long time = 0;
        note(ENrunH(&time));
        readAll(ENgetlinkvalues, EN_FLOW, flows);
        readAll(ENgetnodevalues, EN_DEMAND, demands);
        for (size_t e = 0; e < graph.edges.size(); ++e) {
            graph.edges[e].flow += static_cast<double>(std::fabs(valueAt(flows, link_indexes[e])));
        }
        for (const JunctionSample& junction : junctions) {
            graph.vertices[junction.vertex].demand += valueAt(demands, junction.index);
        }
        showProgress(progress, time);
        time_step = 0;  // stays 0 when the call fails, which ends the run
        note(ENnextH(&time_step));
        if (engineFailed()) return engineFailure(progress);
    } while (time_step > 0);
    endProgress(progress);

    if (any_warning) std::cerr << graph_messages::toolkit_warnings;
    ENclose();
    if (engineFailed()) return engineFailure({});
    return {};
}

PhaseStatus sampleHydraulics(const std::string& input_name, GraphTables& graph) {
    NetworkOpening opening;
    return sampleHydraulics(input_name, graph, opening);
}

PhaseStatus buildGraphArrays(const RunParameters& parameters, GraphTables& graph, GraphArrays& arrays,
                             NetworkOpening& opening) {
    const ArrayFormCounts counts = buildArrayForms(graph, parameters.edge_weight_type, arrays);
    const PhaseStatus sampling = sampleHydraulics(parameters.input_name, graph, opening);
    if (sampling.ends_run) return sampling;
    printArrayFormWarnings(counts);
    setVertexWeights(graph, parameters.node_weight_type, arrays);
    return {};
}

PhaseStatus buildGraphArrays(const RunParameters& parameters, GraphTables& graph, GraphArrays& arrays) {
    NetworkOpening opening;
    return buildGraphArrays(parameters, graph, arrays, opening);
}

}  // namespace wdn
