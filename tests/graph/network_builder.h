/*
 * Builds NetworkTables through chained calls, each of which appends one record to its table and
 * returns the builder for the next call. The order of the calls is therefore the order of the
 * records. Nothing is checked, so a test can also describe duplicate identifiers or links to nodes
 * that do not exist.
 */
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "network/network_tables.h"

// Network tables written in code, one call per record, in file order.
namespace wdn::testing {

// "P" followed by 7, without the string concatenation that g++ 12 warns about wrongly.
inline std::string numbered(std::string prefix, long number) {
    prefix += std::to_string(number);
    return prefix;
}

struct NetworkBuilder {
    // Can be read at any point of the chain; there is no closing call.
    NetworkTables network;

    NetworkBuilder& junction(const std::string& id, double elevation = 0.0, double demand = 0.0) {
        network.junctions.push_back({id, elevation, demand, ""});
        return *this;
    }
    NetworkBuilder& reservoir(const std::string& id, double head = 0.0) {
        network.reservoirs.push_back({id, head, ""});
        return *this;
    }
    NetworkBuilder& tank(const std::string& id, double elevation = 0.0) {
        Tank tank;
        // The fields not set here keep the defaults of Tank.
        tank.id = id;
        tank.elevation = elevation;
        network.tanks.push_back(tank);
        return *this;
    }
    NetworkBuilder& coordinate(const std::string& id, double x = 0.0, double y = 0.0) {
        // Node calls add no coordinate, so a node without this call has none. The flag true marks
        // the position as given, not filled in.
        network.coordinates.push_back({id, x, y, true});
        return *this;
    }
    NetworkBuilder& pipe(const std::string& id, const std::string& start, const std::string& end, double length = 100.0,
                         double diameter = 100.0) {
        Pipe pipe;
        pipe.id = id;
        pipe.start_id = start;
        pipe.end_id = end;
        pipe.length = length;
        pipe.diameter = diameter;
        network.pipes.push_back(pipe);
        return *this;
    }
    NetworkBuilder& pump(const std::string& id, const std::string& start, const std::string& end) {
        network.pumps.push_back({id, start, end, "HEAD 1 "});
        return *this;
    }
    NetworkBuilder& valve(const std::string& id, const std::string& start, const std::string& end,
                          double diameter = 100.0) {
        network.valves.push_back({id, start, end, diameter, "PRV 30 0 "});
        return *this;
    }
};

}  // namespace wdn::testing
