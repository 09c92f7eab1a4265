#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/status.h"
#include "session/engine_session.h"
#include "session/hydraulic_runs.h"
#include "zones/zone_model.h"

namespace wdn {

// What one extended-period hydraulic run gave. Means are weighted by the length of the
// hydraulic time steps; a run of a single period has the plain values of that period.
struct HydraulicResult {
    bool completed = true;  // false when the engine stopped the run with an error
    int error_code = 0;
    long error_time = 0;
    std::string error_text;
    std::vector<EngineWarning> warnings;
    int steps = 0;                       // solutions the run produced
    std::vector<double> mean_flow;       // per link, positive from start to end
    std::vector<double> mean_demand;     // per node: junction demand, tank inflow, reservoir -outflow
    std::vector<double> demand_volume;   // per node: demand times time, in flow units x hours
    std::vector<double> min_pressure;    // per node, over the steps
    std::vector<long> min_pressure_time;
    std::vector<char> low_pressure;      // a demand junction below the required pressure at some step
    std::vector<char> reopened;          // a link closed for the run that was open at some step
    double resilience = std::numeric_limits<double>::quiet_NaN();  // Todini, weighted mean
};

// Opens the network in the engine and its hydraulic solver for the model's nodes and links
// (session/hydraulic_runs.h).
Status openZoneEngine(EngineSession& session, const std::string& network_name, const std::string& report_name,
                      const ZoneModel& model, EngineView& view);

// One complete hydraulic run from the initial state. `closed` marks the links whose
// reopening (by controls) is watched; the required pressure decides `low_pressure` and the
// required head of the resilience index. Only the nodes marked in `counted` enter the
// index: the heads the engine gives nodes that no source reaches mean nothing.
Status runHydraulics(EngineSession& session, const ZoneModel& model, const EngineView& view, double min_pressure,
                     const std::vector<char>& closed, const std::vector<char>& counted, HydraulicResult& result);

}  // namespace wdn
