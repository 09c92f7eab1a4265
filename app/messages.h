#pragma once

#include <string_view>

// Every text that run control writes.
namespace wdn::app_messages {

inline constexpr std::string_view usage_before_program = "Usage: ";
inline constexpr std::string_view usage_after_program =
    " <filename.inp> <number of parts> <type of edge weights> <type of nodal weights> "
    "<pump diameter factor> <algorithm> <asummetry allowed>\n";

// The fifteen lines after the first one of the usage screen; a line with a value is written
// as its text, the value in decimal and a line end.
struct UsageLine {
    std::string_view text;
    int value;  // -1: the line has no value
};

inline constexpr UsageLine usage_lines[] = {
    {"type of edge weights> can have the following values:\n", -1},
    {"Unit weight to all links:\t", 0},
    {"Use weight propotional to diameter:\t", 1},
    {"type of nodal weights can have the following values\n", -1},
    {"Unit weight to all nodes:\t", 0},
    {"Use weight propotional to the total connected half length:\t", 1},
    {"Use weight propotional to the base demand:\t", 2},
    {"pump diameter factor: The factor mean diameter of all pipes will be multiplied to compute a "
     "fake diameter for pumps\n",
     -1},
    {"Algorithm:  can have following values \n", -1},
    {"DEFAULT Metis Objective is communication volume :\t", 0},
    {"Metis with Edge cut objective for partitions <8:\t", 1},
    {"Metis with Edge cut objective for partitions >8:\t", 2},
    {"HMetis with Edge cut objective for partitoins <8:\t", 3},
    {"HMetis with Edge cut objective for partitoins >8:\t", 4},
    {"Asymmetry factor: (Only relevent for Hmetis. If value is n, an asymmetry of +/-n% is allowed in "
     "partitioning.\n",
     -1},
};

inline constexpr std::string_view application_error = "\nError in application!";

// A second run on the same network refuses to start while the first writes its outputs.
inline constexpr std::string_view outputs_busy_before = "\nAnother run is writing the outputs of :";
inline constexpr std::string_view outputs_busy_after = "\n(Fatal Error!)";
inline constexpr std::string_view not_enough_memory = "\nThere is not enough memory for this network.";

inline constexpr std::string_view network_copy_suffix = ".out.inp";
inline constexpr std::string_view pipe_table_suffix = ".pipes.txt";
inline constexpr std::string_view node_table_suffix = ".nodes.txt";

}  // namespace wdn::app_messages
