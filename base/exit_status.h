#pragma once

namespace wdn {

// Exit statuses of the process; README lists them for users of the tool.
enum class ExitStatus : int {
    success = 0,          // all three output files written
    usage = 1,            // fewer than seven arguments
    file_error = 2,       // the network file cannot be read or an output file cannot be written
    partition_error = 3,  // partitioning parameters rejected or the partitioner failed
    toolkit_error = 5,    // the EPANET toolkit cannot open the network, or the engine failed
};

// What a phase that may end the run hands back: its status for the driver's count
// (0 success, -1 an output file that could not be written) and, when `ends_run` is set,
// the exit status the process ends with.
struct PhaseStatus {
    int status = 0;
    bool ends_run = false;
    ExitStatus exit_status = ExitStatus::success;
};

inline PhaseStatus endRun(ExitStatus exit_status) { return {0, true, exit_status}; }

}  // namespace wdn
