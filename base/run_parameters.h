#pragma once

#include <cstdint>
#include <string>

namespace wdn {

// The seven command-line values; every number is 0 until the command line sets it.
struct RunParameters {
    std::string input_name;
    int32_t nparts = 0;
    int32_t edge_weight_type = 0;
    int32_t node_weight_type = 0;
    float pump_diameter_factor = 0.0f;
    int32_t algorithm = 0;
    float asymmetry = 0.0f;
};

// Output files, each the whole input name followed by a fixed suffix.
struct OutputNames {
    std::string network_copy_name;
    std::string pipe_table_name;
    std::string node_table_name;
};

}  // namespace wdn
