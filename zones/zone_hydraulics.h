#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "zones/zone_model.h"

namespace wdn {

// A warning code that the engine returned during a run, with how often and when first.
struct EngineWarning {
    int code = 0;
    int count = 0;
    long first_time = 0;  // seconds from the start of the run
    std::string text;
};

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

// The engine's view of the model: its indices and what the run needs to know beforehand.
struct EngineView {
    std::vector<int> node_index;         // 0 when the engine lacks the node
    std::vector<int> link_index;
    std::vector<double> elevation;       // junction and tank elevation, reservoir head
    std::vector<char> initially_closed;  // per link: closed by the network file itself
};

// cannot_write_report: the engine cannot create its report file (a folder that does not
// exist, say), which is no fault of the network.
enum class EngineStatus { ok, cannot_open, cannot_write_report, failed };

// Opens the network in the engine and its hydraulic solver; `error` holds the engine's text.
EngineStatus openZoneEngine(const std::string& network_name, const std::string& report_name, const ZoneModel& model,
                            EngineView& view, std::string& error);

// Sets the links marked in `closed` to closed for the runs that follow and for the saved
// network; gives back those the engine refused (check valves).
std::vector<int32_t> closeLinks(const EngineView& view, const std::vector<char>& closed);

// One complete hydraulic run from the initial state. `closed` marks the links whose
// reopening (by controls) is watched; the required pressure decides `low_pressure` and the
// required head of the resilience index. Only the nodes marked in `counted` enter the
// index: the heads the engine gives nodes that no source reaches mean nothing.
EngineStatus runHydraulics(const ZoneModel& model, const EngineView& view, double min_pressure,
                           const std::vector<char>& closed, const std::vector<char>& counted,
                           HydraulicResult& result);

// Writes the engine's network, with its current initial statuses, in .inp form.
EngineStatus saveEngineNetwork(const std::string& file_name, std::string& error);

// Ends the engine's use of the network.
void closeZoneEngine();

}  // namespace wdn
