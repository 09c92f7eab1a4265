#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "zones/zone_hydraulics.h"
#include "zones/zone_model.h"

namespace wdn {

inline constexpr double no_value = std::numeric_limits<double>::quiet_NaN();

struct ZoneFigures {
    int32_t label = 0;
    int32_t junctions = 0;
    int32_t reservoirs = 0;
    int32_t tanks = 0;
    double base_demand = 0.0;    // junctions' demand fields
    double mean_demand = 0.0;    // first run, junctions
    double demand_volume = 0.0;  // first run, junctions, flow units x hours
    double pipe_length = 0.0;    // pipes inside, plus half of each boundary pipe
    int32_t components = 0;      // of the zone's own subgraph
    int32_t boundary_links = 0;
    std::vector<int32_t> inlets;  // boundary links kept open for this zone, largest inflow first
    // After closing the boundary valves.
    int32_t cut_off_nodes = 0;   // nodes no source reaches through open links
    double min_pressure = no_value;
    int32_t min_pressure_node = -1;
    long min_pressure_time = 0;
    int32_t low_pressure_junctions = 0;

    int32_t nodes() const { return junctions + reservoirs + tanks; }
    int32_t sources() const { return reservoirs + tanks; }
};

struct ZonePair {
    int32_t first = 0;  // zone positions, first < second
    int32_t second = 0;
    int32_t links = 0;
    double diameter_sum = 0.0;
};

// Per link.
struct LinkRoles {
    std::vector<char> boundary;       // its ends lie in different zones
    std::vector<double> inflow_end;   // mean first-run flow into the end node's zone
    std::vector<int32_t> inlet_of;    // the zone it feeds as a kept inlet, -1 when none
    std::vector<char> closed;         // set closed as a boundary valve
    std::vector<char> refused;        // the engine would not close it (check valve)
};

// The zones' figures that need no hydraulics.
void findBoundaryLinks(const ZoneModel& model, LinkRoles& roles);
std::vector<ZoneFigures> measureZones(const ZoneModel& model, const LinkRoles& roles);
std::vector<ZonePair> countZonePairs(const ZoneModel& model, const LinkRoles& roles);

// Connected components of the subgraph of nodes with `group` equal to g, for every g from 0
// to group_count - 1, counting every link between two nodes of a group.
std::vector<int32_t> countComponents(const ZoneModel& model, const std::vector<int32_t>& group, int32_t group_count);

// Keeps open, per zone, the `feeds` boundary links with the largest positive mean inflow
// (ties in link order) and marks every other boundary link closed.
void chooseInlets(const ZoneModel& model, const std::vector<double>& mean_flow, int feeds, LinkRoles& roles,
                  std::vector<ZoneFigures>& zones);

// Per node: reached from a reservoir or tank through links that are open.
std::vector<char> reachFromSources(const ZoneModel& model, const std::vector<char>& link_open);

// Newman's modularity of the zoning on the network graph, one unit edge per link whose
// ends are known: sum over zones of (links inside / m) - (degree sum / 2m)^2.
double modularity(const ZoneModel& model);

// Largest value over the mean value; NaN when the mean is 0.
double imbalance(const std::vector<double>& values);

// The figures that the second run gives, per zone.
void measureAfterClosing(const ZoneModel& model, const HydraulicResult& run, const std::vector<char>& reached,
                         std::vector<ZoneFigures>& zones);

}  // namespace wdn
