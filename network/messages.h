#pragma once

#include <string_view>

// Every text that the network reader writes or looks for.
namespace wdn::network_messages {

// Section headers of the seven interpreted sections.
inline constexpr std::string_view junctions_header = "[JUNCTIONS]";
inline constexpr std::string_view reservoirs_header = "[RESERVOIRS]";
inline constexpr std::string_view tanks_header = "[TANKS]";
inline constexpr std::string_view coordinates_header = "[COORDINATES]";
inline constexpr std::string_view pipes_header = "[PIPES]";
inline constexpr std::string_view pumps_header = "[PUMPS]";
inline constexpr std::string_view valves_header = "[VALVES]";
// The engine reads nothing after it.
inline constexpr std::string_view end_header = "[END]";

// The [OPTIONS] lines that decide the engine's values for a pipe's missing numbers, and the
// pipe status words that may stand where the minor loss would; each word is matched at
// the start of a field, letter case ignored, as the engine does.
inline constexpr std::string_view options_header = "[OPTIONS]";
inline constexpr std::string_view units_option = "UNIT";
inline constexpr std::string_view headloss_option = "HEADL";
inline constexpr std::string_view si_flow_units[] = {"LPS", "LPM", "MLD", "CMH", "CMD", "CMS", "SI"};
inline constexpr std::string_view us_flow_units[] = {"CFS", "GPM", "AFD", "MGD", "IMGD"};
inline constexpr std::string_view hazen_williams = "H-W";
inline constexpr std::string_view darcy_weisbach = "D-W";
inline constexpr std::string_view chezy_manning = "C-M";
inline constexpr std::string_view pipe_status_words[] = {"CV", "CLOSED", "OPEN"};

// The missing-section message is these two texts around the header.
inline constexpr std::string_view missing_header_before = "\nFatal error. no keyword ";
inline constexpr std::string_view missing_header_after = " found!!. Check your datafile.";

// A network file with a NUL byte: these texts around the line number and the file name.
inline constexpr std::string_view nul_byte_before = "\nThe network file holds a NUL byte on line ";
inline constexpr std::string_view nul_byte_after = " :";
inline constexpr std::string_view nul_byte_end = "\n(Fatal Error!)";

// Progress lines of the reading phase, in its order.
inline constexpr std::string_view reading_junctions = "\n Reading junctions..";
inline constexpr std::string_view reading_reservoirs = "\n Reading reservoirs..";
inline constexpr std::string_view reading_tanks = "\n Reading tanks..";
inline constexpr std::string_view reading_nodes = "\n Reading nodes..";
inline constexpr std::string_view fixing_coordinates =
    "\n <b><font  color=\"blue\">Fixing entries possibly missing in [COORDINATES]<b></font></b>\n";
inline constexpr std::string_view reading_pipes = "\n Reading pipes..";
inline constexpr std::string_view reading_pumps = "\n Reading pumps..";
inline constexpr std::string_view reading_valves = "\n Reading valves..\n";

// Coordinate completion: the reservoir line goes to standard output, the others to
// standard error; each is followed by the identifier and a line end.
inline constexpr std::string_view added_reservoir = "\nAdding a coordinateless node for reservior ID=";
inline constexpr std::string_view added_junction = "Adding a coordinateless node for junction ID=";
inline constexpr std::string_view added_tank = "Adding a coordinateless node for tank ID=";
inline constexpr std::string_view added_line_end = "\n";

// The pass-through store's keywords in store order; "[REACTIONS]" has two entries.
inline constexpr std::string_view stored_keywords[] = {
    "[TITLE]",     "[TAGS]",     "[DEMANDS]",   "[STATUS]",    "[PATTERNS]", "[CURVES]",
    "[CONTROLS]",  "[RULES]",    "[ENERGY]",    "[EMITTERS]",  "[QUALITY]",  "[SOURCES]",
    "[REACTIONS]", "[REACTIONS]", "[MIXING]",   "[TIMES]",     "[REPORT]",   "[OPTIONS]",
    "[VERTICES]",  "[LABELS]",   "[BACKDROP]",  "[END]",
};

// A captured body: the keyword, this prefix, every line followed by a line end, the suffix.
inline constexpr std::string_view captured_prefix = "\n;\n;\n";
inline constexpr std::string_view captured_line_end = "\n";
inline constexpr std::string_view captured_suffix = ";\n;";

}  // namespace wdn::network_messages
