#pragma once

#include <vector>

namespace wdn {

// The sums of one hydraulic step that Todini's resilience index is formed from. Demands
// are junctions with a positive demand and filling tanks (q their inflow, e their
// elevation, h their head); the supply is every reservoir's outflow times its head plus
// every pump's flow times its head gain.
struct ResilienceStep {
    double delivered = 0.0;         // sum of q h over the demands
    double demand_elevation = 0.0;  // sum of q e over the demands
    double demand_total = 0.0;      // sum of q over the demands
    double supplied = 0.0;          // sum of Q H (reservoirs) + Q dH (pumps)
    double weight = 0.0;            // length of the step in seconds
};

// (delivered - required) / (supplied - required) with required = sum of q (e + head_margin);
// NaN when the supply does not exceed the required power (the index is undefined).
double resilienceIndex(const ResilienceStep& step, double head_margin);

// The index over a run: the mean of the steps where it is defined, weighted by their
// lengths (equally when no step has a length); NaN when it is defined at no step.
double runResilience(const std::vector<ResilienceStep>& steps, double head_margin);

}  // namespace wdn
