#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "zones/zone_hydraulics.h"
#include "zones/zone_model.h"

namespace wdn {

inline constexpr double no_value = std::numeric_limits<double>::quiet_NaN();

// A zone's check line: whether it works as a district metered area.
struct ZoneChecks {
    bool connected = false;      // one connected piece
    bool supplied = false;       // every node reaches a source, every demand junction gets water
    bool pressure_kept = false;  // no junction falls below the required pressure by the closing
    bool delivered = false;      // at least delivered_share_needed of its demand delivered

    bool all() const { return connected && supplied && pressure_kept && delivered; }
};

inline constexpr double delivered_share_needed = 0.999;

struct ZoneFigures {
    int32_t label = 0;
    int32_t junctions = 0;
    int32_t reservoirs = 0;
    int32_t tanks = 0;
    double base_demand = 0.0;    // junctions' demand fields
    double mean_demand = 0.0;    // first run, junctions
    // First run, the demand the junctions ask for, delivered or not (the design balances it):
    // an inflow (a negative demand) is a source of the zone, not a share of its demand.
    double consumer_demand = 0.0;
    double demand_volume = 0.0;  // first run, junctions, flow units x hours
    double pipe_length = 0.0;    // pipes inside, plus half of each boundary pipe
    int32_t components = 0;      // of the zone's own subgraph
    int32_t boundary_links = 0;
    std::vector<int32_t> inlets;  // boundary links kept open for this zone, largest inflow first
    // Consumer demand delivered over demand requested, before and after closing; NaN
    // where the zone asks for none.
    double delivered_before = no_value;
    double delivered_after = no_value;
    // After closing the boundary valves.
    int32_t cut_off_nodes = 0;   // nodes no source reaches through open links
    int32_t unsupplied_junctions = 0;  // demand junctions cut off or given no water at some step
    double min_pressure = no_value;    // over the junctions a source reaches
    int32_t min_pressure_node = -1;
    long min_pressure_time = 0;
    int32_t low_pressure_junctions = 0;   // demand junctions below the required pressure
    int32_t low_pressure_met_before = 0;  // of them, those that met it before closing
    ZoneChecks checks;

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

// Newman's modularity of the zoning on the network graph, one unit edge per link whose
// ends are known: sum over zones of (links inside / m) - (degree sum / 2m)^2.
double modularity(const ZoneModel& model);

// Largest value over the mean value; NaN when the mean is 0.
double imbalance(const std::vector<double>& values);

// Consumer demand requested and delivered, mean over a run.
struct DemandDelivery {
    double requested = 0.0;
    double delivered = 0.0;
    // NaN where nothing is requested.
    double share() const { return requested > 0.0 ? std::min(delivered / requested, 1.0) : no_value; }
};

// Per zone, over the junctions with a positive demand.
// Adds the run's junction demands (mean, consumer, volume) to their zones.
void addRunDemands(const ZoneModel& model, const HydraulicResult& run, std::vector<ZoneFigures>& zones);

std::vector<DemandDelivery> demandDelivery(const ZoneModel& model, const HydraulicResult& run, size_t zone_count);

// The figures that the second run gives, per zone, and the zones' checks; a run the engine
// stopped passes no check that rests on it.
void measureAfterClosing(const ZoneModel& model, const HydraulicResult& before, const HydraulicResult& after,
                         const std::vector<char>& reached, std::vector<ZoneFigures>& zones);

}  // namespace wdn
