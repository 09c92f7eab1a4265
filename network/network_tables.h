#pragma once

#include <limits>
#include <string>
#include <vector>

namespace wdn {

// A number field that the input line lacked.
inline constexpr double missing_number = std::numeric_limits<double>::quiet_NaN();

struct Junction {
    std::string id;
    double elevation = missing_number;
    double demand = missing_number;
    std::string pattern;
};

struct Reservoir {
    std::string id;
    double head = missing_number;
    std::string pattern;  // fields 2 to last, joined with nothing between them
};

struct Tank {
    std::string id;
    double elevation = missing_number;
    double initial_level = missing_number;
    double min_level = missing_number;
    double max_level = missing_number;
    double diameter = missing_number;
    double min_volume = missing_number;
    std::string volume_curve;
};

// The engine takes a tank of diameter 0 for a reservoir.
inline bool isReservoirToTheEngine(const Tank& tank) { return tank.diameter == 0.0; }

struct Pipe {
    std::string id;
    std::string start_id;
    std::string end_id;
    double length = missing_number;
    double diameter = missing_number;
    double roughness = missing_number;
    double minor_loss = missing_number;
    std::string status;
};

struct Pump {
    std::string id;
    std::string start_id;
    std::string end_id;
    std::string parameters;  // fields 3 to last, each followed by one blank
};

struct Valve {
    std::string id;
    std::string start_id;
    std::string end_id;
    double diameter = missing_number;
    std::string parameters;  // fields 4 to last, each followed by one blank
};

struct Coordinate {
    std::string id;
    double x = missing_number;
    double y = missing_number;
    bool has_coordinates = true;  // false for a record added by coordinate completion
};

struct SectionText {
    std::string body;
    std::string keyword;
};

// The network as the tool's own reader finds it, in file order.
struct NetworkTables {
    std::vector<SectionText> sections;
    std::vector<Junction> junctions;
    std::vector<Reservoir> reservoirs;
    std::vector<Tank> tanks;
    std::vector<Coordinate> coordinates;
    std::vector<Pipe> pipes;
    std::vector<Pump> pumps;
    std::vector<Valve> valves;
};

}  // namespace wdn
