/*
 * Supplies the wording as constants, some complete lines and others pieces that the caller joins
 * with numbers, names or zone lists. A piece without a final newline leaves the rest of its line
 * to the code that prints it. Several action texts carry printf-style placeholders instead, so the
 * number, order and kind of the values given must follow the text. The views cover whole string
 * literals, so a terminating zero follows the last character.
 */
#pragma once

#include <string_view>

// Every text that `wdnzones design` writes on the console and in its files.
namespace wdn::design_texts {

// The options here and in help_text are the same nine, so one added or renamed has to change in
// both.
inline constexpr std::string_view usage_line =
    "       wdnzones design NETWORK.inp (--zones K | --zone-size MIN:MAX) [--max-inlets N]\n"
    "           [--min-pressure P] [--trunk-diameter D] [--balance B] [--duration HOURS]\n"
    "           [--seed S] [--output PREFIX]\n";

// The defaults and exit statuses are written out as words, not taken from constants, so changing a
// default such as 2 inlets, a balance of 0.10 or seed 1 means editing this text too.
inline constexpr std::string_view help_text =
    "Designs district metered areas of an EPANET network: connected zones, each fed from a\n"
    "source, the trunk or the zone before it through at most N metered inlets, every other\n"
    "boundary link a closed valve, checked in a pressure-driven hydraulic run.\n"
    "\n"
    "Options of design:\n"
    "  --zones K            the number of zones\n"
    "  --zone-size MIN:MAX  demand junctions per zone; chooses the number of zones\n"
    "  --max-inlets N       metered inlets per zone (default 2)\n"
    "  --min-pressure P     pressure required at demand junctions, in the network's pressure\n"
    "                       units (default 0: 10 m, 14.2 psi or 98.1 kPa)\n"
    "  --trunk-diameter D   links of at least this diameter on the paths from the sources\n"
    "                       stay outside every zone and feed them (default: no trunk)\n"
    "  --balance B          allowed demand imbalance (default 0.10)\n"
    "  --duration HOURS     simulation length instead of the network's own\n"
    "  --seed S             the partitioner's seed (default 1)\n"
    "  --output PREFIX      write PREFIX.nodes.txt, PREFIX.boundary.csv, PREFIX.summary.json,\n"
    "                       PREFIX.zoned.inp and the assessment's page, table and GIS layers\n"
    "                       (default: the network's name)\n"
    "\n"
    "Exit status of design: 0 designed, 1 wrong command line, 2 a file cannot be read or\n"
    "written or the request does not fit the network, 5 the EPANET engine failed.\n";

// This and the other texts that end in an opening quote need the rejected value and a closing
// quote after them.
inline constexpr std::string_view bad_zones = "invalid number of zones (a whole number from 1 up): '";
inline constexpr std::string_view bad_size = "invalid zone size (MIN:MAX, whole numbers, 1 <= MIN <= MAX): '";
inline constexpr std::string_view bad_inlets = "invalid number of inlets (a whole number from 1 up): '";
// Zero asks for the default and is accepted, while a value just above it, such as 0.05, falls
// outside the range.
inline constexpr std::string_view bad_pressure = "invalid required pressure (0 for the default, or a finite number from 0.1 up): '";
// Unlike the pressure, 0 does not stand for a default here: a design without a trunk comes from
// leaving the option out.
inline constexpr std::string_view bad_trunk = "invalid trunk diameter (a finite number above 0): '";
// The balance is a fraction above the mean demand per zone: 0.10 allows 110 percent of the mean,
// and the upper limit of 10 allows eleven times the mean.
inline constexpr std::string_view bad_balance = "invalid balance (a number from 0 to 10): '";
// The upper limit of 87600 hours is 3650 days of 24 hours.
inline constexpr std::string_view bad_duration = "invalid duration (hours, a number from 0 to 87600): '";
inline constexpr std::string_view bad_seed = "invalid seed (a whole number): '";
inline constexpr std::string_view wrong_operands = "design expects one network file\n";
// Together with the next text this asks for exactly one of the two ways to set the number of
// zones.
inline constexpr std::string_view no_count = "design needs --zones K or --zone-size MIN:MAX\n";
inline constexpr std::string_view both_counts = "design takes --zones or --zone-size, not both\n";

// Requests that do not fit the network: exit status 2, nothing written.
inline constexpr std::string_view no_source =
    ": the network has no source (reservoir, tank or junction with a negative demand)\n";
// With 12 zones asked of a network of 7 demand junctions, the pieces give ": 12 zones requested,
// but the network has only 7 demand junctions".
inline constexpr std::string_view too_many_zones_before = ": ";
inline constexpr std::string_view too_many_zones_middle = " zones requested, but the network has only ";
inline constexpr std::string_view too_many_zones_after = " demand junctions\n";
// A size range can miss every whole number of zones: 10 demand junctions in zones of 6 to 8 fit
// neither one zone of 10 nor two of 5.
inline constexpr std::string_view impossible_size_before = ": no number of zones gives ";
inline constexpr std::string_view impossible_size_middle = " demand junctions zones of ";
inline constexpr std::string_view impossible_size_after = " each\n";
inline constexpr std::string_view output_is_input = ": an output would replace the network file\n";
inline constexpr std::string_view partitioner_failed = ": the partitioner failed on a connected component\n";

// Progress, on a terminal only.
inline constexpr std::string_view progress_base = "Hydraulic run of the network as it is..\n";
inline constexpr std::string_view progress_zones = "Forming the zones and their supply..\n";
inline constexpr std::string_view progress_check = "Pressure-driven check of the design, round ";
inline constexpr std::string_view progress_writing = "Writing the design..\n";

// What a repair round did, and why a zone stays infeasible.
inline constexpr std::string_view round_word = "Round ";
inline constexpr std::string_view round_passed = ": every zone passes";
inline constexpr std::string_view round_failing = ": failing zones ";
// After the failing zones of a round that the run's first part decided, before its end.
inline constexpr std::string_view failing_in_first_part_before = " in the run up to ";
// Takes the zone as an int and then the link as a C string; a string_view passed straight to a
// printf-style call would not match %s.
inline constexpr std::string_view action_inlet = "zone %d gets inlet %s";
inline constexpr std::string_view action_merge = "zone %d merged into zone %d";
// The zones listed as "2, 9 and 10".
inline constexpr std::string_view action_split = "zone %d split again into zones %s";
// A zone above the balance bound split while the design has fewer zones than requested.
inline constexpr std::string_view action_split_heavy = "zone %d, above the balance bound, split into zones %s";
inline constexpr std::string_view list_separator = ", ";
inline constexpr std::string_view list_last_separator = " and ";
// The first number is the zone that disappears and the second the one that absorbs it, the same
// order as in action_merge.
inline constexpr std::string_view action_unsplit = "zone %d merged back into zone %d (the split did not hold)";
inline constexpr std::string_view action_balance = "nodes moved across zone borders toward the balance: %d";
inline constexpr std::string_view action_unbalance = "the moves toward the balance undone";
// Border nodes moved once the design passes, and the boundary links that are fewer for it.
inline constexpr std::string_view action_trim = "nodes moved across zone borders for fewer boundary links: %d, links fewer: %d";
inline constexpr std::string_view action_untrim = "the moves for fewer boundary links undone";
// The undoing brought back the design that passed round %d; that round's run stands for it.
inline constexpr std::string_view action_as_passed = "the design as it passed round %d";
// A border moved: the zone that gives, the zone that takes, the link over which the unchanged
// network's water reached the nodes, how many; and the move put back.
inline constexpr std::string_view action_border_shift =
    "zone %d gives zone %d the nodes its water reached over link %s: %d";
inline constexpr std::string_view action_border_back =
    "zone %d takes back the nodes it gave zone %d (the move did not hold)";
// Continues a line already begun, hence the semicolon at its start.
inline constexpr std::string_view no_action = "; nothing more helps";
inline constexpr std::string_view infeasible_source_zone =
    "its own source does not hold the pressure with its boundary closed";
inline constexpr std::string_view infeasible_no_help = "no inlet or merge is left that helps";

// Roles of boundary links in the boundary table.
inline constexpr std::string_view role_meter = "meter";
inline constexpr std::string_view role_valve = "valve";
// This role and the next keep links that cannot be shut apart from the closed valves; trimBorders
// refuses moves that would turn such a joining link into a boundary link.
inline constexpr std::string_view role_open_check_valve = "open: cannot close (check valve)";
inline constexpr std::string_view role_open_control_valve = "open: cannot close (control valve)";
// Rows must give their six values in this order; the header already ends its own line.
inline constexpr std::string_view boundary_header = "id,from_zone,to_zone,role,mean_flow,diameter\n";

// Labels of the design figures (summary, report page).
inline constexpr std::string_view figure_requested = "Zones requested";
inline constexpr std::string_view figure_designed = "Zones designed";
inline constexpr std::string_view figure_components = "Connected components zoned";
inline constexpr std::string_view figure_trunk_links = "Trunk links";
inline constexpr std::string_view figure_required_pressure = "Required pressure";
inline constexpr std::string_view figure_pieces_repaired = "Stray pieces joined to a neighbour";
inline constexpr std::string_view figure_refinement_moves = "Nodes moved by refinement";
inline constexpr std::string_view figure_formed_imbalance = "Imbalance of demand as formed, before the check";
inline constexpr std::string_view figure_meters = "Metered inlets";
inline constexpr std::string_view figure_valves = "Closed valves";
inline constexpr std::string_view figure_open = "Boundary links left open";
inline constexpr std::string_view figure_rounds = "Check rounds";
inline constexpr std::string_view figure_delivered = "Demand delivered after zoning";
// Newly has the sense used in extendFirstPart: low in the zoned run but not in the one before, so
// a junction that was already low does not count.
inline constexpr std::string_view figure_newly_low = "Demand junctions newly below the required pressure";
inline constexpr std::string_view figure_failing = "Zones worse off than unzoned";
inline constexpr std::string_view figure_infeasible = "Infeasible zones";
inline constexpr std::string_view figure_round = "Check round";
inline constexpr std::string_view summary_written = "Written: ";

}  // namespace wdn::design_texts
