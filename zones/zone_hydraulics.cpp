#include "zones/zone_hydraulics.h"

#include <algorithm>
#include <cmath>

#include "toolkit/engine.h"
#include "toolkit/epanet2.h"
#include "zones/resilience.h"

namespace wdn {

namespace {

constexpr int first_error_code = 100;
constexpr int report_file_error_code = 303;
constexpr int closed_status = 0;
constexpr double seconds_per_hour = 3600.0;
// Heads this close to the elevation say nothing about the pressure unit.
constexpr double smallest_pressure_head = 1e-3;

std::string engineText(int code) {
    char message[256] = {};
    ENgeterror(code, message, static_cast<int>(sizeof message) - 1);
    return message;
}

// A trap inside the engine, an error code, or success; `error` tells which error.
EngineStatus callStatus(int code, std::string& error) {
    if (engineFailed()) {
        error = engineFailureMessage();
        return EngineStatus::failed;
    }
    if (code >= first_error_code) {
        error = engineText(code);
        return EngineStatus::cannot_open;
    }
    return EngineStatus::ok;
}

float nodeValue(int index, int property) {
    float value = 0.0f;
    if (index > 0) ENgetnodevalue(index, property, &value);
    return value;
}

void noteWarning(int code, long time, std::vector<EngineWarning>& warnings) {
    for (EngineWarning& warning : warnings) {
        if (warning.code != code) continue;
        ++warning.count;
        return;
    }
    warnings.push_back({code, 1, time, engineText(code)});
}

// Running sums of one run, turned into means when it ends.
struct RunSums {
    std::vector<double> weighted_flow, plain_flow, weighted_demand, plain_demand;
    double total_weight = 0.0;
    // Pressure over head above elevation, learnt from the solved steps: the engine's
    // pressure unit and the fluid's specific gravity at once.
    double pressure_per_head = std::numeric_limits<double>::quiet_NaN();
};

// The values of the current solution that a step adds.
struct StepValues {
    std::vector<double> flow, demand, head, pressure;
};

void readStep(const ZoneModel& model, const EngineView& view, StepValues& values) {
    for (size_t i = 0; i < model.nodes.size(); ++i) {
        values.demand[i] = nodeValue(view.node_index[i], EN_DEMAND);
        values.head[i] = nodeValue(view.node_index[i], EN_HEAD);
        values.pressure[i] = nodeValue(view.node_index[i], EN_PRESSURE);
    }
    for (size_t i = 0; i < model.links.size(); ++i) {
        float flow = 0.0f;
        if (view.link_index[i] > 0) ENgetlinkvalue(view.link_index[i], EN_FLOW, &flow);
        values.flow[i] = flow;
    }
}

ResilienceStep resilienceTerms(const ZoneModel& model, const EngineView& view, const std::vector<char>& counted,
                               const StepValues& values) {
    ResilienceStep step;
    for (size_t i = 0; i < model.nodes.size(); ++i) {
        if (!counted[i]) continue;
        const double q = values.demand[i];
        // A reservoir supplies even when it takes water in (then negatively); every other
        // node with an inflow into the network (a draining tank, a junction's negative
        // demand) supplies too, and with an outflow it is a demand.
        if (model.nodes[i].kind == NodeKind::reservoir || q < 0.0) {
            step.supplied += -q * values.head[i];
        } else if (q > 0.0) {
            step.delivered += q * values.head[i];
            step.demand_elevation += q * view.elevation[i];
            step.demand_total += q;
        }
    }
    for (size_t i = 0; i < model.links.size(); ++i) {
        const ZoneLink& link = model.links[i];
        if (link.kind != LinkKind::pump || link.start < 0 || link.end < 0) continue;
        if (!counted[link.start] || !counted[link.end]) continue;
        step.supplied += std::max(values.flow[i], 0.0) * (values.head[link.end] - values.head[link.start]);
    }
    return step;
}

void watchStep(const ZoneModel& model, const EngineView& view, double min_pressure, const std::vector<char>& closed,
               long time, const StepValues& values, RunSums& sums, HydraulicResult& result) {
    for (size_t i = 0; i < model.nodes.size(); ++i) {
        if (model.nodes[i].kind != NodeKind::junction) continue;
        const double pressure = values.pressure[i];
        if (!(pressure >= result.min_pressure[i])) {
            result.min_pressure[i] = pressure;
            result.min_pressure_time[i] = time;
        }
        if (values.demand[i] > 0.0 && pressure < min_pressure) result.low_pressure[i] = 1;
        const double head_above = values.head[i] - view.elevation[i];
        if (std::isnan(sums.pressure_per_head) && std::fabs(head_above) > smallest_pressure_head)
            sums.pressure_per_head = pressure / head_above;
    }
    for (size_t i = 0; i < model.links.size(); ++i) {
        if (!closed[i] || view.link_index[i] <= 0) continue;
        float status = 0.0f;
        ENgetlinkvalue(view.link_index[i], EN_STATUS, &status);
        if (status != closed_status) result.reopened[i] = 1;
    }
}

void addStep(const StepValues& values, double weight, RunSums& sums) {
    for (size_t i = 0; i < values.flow.size(); ++i) {
        sums.weighted_flow[i] += values.flow[i] * weight;
        sums.plain_flow[i] += values.flow[i];
    }
    for (size_t i = 0; i < values.demand.size(); ++i) {
        sums.weighted_demand[i] += values.demand[i] * weight;
        sums.plain_demand[i] += values.demand[i];
    }
    sums.total_weight += weight;
}

void finishMeans(const RunSums& sums, HydraulicResult& result) {
    const bool weighted = sums.total_weight > 0.0;
    const double divisor = weighted ? sums.total_weight : std::max(result.steps, 1);
    for (size_t i = 0; i < result.mean_flow.size(); ++i)
        result.mean_flow[i] = (weighted ? sums.weighted_flow[i] : sums.plain_flow[i]) / divisor;
    for (size_t i = 0; i < result.mean_demand.size(); ++i) {
        result.mean_demand[i] = (weighted ? sums.weighted_demand[i] : sums.plain_demand[i]) / divisor;
        result.demand_volume[i] = sums.weighted_demand[i] / seconds_per_hour;
    }
}

void prepareResult(const ZoneModel& model, HydraulicResult& result, RunSums& sums, StepValues& values) {
    const size_t nodes = model.nodes.size();
    const size_t links = model.links.size();
    result = HydraulicResult{};
    result.mean_flow.assign(links, 0.0);
    result.mean_demand.assign(nodes, 0.0);
    result.demand_volume.assign(nodes, 0.0);
    result.min_pressure.assign(nodes, std::numeric_limits<double>::quiet_NaN());
    result.min_pressure_time.assign(nodes, 0);
    result.low_pressure.assign(nodes, 0);
    result.reopened.assign(links, 0);
    sums.weighted_flow.assign(links, 0.0);
    sums.plain_flow.assign(links, 0.0);
    sums.weighted_demand.assign(nodes, 0.0);
    sums.plain_demand.assign(nodes, 0.0);
    values.flow.assign(links, 0.0);
    values.demand.assign(nodes, 0.0);
    values.head.assign(nodes, 0.0);
    values.pressure.assign(nodes, 0.0);
}

// True when the code ends the run; warnings are noted.
bool stopsRun(int code, long time, HydraulicResult& result) {
    if (code <= 0) return false;
    if (code < first_error_code) {
        noteWarning(code, time, result.warnings);
        return false;
    }
    result.completed = false;
    result.error_code = code;
    result.error_time = time;
    result.error_text = engineText(code);
    return true;
}

}  // namespace

EngineStatus openZoneEngine(const std::string& network_name, const std::string& report_name, const ZoneModel& model,
                            EngineView& view, std::string& error) {
    const int code = ENopen(network_name.c_str(), report_name.c_str(), "");
    const EngineStatus opened = callStatus(code, error);
    if (opened == EngineStatus::cannot_open && code == report_file_error_code) return EngineStatus::cannot_write_report;
    if (opened != EngineStatus::ok) return opened;
    view = EngineView{};
    for (const ZoneNode& node : model.nodes) {
        int index = 0;
        if (ENgetnodeindex(node.id.c_str(), &index) != 0) index = 0;
        view.node_index.push_back(index);
        view.elevation.push_back(nodeValue(index, EN_ELEVATION));
    }
    for (const ZoneLink& link : model.links) {
        int index = 0;
        if (ENgetlinkindex(link.id.c_str(), &index) != 0) index = 0;
        float status = 1.0f;
        if (index > 0) ENgetlinkvalue(index, EN_INITSTATUS, &status);
        view.link_index.push_back(index);
        view.initially_closed.push_back(status == closed_status ? 1 : 0);
    }
    return callStatus(ENopenH(), error);
}

std::vector<int32_t> closeLinks(const EngineView& view, const std::vector<char>& closed) {
    std::vector<int32_t> refused;
    for (size_t i = 0; i < closed.size(); ++i) {
        if (!closed[i]) continue;
        if (view.link_index[i] <= 0 || ENsetlinkvalue(view.link_index[i], EN_INITSTATUS, closed_status) != 0)
            refused.push_back(static_cast<int32_t>(i));
    }
    return refused;
}

EngineStatus runHydraulics(const ZoneModel& model, const EngineView& view, double min_pressure,
                           const std::vector<char>& closed, const std::vector<char>& counted,
                           HydraulicResult& result) {
    RunSums sums;
    StepValues values;
    prepareResult(model, result, sums, values);
    std::vector<ResilienceStep> resilience_steps;
    long time = 0;
    if (!stopsRun(ENinitH(0), time, result)) {
        long step_length = 0;
        do {
            if (stopsRun(ENrunH(&time), time, result)) break;
            readStep(model, view, values);
            watchStep(model, view, min_pressure, closed, time, values, sums, result);
            ResilienceStep terms = resilienceTerms(model, view, counted, values);
            ++result.steps;
            if (stopsRun(ENnextH(&step_length), time, result)) break;
            terms.weight = static_cast<double>(step_length);
            resilience_steps.push_back(terms);
            addStep(values, terms.weight, sums);
        } while (step_length > 0);
    }
    if (engineFailed()) return EngineStatus::failed;
    finishMeans(sums, result);
    const double pressure_per_head = std::isfinite(sums.pressure_per_head) && sums.pressure_per_head != 0.0
                                         ? sums.pressure_per_head
                                         : 1.0;
    result.resilience = runResilience(resilience_steps, min_pressure / pressure_per_head);
    return EngineStatus::ok;
}

EngineStatus saveEngineNetwork(const std::string& file_name, std::string& error) {
    return callStatus(ENsaveinpfile(file_name.c_str()), error);
}

void closeZoneEngine() {
    ENcloseH();
    ENclose();
}

}  // namespace wdn
