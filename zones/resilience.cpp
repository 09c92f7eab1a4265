/*
 * Forms the index of one step from its sums, then averages the defined steps of a run in two
 * passes, the first only settling which weights apply.
 */
#include "zones/resilience.h"

#include <cmath>
#include <limits>

namespace wdn {

double resilienceIndex(const ResilienceStep& step, double head_margin) {
    // With elevation sum 500, demand 10 and margin 20, required is 700; delivered 900 and supplied
    // 1100 then give 200 / 400 = 0.5.
    const double required = step.demand_elevation + head_margin * step.demand_total;
    const double surplus_possible = step.supplied - required;
    // Negated so that a NaN sum ends here too.
    if (!(surplus_possible > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    return (step.delivered - required) / surplus_possible;
}

double runResilience(const std::vector<ResilienceStep>& steps, double head_margin) {
    double total_weight = 0.0;
    for (const ResilienceStep& step : steps)
        if (std::isfinite(resilienceIndex(step, head_margin))) total_weight += step.weight;
    const bool equal_weights = !(total_weight > 0.0);
    double sum = 0.0;
    double weights = 0.0;
    for (const ResilienceStep& step : steps) {
        const double index = resilienceIndex(step, head_margin);
        if (!std::isfinite(index)) continue;
        const double weight = equal_weights ? 1.0 : step.weight;
        sum += index * weight;
        weights += weight;
    }
    return weights > 0.0 ? sum / weights : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace wdn
