#pragma once

namespace wdn {

// Exit statuses of the process; README lists them for users of the tool.
enum class ExitStatus : int {
    success = 0,          // all three output files written
    usage = 1,            // fewer than seven arguments
    file_error = 2,       // the network file cannot be read or an output file cannot be written
    partition_error = 3,  // partitioning parameters rejected or the partitioner failed
    check_failed = 4,     // wdnzones --check: the zones do not work as DMAs
    toolkit_error = 5,    // the EPANET toolkit cannot open the network, or the engine failed
    out_of_memory = 6,    // an allocation failed
};

}  // namespace wdn
