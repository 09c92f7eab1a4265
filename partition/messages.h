#pragma once

#include <string_view>

// Every text that partitioning writes. Highlighted lines go through printHighlighted, which
// adds the markup and the line end; all other texts go to standard error as they stand.
namespace wdn::partition_messages {

// The weight rules, one highlighted line each.
inline constexpr std::string_view node_weight_length = "Using Node equivalent pipe length as node weight";
inline constexpr std::string_view node_weight_demand = "Using base demand as node weight";
inline constexpr std::string_view node_weight_unit = "Using 1 as node weight";
inline constexpr std::string_view edge_weight_diameter = "Using DIAMETER as edge weight";
inline constexpr std::string_view edge_weight_unit = "Using 1 as edge weight";

// The algorithm lines, highlighted; several end in a blank on purpose.
inline constexpr std::string_view volume_title = "Using Flow volume minimization";
inline constexpr std::string_view volume_routine = "\t(PartGraphVKway algorithm) ";
inline constexpr std::string_view recursive_title = "Using edge cut minimization ";
inline constexpr std::string_view recursive_routine =
    "\t(METIS_PartGraphRecursive algorithm, better for nzones less than 8) ";
inline constexpr std::string_view kway_title = "Using edge cut minimization";
inline constexpr std::string_view kway_routine = "\t(METIS_PartGraphKway algorithm, better for nzones greater than 8) ";
inline constexpr std::string_view hmetis_title = "Using hmetis";
inline constexpr std::string_view hmetis_recursive_routine =
    "\t(HMETIS_PartRecursive algorithm, better for nzones less than 8) ";
inline constexpr std::string_view fallback_routine = "Using METIS_PartGraphVKway algorithm";
// Before and after the asymmetry with two decimals.
inline constexpr std::string_view unbalance_before = "\t(With ubfactor=";
inline constexpr std::string_view unbalance_after = ")";

// Not highlighted: the label, the objective value in decimal, then this line end.
inline constexpr std::string_view objective_label = "Edgecut:";
// Ends the last warning line before the objective line.
inline constexpr std::string_view after_warnings = "\n";
inline constexpr std::string_view objective_end = "\n";

// Rejected parameters; the run ends with exit status 3.
inline constexpr std::string_view zones_below_one = "\nThe number of zones must be at least 1";
// The routine's name, then the rejected value, then the accepted range.
inline constexpr std::string_view hmetis_recursive_name = "HMETIS_PartRecursive";
inline constexpr std::string_view hmetis_kway_name = "HMETIS_PartKway";
inline constexpr std::string_view rejected_before = "\n";
inline constexpr std::string_view rejected_nparts = " rejects nparts ";
inline constexpr std::string_view rejected_ubfactor = " rejects ubfactor ";
inline constexpr std::string_view nparts_range = ": it accepts 2 or more";
inline constexpr std::string_view recursive_ubfactor_range = ": it accepts 1 to 49";
inline constexpr std::string_view kway_ubfactor_range = ": it accepts 5 or more";

// Failures of the partitioner; the run ends with exit status 3.
inline constexpr std::string_view metis_failed = "\nPartitioning failed: METIS returned ";
// Then the zone, this, and the highest zone number.
inline constexpr std::string_view zone_out_of_range = "\nPartitioning failed: METIS returned zone ";
inline constexpr std::string_view zone_out_of_range_after = ", outside 0 to ";
inline constexpr std::string_view arrays_inconsistent =
    "\nPartitioning failed: the graph arrays do not describe a graph of the vertex table";
// Then the hyperedge number, this, and its pin count.
inline constexpr std::string_view hyperedge_pins = "\nPartitioning failed: hyperedge ";
inline constexpr std::string_view hyperedge_pins_after = " does not join two vertices of the graph: pins ";

// Weights changed for the partitioner only; the graph arrays keep their values.
inline constexpr std::string_view negative_node_weights =
    "\nWarning: negative node weights were set to 0 for the partitioner";
inline constexpr std::string_view negative_link_weights =
    "\nWarning: negative link weights were set to 0 for the partitioner";
inline constexpr std::string_view zero_node_weights =
    "\nWarning: all node weights are 0; the partitioner uses unit node weights";
// Then the factor and this.
inline constexpr std::string_view weights_scaled = "\nWarning: weights were scaled down by ";
inline constexpr std::string_view weights_scaled_after = " for the partitioner";
// Then the number of empty zones and this.
inline constexpr std::string_view empty_zones = "\nWarning: ";
inline constexpr std::string_view empty_zones_after = " zones are empty";

}  // namespace wdn::partition_messages
