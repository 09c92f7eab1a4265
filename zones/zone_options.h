#pragma once

#include <string>

#include "zones/design_options.h"

namespace wdn {

// What the command line of wdnzones asks for.
struct ZoneOptions {
    std::string network_name;
    std::string node_table_name;
    int feeds = 1;               // boundary links kept open per zone
    double min_pressure = 0.0;   // the required pressure in the network's units; 0 for the default
    std::string output_prefix;   // the node table's name less its suffix unless given
    int crs_code = 0;            // EPSG code of the model's coordinates; 0 when not declared
    bool check = false;          // exit status 4 when the zones do not work as DMAs
    DesignOptions design;        // for the design command
};

enum class ZoneCommand { assess, design, help, version, misuse };

// Reads the arguments after the program path: "design" first asks for a design, "assess"
// first (or neither) for an assessment; on misuse the message is in `error` (without
// the program prefix or the hint to --help).
ZoneCommand parseZoneOptions(int argument_count, const char* const* arguments, ZoneOptions& options,
                             std::string& error);

// The node table's name without ".nodes.txt" (or, failing that, without its last
// extension), so that the outputs stand beside it.
std::string defaultOutputPrefix(const std::string& node_table_name);

}  // namespace wdn
