#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/console_sink.h"
#include "base/exit_status.h"
#include "zones/zone_assessment.h"
#include "zones/zone_options.h"

namespace wdn {

// Everything one assessment finds.
struct ZoneAssessment {
    std::string network_name;
    double min_pressure = 0.0;
    int feeds = 1;
    ZoneModel model;
    LinkRoles roles;
    std::vector<ZoneFigures> zones;
    std::vector<ZonePair> pairs;
    HydraulicResult before;  // the network as it is
    HydraulicResult after;   // with the boundary valves closed
    std::vector<char> reached;  // per node, after closing
};

// A figure as the summary and the report show it.
struct FigureRow {
    std::string_view label;
    std::string value;
};

std::vector<FigureRow> globalFigureRows(const ZoneAssessment& assessment);

// %.6g, or "n/a" for a value that is not defined.
std::string formatFigure(double value);

// Reads the node table and the network and gives every node its zone; a file error with the
// message lines when a file cannot be read or the table does not fit the network. The
// warning about rows of type 0 goes to `console`.
Status readZoneModel(const std::string& network_name, const std::string& table_name, ZoneModel& model,
                     Console& console);

// The whole command: reads, assesses, writes the three files and the summary; the exit
// status of the process.
ExitStatus runZoneAssessment(const ZoneOptions& options, Console& console);

}  // namespace wdn
