#include "app/run_driver.h"

#include <iostream>

#include "app/messages.h"
#include "base/console.h"
#include "graph/graph_phase.h"
#include "network/reading_phase.h"
#include "output/writers.h"
#include "partition/partitioner.h"

namespace wdn {

namespace {

// A writer's result: -1 when its file could not be written (it has said so).
void countWriter(int32_t writer_status, RunStatus& status) {
    if (writer_status == 0) return;
    ++status.failures;
    status.exit_status = ExitStatus::file_error;
}

bool endsRun(const PhaseStatus& phase, RunStatus& status) {
    if (!phase.ends_run) return false;
    status.ended_early = true;
    status.exit_status = phase.exit_status;
    return true;
}

}  // namespace

bool openNetworkInput(const std::string& input_name, NetworkInput& input) {
    if (loadNetworkInput(input_name, input)) return true;
    printOpenFailure(input_name);
    return false;
}

PhaseStatus runGraphPhase(Run& run) {
    buildGraphTables(run.network, run.parameters.pump_diameter_factor, run.graph);
    buildAdjacencyLists(run.graph);
    const PhaseStatus sampling = buildGraphArrays(run.parameters, run.graph, run.arrays);
    if (sampling.ends_run) return sampling;
    return runPartitioner(run.parameters, run.arrays, run.graph);
}

RunStatus runPhases(Run& run) {
    RunStatus status;
    if (!openNetworkInput(run.parameters.input_name, run.input)) {
        status.failures = 1;
        status.exit_status = ExitStatus::file_error;
        return status;
    }
    buildSectionKeywords(run.network);
    status.failures += readNetworkSections(run.input, run.network);
    if (endsRun(runGraphPhase(run), status)) return status;
    countWriter(writeNetworkCopy(run.names.network_copy_name, run.network), status);
    const PhaseStatus pipe_table = writePipeTable(run.names.pipe_table_name, run.parameters.input_name, run.graph);
    if (endsRun(pipe_table, status)) return status;
    countWriter(pipe_table.status, status);
    countWriter(writeNodeTable(run.names.node_table_name, run.graph), status);
    return status;
}

ExitStatus finishRun(const RunStatus& status) {
    if (!status.ended_early && status.failures != 0) std::cerr << app_messages::application_error;
    return status.exit_status;
}

}  // namespace wdn
