/*
 * Runs one extended-period hydraulic simulation of a zone model and condenses its steps into
 * figures per node and per link. runHydraulics gives the step runner two callbacks: one takes each
 * solution, decides which nodes count and updates minima, flags and resilience terms; the other
 * learns the step's length and adds the solution to the sums with that weight. Both write to the
 * same RunSums and result, so prepareResult must size the arrays before the first step and
 * finishMeans may divide only after the last.
 */
#include "zones/zone_hydraulics.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "zones/resilience.h"

namespace wdn {

namespace {

constexpr double seconds_per_hour = 3600.0;
constexpr long seconds_per_day = 86400;
// Heads this close to the elevation say nothing about the pressure unit.
constexpr double smallest_pressure_head = 1e-3;
// A junction that receives less than this share of its demand is given no water.
constexpr double unsupplied_share = 1e-3;

// Running sums of one run, turned into means when it ends.
struct RunSums {
    // Weighted and plain sums are filled side by side because the total weight is known only at
    // the end; finishMeans uses the plain ones when it is 0.
    std::vector<double> weighted_flow, plain_flow, weighted_demand, plain_demand;
    std::vector<double> weighted_requested, plain_requested, weighted_delivered, plain_delivered;
    double total_weight = 0.0;
    // Starts below zero so that a first step with a total request of 0 still sets the peak time.
    double daily_peak_demand = -1.0;
    // Pressure over head above elevation, learnt from the solved steps: the engine's
    // pressure unit and the fluid's specific gravity at once.
    double pressure_per_head = std::numeric_limits<double>::quiet_NaN();
};

// Sums flow times head for one solution. The step's weight stays unset here, since its length is
// known only when the run advances.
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
            // Demand is negative for water entering the network, hence the sign: a reservoir
            // giving 10 at head 50 has demand -10 and adds 500, while one taking in 10 subtracts
            // 500.
            step.supplied += -q * values.head[i];
        } else if (q > 0.0) {
            step.delivered += q * values.head[i];
            // Elevation and demand are summed apart from the required head, which can be worked
            // out only after the run, once the pressure per head is known.
            step.demand_elevation += q * view.elevation[i];
            step.demand_total += q;
        }
    }
    for (size_t i = 0; i < model.links.size(); ++i) {
        const ZoneLink& link = model.links[i];
        // A link end may be -1, so this test has to come before the ends are used as indexes.
        if (link.kind != LinkKind::pump || link.start < 0 || link.end < 0) continue;
        if (!counted[link.start] || !counted[link.end]) continue;
        // Reverse flow through a pump counts as zero instead of reducing the supply. A flow of 20
        // lifted from head 30 to 70 adds 800.
        step.supplied += std::max(values.flow[i], 0.0) * (values.head[link.end] - values.head[link.start]);
    }
    return step;
}

// `counted`: the nodes counted at this step.
void watchStep(const ZoneModel& model, const EngineView& view, const std::vector<char>& closed,
               const std::vector<char>& counted, long time, const StepValues& values, RunSums& sums,
               HydraulicResult& result) {
    const double required = view.pressure.required;
    double requested = 0.0;
    for (size_t i = 0; i < model.nodes.size(); ++i) {
        // Tanks and reservoirs keep the prepared values: a NaN minimum pressure and no flags.
        if (model.nodes[i].kind != NodeKind::junction) continue;
        requested += values.requested[i];
        const double pressure = values.pressure[i];
        const bool demand = values.requested[i] > 0.0;
        // A junction cut off at this step is unsupplied whatever the engine reports. For the
        // others the share decides: with 10 requested the limit is 0.01, so 0.005 delivered sets
        // the flag.
        if (demand && (!counted[i] || values.delivered[i] < values.requested[i] * unsupplied_share))
            result.unsupplied[i] = 1;
        // The flag also guards the time, so first_low_time keeps the first step and later ones
        // leave it alone.
        if (demand && (!counted[i] || pressure < required) && !result.low_pressure[i]) {
            result.low_pressure[i] = 1;
            result.first_low_time[i] = time;
        }
        if (!counted[i]) continue;
        // The negated comparison is deliberate: the minimum starts as NaN, which fails every
        // comparison, so the first pressure is stored. An equal pressure later keeps the earlier
        // time.
        if (!(pressure >= result.min_pressure[i])) {
            result.min_pressure[i] = pressure;
            result.min_pressure_time[i] = time;
        }
        // The first counted junction with enough head above its elevation fixes the ratio for the
        // whole run: a pressure of 30 at 60 above elevation gives 0.5.
        const double head_above = values.head[i] - view.elevation[i];
        if (std::isnan(sums.pressure_per_head) && std::fabs(head_above) > smallest_pressure_head)
            sums.pressure_per_head = pressure / head_above;
    }
    for (size_t i = 0; i < model.links.size(); ++i)
        if (closed[i] && values.link_open[i]) result.reopened[i] = 1;
    // The strict comparison keeps the earliest of equal peaks. A step at exactly 86400 s still
    // belongs to the first day.
    if (time <= seconds_per_day && requested > sums.daily_peak_demand) {
        sums.daily_peak_demand = requested;
        result.daily_peak_time = time;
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
        sums.weighted_requested[i] += values.requested[i] * weight;
        sums.plain_requested[i] += values.requested[i];
        sums.weighted_delivered[i] += values.delivered[i] * weight;
        sums.plain_delivered[i] += values.delivered[i];
    }
    sums.total_weight += weight;
}

