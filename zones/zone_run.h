#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/console_sink.h"
#include "base/exit_status.h"
#include "network/network_input.h"
#include "zones/zone_assessment.h"
#include "zones/zone_options.h"

namespace wdn {

// A figure as the summary and the report show it.
struct FigureRow {
    std::string_view label;
    std::string value;
};

// Whether the zones work as district metered areas: every zone passes its checks and both
// hydraulic runs completed.
struct ZoneVerdict {
    bool works = false;
    std::vector<int32_t> failing_zones;  // zone positions, in order
    std::vector<std::string> failed_runs;  // "hydraulic run ... failed at time T: text"
};

// Everything one assessment finds.
struct ZoneAssessment {
    std::string network_name;
    PressureRequirement pressure;  // what both runs required
    int feeds = 1;
    ZoneModel model;
    LinkRoles roles;
    std::vector<ZoneFigures> zones;
    std::vector<ZonePair> pairs;
    HydraulicResult before;  // the network as it is
    HydraulicResult after;   // with the boundary valves closed
    std::vector<char> reached;  // per node, after closing
    ZoneVerdict verdict;
    // Figures of the design that made the zoning, shown before the assessment's own.
    std::vector<FigureRow> design_rows;
};

ZoneVerdict formVerdict(const ZoneAssessment& assessment);

// "yes", or "no: " with the failing zones and their failed checks and the failed runs.
std::string verdictText(const ZoneAssessment& assessment, const ZoneVerdict& verdict);
// "completed" or "failed at time T: " and the engine's text.
std::string runText(const HydraulicResult& run);

// The global figures as numbers; NaN where a figure rests on a run that failed.
struct GlobalFigures {
    int32_t boundary_links = 0;
    double boundary_diameter_sum = 0.0;
    int32_t kept_inlets = 0;
    int32_t closed_links = 0;    // closed boundary links, less those the engine refused
    int32_t refused_links = 0;
    int32_t reopened_links = 0;
    double imbalance_demand = no_value;
    double imbalance_nodes = no_value;
    double imbalance_length = no_value;
    double modularity = no_value;
    double delivered_before = no_value;  // share of the requested demand
    double delivered_after = no_value;
    int32_t lowest_zone = -1;            // the zone of the lowest pressure after closing
    int32_t low_pressure_junctions = 0;
    int32_t low_pressure_met_before = 0;
    int32_t unsupplied_junctions = 0;
    int32_t zones_supplied = 0;          // zones whose every node reaches a source
};

GlobalFigures globalFigures(const ZoneAssessment& assessment);

std::vector<FigureRow> globalFigureRows(const ZoneAssessment& assessment);

// %.6g, or "n/a" for a value that is not defined.
std::string formatFigure(double value);

// Reads the node table and the network and gives every node its zone; a file error with the
// message lines when a file cannot be read or the table does not fit the network. The
// warning about rows of type 0 goes to `console`.
Status readZoneModel(const std::string& network_name, const std::string& table_name, ZoneModel& model,
                     Console& console);

// Reads the network with wdnpart's reader, its console lines dropped, into a model whose
// nodes have no zone yet; a file error with the message line when it cannot be read.
Status readNetworkModel(const std::string& network_name, NetworkInput& input, ZoneModel& model);

// The whole command: reads, assesses, writes the three files and the summary; the exit
// status of the process.
ExitStatus runZoneAssessment(const ZoneOptions& options, Console& console);

}  // namespace wdn
