#pragma once

#include <string_view>

// Every text that graph assembly writes. The toolkit's open failure is the shared
// "\nCould not open the file :" text of base/console_sink.h (openFailureText), and an engine
// fault the session's own failure message.
namespace wdn::graph_messages {

// Any toolkit call of the hydraulic run returned a non-zero code; no line break before or after.
inline constexpr std::string_view toolkit_warnings = "Warning EPANET Calls returned warnings!";

// Each line is the text before, the count in decimal and the text after.
inline constexpr std::string_view count_warning_before = "\nWarning: ";
inline constexpr std::string_view links_left_out_after =
    " links name a node without coordinates and are left out of the partitioning";
inline constexpr std::string_view duplicate_vertices_after =
    " nodes have more than one coordinate record; only the first carries their links";

// The progress line of the hydraulic run, shown only at a terminal: the text, the simulated
// time, the separator and the duration, both as hours:minutes:seconds.
inline constexpr std::string_view progress_before = "  Hydraulic simulation ";
inline constexpr std::string_view progress_between = " of ";
// Save the cursor before the line is first written; return to it and clear the rest of
// the line before each rewrite and at the end, so that the console is left as it was.
inline constexpr std::string_view cursor_save = "\0337";
inline constexpr std::string_view cursor_restore_and_clear = "\0338\033[K";

}  // namespace wdn::graph_messages