void finishMeans(const RunSums& sums, HydraulicResult& result) {
    const bool weighted = sums.total_weight > 0.0;
    // Without any step length the divisor is the number of steps, and at least 1, so a run without
    // solutions gives zeros and not NaN. With lengths, flows of 10 for 3600 s and 20 for 1800 s
    // give 72000 / 5400, about 13.3.
    const double divisor = weighted ? sums.total_weight : std::max(result.steps, 1);
    const auto mean = [&](const std::vector<double>& with_weights, const std::vector<double>& plain, size_t i) {
        return (weighted ? with_weights[i] : plain[i]) / divisor;
    };
    for (size_t i = 0; i < result.mean_flow.size(); ++i) result.mean_flow[i] = mean(sums.weighted_flow, sums.plain_flow, i);
    for (size_t i = 0; i < result.mean_demand.size(); ++i) {
        result.mean_demand[i] = mean(sums.weighted_demand, sums.plain_demand, i);
        result.mean_requested[i] = mean(sums.weighted_requested, sums.plain_requested, i);
        result.mean_delivered[i] = mean(sums.weighted_delivered, sums.plain_delivered, i);
        // A volume is not a mean, so it is not divided by the total weight: 5 flow units over 7200
        // s make 10 unit-hours. It stays 0 when no step has a length.
        result.demand_volume[i] = sums.weighted_demand[i] / seconds_per_hour;
    }
}

void prepareResult(const ZoneModel& model, HydraulicResult& result, RunSums& sums) {
    const size_t nodes = model.nodes.size();
    const size_t links = model.links.size();
    // Clears whatever an earlier run left in the caller's result. The arrays sized below are
    // indexed by model position without further checks.
    result = HydraulicResult{};
    result.mean_flow.assign(links, 0.0);
    result.mean_demand.assign(nodes, 0.0);
    result.demand_volume.assign(nodes, 0.0);
    result.mean_requested.assign(nodes, 0.0);
    result.mean_delivered.assign(nodes, 0.0);
    result.min_pressure.assign(nodes, std::numeric_limits<double>::quiet_NaN());
    result.min_pressure_time.assign(nodes, 0);
    result.low_pressure.assign(nodes, 0);
    // Time 0 is a valid step, so -1 stands for none.
    result.first_low_time.assign(nodes, -1);
    result.unsupplied.assign(nodes, 0);
    result.reopened.assign(links, 0);
    sums.weighted_flow.assign(links, 0.0);
    sums.plain_flow.assign(links, 0.0);
    for (std::vector<double>* sum : {&sums.weighted_demand, &sums.plain_demand, &sums.weighted_requested,
                                     &sums.plain_requested, &sums.weighted_delivered, &sums.plain_delivered})
        sum->assign(nodes, 0.0);
}

}  // namespace

Status openZoneEngine(EngineSession& session, const std::string& network_name, const std::string& report_name,
                      const ZoneModel& model, EngineView& view) {
    // The identifiers are handed over in model order, which is what lets the view's and steps'
    // arrays be indexed by model position.
    return openZoneEngine(
        session, network_name, report_name, model.nodes.size(),
        [&model](size_t n) -> const std::string& { return model.nodes[n].id; }, model.links.size(),
        [&model](size_t l) -> const std::string& { return model.links[l].id; }, view);
}

Status runHydraulics(EngineSession& session, const ZoneModel& model, const EngineView& view,
                     const std::vector<char>& closed, const std::vector<char>& counted, HydraulicResult& result) {
    RunSums sums;
    prepareResult(model, result, sums);
    std::vector<ResilienceStep> resilience_steps;
    ResilienceStep terms;
    // The advancing callback receives only a length, so it reads the solution through this
    // pointer. A solve must come before each advance, and its values must stay alive until then.
    const StepValues* solved = nullptr;
    // A control that stops a pump or closes a valve can cut nodes off for some steps only:
    // at each step only the nodes that a source reaches through the links open then count.
    SourceReach reach(model);
    std::vector<char> counted_now(model.nodes.size(), 0);
    StepWatch watch;
    watch.solved = [&](long time, const StepValues& values) {
        const std::vector<char>& reached = reach.reach(values.link_open);
        for (size_t i = 0; i < counted_now.size(); ++i) counted_now[i] = counted[i] && reached[i];
        watchStep(model, view, closed, counted_now, time, values, sums, result);
        terms = resilienceTerms(model, view, counted_now, values);
        ++result.steps;
        solved = &values;
    };
    watch.advanced = [&](long step_length) {
        terms.weight = static_cast<double>(step_length);
        resilience_steps.push_back(terms);
        addStep(*solved, terms.weight, sums);
    };
    RunEnd end;
    const Status run = runHydraulicSteps(session, view, watch, end);
    // The outcome is copied before the status is checked, so the caller finds the error text and
    // warnings after a failure too.
    result.completed = end.completed;
    result.error_code = end.error_code;
    result.error_time = end.error_time;
    result.error_text = std::move(end.error_text);
    result.warnings = std::move(end.warnings);
    if (!run.ok()) return run;
    // A run that the engine stopped also gets means, over the steps it completed.
    finishMeans(sums, result);
    if (!result.completed) {
        result.resilience_gap = ResilienceGap::run_failed;
        return {};
    }
    // Falls back to 1 when no junction yielded a usable ratio, which also avoids a division by
    // zero below. With a ratio of 0.5, a required pressure of 20 becomes a head of 40.
    const double pressure_per_head = std::isfinite(sums.pressure_per_head) && sums.pressure_per_head != 0.0
                                         ? sums.pressure_per_head
                                         : 1.0;
    result.resilience = runResilience(resilience_steps, view.pressure.required / pressure_per_head);
    if (std::isnan(result.resilience)) result.resilience_gap = ResilienceGap::supply_not_above_required;
    return {};
}

}  // namespace wdn
