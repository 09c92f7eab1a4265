#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/console_sink.h"
#include "base/exit_status.h"
#include "base/output_file.h"
#include "base/status.h"
#include "base/run_parameters.h"
#include "graph/graph_phase.h"
#include "graph/graph_tables.h"
#include "network/network_input.h"
#include "network/network_tables.h"
#include "session/engine_session.h"

namespace wdn {

// Everything one run builds, owned here and handed to the phases by reference. What the
// later phases no longer read is released as soon as they start, so that a network of a
// million links is not held several times over beside the engine.
struct Run {
    RunParameters parameters;
    OutputNames names;
    // The file's text, released once the readers have made the tables.
    NetworkInput input;
    // Released by the graph phase once its tables are built; the network copy, formatted
    // beside the run, holds the tables until it is made.
    std::shared_ptr<NetworkTables> network = std::make_shared<NetworkTables>();
    GraphTables graph;
    GraphArrays arrays;
    // The engine, held by the work beside the run while the network opens and reopens.
    EngineSession session;
    // Held on the network file while the run lasts: its outputs are named after it.
    RunLock lock;
    // How the work beside the engine is started: std::launch::deferred runs it where its
    // result is needed, one phase after another (the benchmark counts instructions so).
    std::launch beside = std::launch::async;
    // Told the name of each phase as it starts, when set (the benchmark times them).
    void (*phase_started)(const char* phase) = nullptr;
};

// What the phases reported: how many failures (missing section headers and output files
// that could not be written, counted so that they cannot cancel), and the exit status.
struct RunStatus {
    int32_t failures = 0;
    bool ended_early = false;  // a phase ended the run; its message is written
    ExitStatus exit_status = ExitStatus::success;
};

// The engine's report file, put in place when the engine is shut down, counts as an output:
// its write failure is reported, and fails a run that did not end early with exit status 2.
void countEngineOutputs(const Status& shutdown, RunStatus& status, Console& console);

// Opens the network file for the readers; the open-failure message when it cannot.
bool openNetworkInput(const std::string& input_name, NetworkInput& input, Console& console);

// Graph tables, adjacency, hydraulic sampling with the arrays, and the partitioner.
Status runGraphPhase(Run& run, Console& console);

// Every phase once, in order; a failed input check or a phase that ends the run stops it.
// The phases that take a console write their lines to `console`. An allocation that fails
// ends the run too (std::bad_alloc leaves it; see reportOutOfMemory).
RunStatus runPhases(Run& run, Console& console);

// The one line of a run that ran out of memory, and its exit status.
ExitStatus reportOutOfMemory(Console& console);

// The complaint of a run with failures, and the exit status of the process.
ExitStatus finishRun(const RunStatus& status, Console& console);

}  // namespace wdn
