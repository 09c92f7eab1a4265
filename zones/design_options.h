#pragma once

#include <cstdint>
#include <string>

namespace wdn {

// What `wdnzones design` is asked for.
struct DesignOptions {
    std::string network_name;
    int32_t zones = 0;              // --zones K; 0 when the size range chooses K
    int32_t size_min = 0;           // --zone-size MIN:MAX, demand junctions per zone
    int32_t size_max = 0;
    int32_t max_inlets = 2;
    double min_pressure = 0.0;      // required pressure; 0 takes the default of the units
    double trunk_diameter = 0.0;    // 0: no trunk
    double balance = 0.10;
    double duration_hours = -1.0;   // below 0: the network's own duration
    int32_t seed = 1;
    std::string output_prefix;      // the network's name unless given
    // Rounds first check the run up to the first day's peak of demand (design_screening.h);
    // off, every check is a whole run, which gives the design these screens stand in for.
    bool screening = true;
};

// Reads the arguments that follow "design"; false with the message (ending in a line end)
// when they do not make a design request.
bool parseDesignOptions(int argument_count, const char* const* arguments, int first, DesignOptions& options,
                        std::string& error);

}  // namespace wdn
