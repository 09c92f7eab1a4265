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

// Why the resilience index of a run has no value.
enum class ResilienceGap { none, run_failed, supply_not_above_required };

// What one extended-period hydraulic run gave. Means are weighted by the length of the
// hydraulic time steps; a run of a single period has the plain values of that period.
// Nodes that no source reaches (`counted` off, or cut off at a step by the links' statuses
// then) get no pressure figure there: the engine's heads there mean nothing.
struct HydraulicResult {
    bool completed = true;  // false when the engine stopped the run with an error
    int error_code = 0;
    long error_time = 0;
    std::string error_text;              // the engine's text, which names the code
    std::vector<EngineWarning> warnings;
    int steps = 0;                       // solutions the run produced
    std::vector<double> mean_flow;       // per link, positive from start to end
    std::vector<double> mean_demand;     // per node: junction outflow delivered, tank inflow, reservoir -outflow
    std::vector<double> demand_volume;   // per node: demand times time, in flow units x hours
    std::vector<double> mean_requested;  // per junction: consumer demand asked for (full demand)
    std::vector<double> mean_delivered;  // per junction: consumer demand the pressures deliver
    std::vector<double> min_pressure;    // per node reached by a source, over the steps; NaN otherwise
    std::vector<long> min_pressure_time;
    std::vector<char> low_pressure;      // a demand junction below the required pressure at some step
    std::vector<long> first_low_time;    // when it first was; -1 for none
    std::vector<char> unsupplied;        // a demand junction cut off, or given no water at some step
    std::vector<char> reopened;          // a link closed for the run that was open at some step
    // The first time within the run's first day at which the junctions' total requested
    // demand is highest: the start of a demand period, so a step of every run of the network.
    long daily_peak_time = 0;
    double resilience = std::numeric_limits<double>::quiet_NaN();  // Todini, weighted mean
    ResilienceGap resilience_gap = ResilienceGap::none;
};

// Opens the network in the engine and its hydraulic solver for the model's nodes and links
// (session/hydraulic_runs.h); usePressureDrivenDemands then sets the demand model.
Status openZoneEngine(EngineSession& session, const std::string& network_name, const std::string& report_name,
                      const ZoneModel& model, EngineView& view);

// One complete hydraulic run from the initial state. `closed` marks the links whose
// reopening (by controls) is watched; the view's required pressure decides `low_pressure`
// and the required head of the resilience index. Only the nodes marked in `counted` (those
// a source reaches) get pressure figures and enter the index, and at each step only those
// that a source reaches through the links open at that step. A run the engine stops is no
// engine failure: `result.completed` is false and the status ok.
Status runHydraulics(EngineSession& session, const ZoneModel& model, const EngineView& view,
                     const std::vector<char>& closed, const std::vector<char>& counted, HydraulicResult& result);

}  // namespace wdn
