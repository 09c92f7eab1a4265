#include "app/run_driver.h"

#include <functional>
#include <future>
#include <utility>

#include "app/messages.h"
#include "base/beside.h"
#include "base/freed_memory.h"
#include "graph/graph_phase.h"
#include "network/reading_phase.h"
#include "output/writers.h"
#include "partition/partitioner.h"

namespace wdn {

namespace {

// A file that could not be written is counted and the run goes on; any other failure ends
// it. Either way its message is shown now, where the phase would have said it.
void countWriter(const Status& writer, RunStatus& status, Console& console) {
    if (writer.ok()) return;
    console.error(writer.message);
    ++status.failures;
    status.exit_status = ExitStatus::file_error;
}

bool endsRun(const Status& phase, RunStatus& status, Console& console) {
    if (phase.ok() || phase.exit_status == ExitStatus::file_error) return false;
    console.error(phase.message);
    status.ended_early = true;
    status.exit_status = phase.exit_status;
    return true;
}

void startPhase(const Run& run, const char* phase) {
    if (run.phase_started != nullptr) run.phase_started(phase);
}

}  // namespace

bool openNetworkInput(const std::string& input_name, NetworkInput& input, Console& console) {
    if (loadNetworkInput(input_name, input)) return true;
    printOpenFailure(console, input_name);
    return false;
}

Status runGraphPhase(Run& run, Console& console) {
    startPhase(run, "graph tables + adjacency");
    buildGraphTables(*run.network, run.parameters.pump_diameter_factor, run.graph);
    run.network.reset();
    returnFreedMemory();
    buildAdjacencyLists(run.graph);
    startPhase(run, "graph arrays");
    const Status sampling = buildGraphArrays(run.parameters, run.graph, run.arrays, run.session, console);
    if (!sampling.ok()) return sampling;
    startPhase(run, "METIS");
    const Status partitioned = runPartitioner(run.parameters, run.arrays, run.graph, console);
    // The zones are in the vertex table now; the outputs read the tables alone.
    run.arrays = GraphArrays();
    returnFreedMemory();
    return partitioned;
}

// The engine's work dominates a run of a large network; the tool's own work that does not
// depend on it runs beside it on other threads: the engine opens the network while the
// readers and the graph tables are built (and opens it again for the pipe table on an
// instance of its own), the network copy is formatted and synced to the disk during the
// hydraulics, and the node table is formatted and synced while the pipe table's rows are
// written; the rows of either table are formatted in blocks at once. The messages come in
// the same order as if one phase followed the other, and every file ends as it would.
RunStatus runPhases(Run& run, Console& console) {
    RunStatus status;
    startPhase(run, "reading");
    if (!openNetworkInput(run.parameters.input_name, run.input, console)) {
        status.failures = 1;
        status.exit_status = ExitStatus::file_error;
        return status;
    }
    if (const Status bytes = checkNoNulBytes(run.input, run.parameters.input_name); !bytes.ok()) {
        console.error(bytes.message);
        status.failures = 1;
        status.exit_status = bytes.exit_status;
        return status;
    }
    // Two runs on one network would write the same output names; the later one refuses at
    // once rather than wait (a run can wait for a key at a terminal) or mix its files in.
    const RunLock::Result locked = run.lock.lockFile(run.parameters.input_name);
    if (locked != RunLock::Result::locked) {
        if (locked == RunLock::Result::busy) {
            console.error(app_messages::outputs_busy_before);
            console.error(run.parameters.input_name);
            console.error(app_messages::outputs_busy_after);
        } else {
            printOpenFailure(console, run.parameters.input_name);
        }
        status.failures = 1;
        status.exit_status = ExitStatus::file_error;
        return status;
    }
    run.session.startOpening(run.parameters.input_name, run.beside, true);
    buildSectionKeywords(*run.network);
    status.failures += readNetworkSections(run.input, *run.network, console);
    // Moved out rather than assigned an empty input: a string assigned a short one keeps its
    // buffer, and so would the file's whole text.
    std::exchange(run.input, NetworkInput());
    // The copy lets go of the tables once it is made: the graph phase lets go of them too.
    std::future<TextOutput> network_copy = startBeside(
        run.beside, [name = run.names.network_copy_name, network = run.network]() mutable {
            TextOutput copy = formatNetworkCopy(name, *network);
            copy.syncAhead();
            network.reset();
            returnFreedMemory();
            return copy;
        });
    if (endsRun(runGraphPhase(run, console), status, console)) return status;
    std::future<TextOutput> node_table = startBeside(run.beside, [&run] {
        TextOutput table = formatNodeTable(run.names.node_table_name, run.graph, run.beside);
        table.syncAhead();
        return table;
    });
    startPhase(run, "network copy");
    PipeTableWriting pipe_table_writing =
        startPipeTable(run.names.pipe_table_name, run.parameters.input_name, run.session, run.beside);
    TextOutput network_copy_text = network_copy.get();
    countWriter(writeNetworkCopy(run.names.network_copy_name, network_copy_text), status, console);
    startPhase(run, "pipe table");
    const Status pipe_table = finishPipeTable(pipe_table_writing, run.graph, console);
    if (endsRun(pipe_table, status, console)) return status;
    countWriter(pipe_table, status, console);
    startPhase(run, "node table");
    TextOutput node_table_text = node_table.get();
    countWriter(writeNodeTable(run.names.node_table_name, node_table_text), status, console);
    return status;
}

ExitStatus reportOutOfMemory(Console& console) {
    console.error(app_messages::not_enough_memory);
    return ExitStatus::out_of_memory;
}

void countEngineOutputs(const Status& shutdown, RunStatus& status, Console& console) {
    if (status.ended_early) {
        if (!shutdown.ok()) console.error(shutdown.message);
        return;
    }
    countWriter(shutdown, status, console);
}

ExitStatus finishRun(const RunStatus& status, Console& console) {
    if (!status.ended_early && status.failures != 0) console.error(app_messages::application_error);
    return status.exit_status;
}

}  // namespace wdn
