/*
 * Supplies the program's wording as compile-time constants that callers join with names, numbers
 * and reasons. Many constants are only fragments: each carries the spaces, colons and quotes it
 * needs at its edges, so a value can be put between two of them without further punctuation. A
 * fragment that ends in a line break closes its message; after the others the caller has to add
 * the end itself. Being inline, the constants can be included by several source files and still be
 * one object each.
 */
#pragma once

#include <string_view>

// Every text that wdnzones writes on the console.
namespace wdn::zones_messages {

// The prefixes, the usage line and the help spell the program's name out again instead of using
// this constant, so a new name has to be entered in each of them.
inline constexpr std::string_view program_name = "wdnzones";

// Prefix of every error line, GNU style.
inline constexpr std::string_view error_prefix = "wdnzones: ";

// The second line is indented by 16 columns, the width of "Usage: wdnzones ", so that the options
// line up. In the help, main puts the design command's usage right behind this text, which
// therefore must end its line.
inline constexpr std::string_view usage_line =
    "Usage: wdnzones NETWORK.inp NODE_TABLE [--feeds N] [--min-pressure P] [--crs EPSG:N] [--output PREFIX]\n"
    "                [--check]\n";

// Main adds an empty line and the design command's help after this text. The defaults, the limits
// and the exit statuses are wording only: the code that applies them holds its own values, so a
// change there has to be repeated here. Continuation lines start in the same column as the
// descriptions above them.
inline constexpr std::string_view help_text =
    "Assesses a zoning of an EPANET network as district metered areas.\n"
    "\n"
    "NODE_TABLE is a node table as wdnpart writes it: its D#ID and D#zone columns give the\n"
    "zone of every node of NETWORK.inp.\n"
    "\n"
    "Options:\n"
    "  --feeds N          boundary links kept open as metered inlets per zone (default 1)\n"
    "  --min-pressure P   pressure a demand junction needs for its full demand, 0.1 or more\n"
    "                     in the network's pressure units (default, or 0: 10 m of water, as\n"
    "                     32.8 ft, 14.2 psi, 98 kPa or 0.98 bar); both runs are pressure-driven\n"
    "  --crs EPSG:N       the coordinate reference system of the network's coordinates; the\n"
    "                     GIS layers carry it and the GeoJSON files are reprojected to WGS 84\n"
    "                     (default: none declared, model coordinates)\n"
    "  --output PREFIX    write PREFIX.report.html, PREFIX.summary.json, PREFIX.zones.csv,\n"
    "                     PREFIX.zones.gpkg, PREFIX.nodes.geojson, PREFIX.links.geojson,\n"
    "                     PREFIX.zoned.inp and the engine's report PREFIX.zones.rpt\n"
    "                     (default: beside the node table)\n"
    "  --check            exit with status 4 when the zones do not work as DMAs\n"
    "  --help             show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "Exit status: 0 assessed, 1 wrong command line or a CRS that PROJ does not know, 2 a file\n"
    "cannot be read or written, the node table does not match the network, an output would\n"
    "replace an input or another run is writing the same outputs, 4 with --check: the zones do\n"
    "not work as DMAs, 5 the EPANET engine cannot open the network, 6 not enough memory.\n";

// Ends in a space, because main appends the version number and the line end.
inline constexpr std::string_view version_prefix = "wdnzones (wdnpart) ";

// Closes a misuse message, after the error and the usage line.
inline constexpr std::string_view try_help = "Try 'wdnzones --help' for more information.\n";
// Leaves a quote open for quotedValue to close. The scanner passes the whole argument here, so
// "--foo=3" is reported as '--foo=3', whereas a missing value is reported with the option's name
// alone.
inline constexpr std::string_view unknown_option = "unrecognized option '";
inline constexpr std::string_view missing_value = "option requires an argument -- '";
// The range in brackets only tells the user the rule. It has to agree with the check that refuses
// the value, here as in the next text.
inline constexpr std::string_view bad_feeds = "invalid number of feeds (a whole number from 0 up): '";
inline constexpr std::string_view bad_pressure = "invalid required pressure (0 for the default, or a number from 0.1 up): '";
// Quotes no value and ends its own line, so quote_end must not follow it.
inline constexpr std::string_view wrong_operands = "expected a network file and a node table\n";
// Closes the quote that the option texts leave open and ends the line; quotedValue appends it to
// each message it builds.
inline constexpr std::string_view quote_end = "'\n";

// Node table errors, all ending the run with exit status 2 before any file is written.
inline constexpr std::string_view table_cannot_open = "cannot open the node table ";
// The colon in front lets the text follow the table's name, and the space at the end leaves room
// for the column's name.
inline constexpr std::string_view table_no_column = ": the header has no column ";
inline constexpr std::string_view table_empty = ": the node table holds no node\n";
inline constexpr std::string_view table_line = ": line ";
inline constexpr std::string_view table_bad_zone_before = ": the zone \"";
inline constexpr std::string_view table_bad_zone_after = "\" is not an integer\n";
inline constexpr std::string_view table_too_few_fields = ": the row has no value in column ";
// The space in front leaves room for a count and the colon at the end for a list of identifiers,
// as in "3 nodes of the network are missing from the node table: J1, J2, J3".
inline constexpr std::string_view table_missing_nodes = " nodes of the network are missing from the node table: ";
inline constexpr std::string_view table_unknown_nodes = " rows of the node table name no node of the network: ";
// wdnpart lists [COORDINATES] identifiers that are not nodes as rows of type 0; they are
// skipped with one warning: the prefix, the table name, these texts around their count.
inline constexpr std::string_view warning_prefix = "wdnzones: warning: ";
inline constexpr std::string_view table_type_zero_before = ": skipped ";
inline constexpr std::string_view table_type_zero_after = " rows of type 0 (not a junction, reservoir or tank)\n";
// Marks a list that was cut short. It brings its own comma, so it follows the last name directly,
// without list_separator.
inline constexpr std::string_view list_more = ", ...";
inline constexpr std::string_view list_separator = ", ";

// The file's name follows the space at the end; the constant holds no line break.
inline constexpr std::string_view network_cannot_open = "cannot open the network file ";
inline constexpr std::string_view network_nul_byte = "the network file holds a NUL byte on line ";
inline constexpr std::string_view engine_cannot_open = "the EPANET engine cannot open ";
// Takes a reason after its colon, unlike engine_cannot_open, which takes a name.
inline constexpr std::string_view engine_failed = "the EPANET engine failed: ";
inline constexpr std::string_view cannot_write = "cannot write ";
inline constexpr std::string_view engine_cannot_save = "the EPANET engine cannot save ";
inline constexpr std::string_view write_failed = "a write failed";
// Before anything is written: an output name that leads to an input, another run on the same outputs.
inline constexpr std::string_view output_is_input_before = "the output ";
// Stands between the two names: "the output A is the input B; nothing was written (choose another
// --output)". The last piece ends the line.
inline constexpr std::string_view output_is_input_middle = " is the input ";
inline constexpr std::string_view output_is_input_after = "; nothing was written (choose another --output)\n";
inline constexpr std::string_view outputs_busy = "another run is writing the outputs ";
inline constexpr std::string_view cannot_write_outputs = "cannot write the outputs ";
// Follows the output prefix, so that one short name stands for the whole group of files: the
// prefix "net" reads as "net.*".
inline constexpr std::string_view outputs_of_prefix = ".*";
// Main prints this after error_prefix when the assessment runs out of memory.
inline constexpr std::string_view not_enough_memory = "not enough memory for this assessment\n";

// The coordinate system and the GIS files.
inline constexpr std::string_view bad_crs = "invalid coordinate reference system (EPSG:N): '";
// Only the number goes between this and the next piece, since "EPSG:" is already here and the
// second piece is just the line end.
inline constexpr std::string_view crs_unknown_before = "PROJ knows no coordinate reference system EPSG:";
inline constexpr std::string_view crs_unknown_after = "\n";
inline constexpr std::string_view gis_unknown_failure = "GDAL failed without a message";
inline constexpr std::string_view gis_no_driver = "GDAL has no driver ";
// The GIS module beside the executable, loaded for the first layer (or for --crs).
inline constexpr std::string_view gis_module_unloaded = "the GIS module cannot be loaded: ";
// The reason follows the colon, as it does for a module that cannot be loaded.
inline constexpr std::string_view gis_no_executable = "the program's own file is unknown: ";
inline constexpr std::string_view crs_unchecked_before = "cannot check the coordinate reference system EPSG:";

// Progress, on a terminal only.
inline constexpr std::string_view progress_reading = "Reading the node table and the network..\n";
// The two hydraulic runs have a text each: the network as it is, then the same network with its
// boundary valves closed. The figures named "before closing" and "after closing" further down use
// the same pair.
inline constexpr std::string_view progress_first_run = "Hydraulic run of the network as it is..\n";
inline constexpr std::string_view progress_second_run = "Hydraulic run with the boundary valves closed..\n";
inline constexpr std::string_view progress_writing = "Writing the report..\n";

// Labels of the global figures, as the summary and the report show them.
inline constexpr std::string_view figure_zones = "Zones";
// Labels are plain text. The report page escapes each one when it writes its rows, so an HTML
// entity put here would show up as its source characters.
inline constexpr std::string_view figure_nodes = "Nodes";
inline constexpr std::string_view figure_links = "Links";
inline constexpr std::string_view figure_boundary_links = "Boundary links";
inline constexpr std::string_view figure_cut_diameter = "Boundary diameter sum";
inline constexpr std::string_view figure_kept_inlets = "Kept inlets";
inline constexpr std::string_view figure_closed_links = "Closed boundary links";
inline constexpr std::string_view figure_refused_links = "Boundary links the engine cannot close";
inline constexpr std::string_view figure_reopened_links = "Closed links reopened by controls";
inline constexpr std::string_view figure_imbalance_demand = "Imbalance of demand";
inline constexpr std::string_view figure_imbalance_nodes = "Imbalance of nodes";
inline constexpr std::string_view figure_imbalance_length = "Imbalance of pipe length";
inline constexpr std::string_view figure_modularity = "Modularity";
inline constexpr std::string_view figure_resilience_before = "Resilience index before closing";
inline constexpr std::string_view figure_resilience_after = "Resilience index after closing";
inline constexpr std::string_view figure_resilience_loss = "Loss of resilience";
inline constexpr std::string_view figure_min_pressure = "Minimum pressure after closing";
inline constexpr std::string_view figure_low_pressure = "Demand junctions below the required pressure after closing";
// "Of them" refers to the junctions counted by the label above, so this row makes sense only
// directly after that one.
inline constexpr std::string_view figure_low_met_before = "Of them, meeting it before closing";
inline constexpr std::string_view figure_unsupplied = "Demand junctions unsupplied after closing";
inline constexpr std::string_view figure_delivered_before = "Demand delivered before closing";
inline constexpr std::string_view figure_delivered_after = "Demand delivered after closing";
inline constexpr std::string_view figure_required_pressure = "Required pressure";
inline constexpr std::string_view figure_verdict = "Works as DMAs";
inline constexpr std::string_view figure_zones_supplied = "Zones reaching a source after closing";
inline constexpr std::string_view figure_warnings_before = "Engine warnings before closing";
inline constexpr std::string_view figure_warnings_after = "Engine warnings after closing";
inline constexpr std::string_view figure_run_before = "Hydraulic run before closing";
inline constexpr std::string_view figure_run_after = "Hydraulic run after closing";

// There is no matching "no" among the values: a negative verdict begins with verdict_no, which
// goes on with the reasons.
inline constexpr std::string_view value_yes = "yes";
inline constexpr std::string_view value_none = "none";
// The bare form, for a value whose absence needs no explanation. The longer texts below begin with
// the same "n/a" and add the reason in brackets, so a reader can tell a failed run from a network
// without demand.
inline constexpr std::string_view value_undefined = "n/a";
inline constexpr std::string_view value_completed = "completed";
inline constexpr std::string_view value_failed_at = "failed at time ";
inline constexpr std::string_view value_failed_run = "n/a (the run failed)";
inline constexpr std::string_view value_no_supply_margin =
    "n/a (at no step do the sources supply more than the demands require)";
inline constexpr std::string_view value_no_pressure = "n/a (unsupplied: no source reaches a junction)";
inline constexpr std::string_view value_no_demand = "n/a (no demand)";
inline constexpr std::string_view value_percent = " %";
// Follows the number and its unit. This text marks the default pressure and the next one a
// pressure that was asked for, so exactly one of them fits a run.
inline constexpr std::string_view value_default_pressure = " (the default: 10 m of water; minimum pressure 0)";
inline constexpr std::string_view value_asked_pressure = " (minimum pressure 0)";
// Place and time follow a value in this order, as in "12.3 at node J5, time 3:00".
inline constexpr std::string_view value_at_node = " at node ";
inline constexpr std::string_view value_at_time = ", time ";
inline constexpr std::string_view value_of = " of ";
// Engine warnings: their count, then " (code ", each code, ": ", its text, ", ", how often,
// " time(s), first at ", the time, and ")" after the last.
inline constexpr std::string_view warnings_open = " (code ";
// Used for a count of 1; a greater count takes the plural below. The count itself goes in front of
// the space, as in "1 time, first at" and "3 times, first at".
inline constexpr std::string_view warning_once = " time, first at ";
inline constexpr std::string_view warning_times = " times, first at ";
// Takes the place of " (code " from the second code on, so that a single pair of brackets holds
// the whole list.
inline constexpr std::string_view warning_separator = "; code ";
inline constexpr std::string_view warnings_close = ")";
inline constexpr std::string_view engine_warning_prefix = "WARNING: ";  // left out of the engine's texts

// The check line of a zone and the verdict.
inline constexpr std::string_view check_connected = "connected";
// The report prints the failed checks behind its own word for failure, so there a name such as
// "supplied" means that this check was not met.
inline constexpr std::string_view check_supplied = "supplied";
inline constexpr std::string_view check_pressure_kept = "pressure kept";
// The escape is the sign for greater than or equal. In UTF-8 it takes three bytes, so the size of
// this text is larger than its width on the screen. The 99.9 is wording and has to agree with the
// limit that the check applies.
inline constexpr std::string_view check_delivered = "delivered \u2265 99.9 %";
inline constexpr std::string_view check_list_separator = ", ";
inline constexpr std::string_view check_line_separator = "; ";
// The pieces from here on build the reasons, for example "no: zone 3 (connected, supplied)".
inline constexpr std::string_view verdict_no = "no: ";
inline constexpr std::string_view verdict_zone = "zone ";
inline constexpr std::string_view verdict_zone_open = " (";
inline constexpr std::string_view verdict_zone_close = ")";
// Ends in a space so that a phrase such as value_failed_at can follow.
inline constexpr std::string_view verdict_run_before = "hydraulic run before closing ";
inline constexpr std::string_view verdict_run_after = "hydraulic run after closing ";

// Lines after the summary's figures.
inline constexpr std::string_view summary_written = "Written: ";
// Goes between two file names, after the opening "Written: ".
inline constexpr std::string_view summary_written_separator = ", ";

}  // namespace wdn::zones_messages
