#include "zones/design_resplit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "partition/contiguous_kway.h"
#include "partition/zone_refinement.h"
#include "zones/design_check.h"
#include "zones/design_texts.h"

namespace wdn {

namespace {

namespace text = design_texts;

// Bisections tried per zone and link weighting, each with its own seed; splits of one zone
// tried before it is left merged: as many as the zones as formed it holds, up to a bound.
constexpr int32_t split_seeds = 4;
constexpr int32_t most_split_tries = 4;

int32_t splitTries(int32_t formed) { return std::min(formed, most_split_tries); }

// One merged zone and what a bisection of it would be.
struct MergedArea {
    int32_t position = -1;
    std::vector<int32_t> members;      // nodes
    std::vector<int32_t> inner_links;  // joining links with both ends in it
};

struct Bisection {
    std::vector<int32_t> part;  // per member: 0 keeps the position, 1 the new zone
    std::vector<int32_t> sibling_inlets;  // when the new zone is fed from the kept half
    double rerouted = 0.0;  // mean flow of the unchanged network through the border's closed links
};

// Writes a bisection into the zone numbers: half 1 becomes zone `added`.
void place(const MergedArea& area, const std::vector<int32_t>& part, int32_t added, SupplyRequest& request) {
    for (size_t i = 0; i < area.members.size(); ++i) request.zone[area.members[i]] = part[i] == 1 ? added : area.position;
}

// How the merged zone's supply would be shared by the halves of `part`, or false when a half
// could be fed by neither a source, the merged zone's inlets nor the other half. Orients
// the halves so that half 0 is supplied from outside.
bool judge(const MergedArea& area, int32_t max_inlets, SupplyRequest& request,
           const Supply& supply, Bisection& bisection) {
    const int32_t m = area.position;
    const int32_t added = request.zone_count;
    char supplied[2] = {0, 0};
    for (int pass = 0; pass < 2; ++pass) {
        place(area, bisection.part, added, request);
        supplied[0] = supplied[1] = 0;
        for (size_t i = 0; i < area.members.size(); ++i)
            if (request.base->source[area.members[i]]) supplied[bisection.part[i]] = 1;
        for (const int32_t link : supply.inlets[m]) {
            const ZoneLink& l = request.model->links[link];
            const int32_t inside = request.zone[l.start] == m || request.zone[l.start] == added ? l.start : l.end;
            supplied[request.zone[inside] == added ? 1 : 0] = 1;
        }
        if (supplied[0] || !supplied[1]) break;
        for (int32_t& half : bisection.part) half = 1 - half;
    }
    bool usable = supplied[0] != 0;
    bisection.sibling_inlets.clear();
    std::vector<int32_t> between;
    for (const int32_t link : area.inner_links) {
        const ZoneLink& l = request.model->links[link];
        if (request.zone[l.start] != request.zone[l.end]) between.push_back(link);
    }
    if (usable && !supplied[1]) {
        std::vector<int32_t> ranked = rankInlets(request, between, added);
        if (ranked.size() > static_cast<size_t>(max_inlets)) ranked.resize(static_cast<size_t>(max_inlets));
        usable = !ranked.empty();
        bisection.sibling_inlets = std::move(ranked);
    }
    // The water that crossed the new border, in the run of the unchanged network, through
    // links that now close.
    bisection.rerouted = 0.0;
    for (const int32_t link : between)
        if (std::find(bisection.sibling_inlets.begin(), bisection.sibling_inlets.end(), link) ==
            bisection.sibling_inlets.end())
            bisection.rerouted += std::abs(request.base->mean_flow[link]);
    for (const int32_t v : area.members) request.zone[v] = m;
    return usable;
}

// The bisections of the area that work, those that close the least flow of the unchanged
// network first. The graph is cut once by the zoning's link weights and once by the links'
// mean flow, which puts the border where little water crosses.
std::vector<Bisection> rankedBisections(const MergedArea& area, int32_t formed, const ZoningRequest& zoning,
                                        const ZoningRequest& by_flow, int32_t max_inlets, SupplyRequest& request,
                                        const Supply& supply) {
    std::vector<int32_t> local(zoning.node_weight.size(), -1);
    for (size_t i = 0; i < area.members.size(); ++i) local[area.members[i]] = static_cast<int32_t>(i);
    std::vector<Bisection> found;
    // Halves of equal demand, and for a zone of more than two as formed one of them alone.
    std::vector<std::vector<double>> splits = {{}};
    if (formed > 2) splits.push_back({1.0 / formed, 1.0 - 1.0 / formed});
    for (const ZoningRequest* weights : {&zoning, &by_flow}) {
        const RealGraph graph = memberGraph(*weights, area.members, local);
        for (size_t cut = 0; cut < splits.size() * split_seeds; ++cut) {
            const int32_t seed = zoning.seed + static_cast<int32_t>(cut % split_seeds);
            Bisection candidate;
            candidate.part =
                partitionContiguous(graph, ContiguousSettings{2, zoning.balance, seed, splits[cut / split_seeds]});
            if (candidate.part.size() != area.members.size() ||
                piecesPerZone(graph, candidate.part, 2) != std::vector<int32_t>{1, 1})
                continue;
            if (candidate.part[0] == 1)
                for (int32_t& half : candidate.part) half = 1 - half;
            const bool seen = std::any_of(found.begin(), found.end(),
                                          [&](const Bisection& other) { return other.part == candidate.part; });
            if (seen || !judge(area, max_inlets, request, supply, candidate)) continue;
            found.push_back(std::move(candidate));
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Bisection& x, const Bisection& y) { return x.rerouted < y.rerouted; });
    return found;
}

}  // namespace

HeldZones::HeldZones(int32_t zone_count)
    : formed(static_cast<size_t>(zone_count), 1), failed_splits(static_cast<size_t>(zone_count), 0) {}

void HeldZones::merge(int32_t from, int32_t into) {
    formed[into] += formed[from];
    failed_splits[into] = 0;
    formed.erase(formed.begin() + from);
    failed_splits.erase(failed_splits.begin() + from);
}

void HeldZones::follow(const std::vector<std::pair<int32_t, int32_t>>& merges) {
    for (const auto& [from, into] : merges) merge(from, into);
}

std::vector<SplitTrial> splitMergedZones(HeldZones& held, const ZoningRequest& zoning, int32_t max_inlets, int32_t label_offset,
                                         SupplyRequest& request, Supply& supply, std::vector<std::string>& actions) {
    const ZoneModel& model = *request.model;
    std::vector<SplitTrial> trials;
    std::vector<int32_t> merged;
    for (size_t z = 0; z < held.formed.size(); ++z)
        if (held.formed[z] > 1 && held.failed_splits[z] < splitTries(held.formed[z]))
            merged.push_back(static_cast<int32_t>(z));
    if (merged.empty()) return trials;
    ZoningRequest by_flow = zoning;
    for (size_t i = 0; i < model.links.size(); ++i) by_flow.link_weight[i] = std::abs(request.base->mean_flow[i]);
    for (const int32_t m : merged) {
        MergedArea area;
        area.position = m;
        int32_t demand_junctions = 0;
        for (size_t v = 0; v < request.zone.size(); ++v) {
            if (request.zone[v] != m) continue;
            area.members.push_back(static_cast<int32_t>(v));
            demand_junctions += zoning.node_weight[v] > 0.0;
        }
        if (demand_junctions < 2) continue;
        for (size_t i = 0; i < model.links.size(); ++i)
            if (request.joining[i] && request.zone[model.links[i].start] == m && request.zone[model.links[i].end] == m)
                area.inner_links.push_back(static_cast<int32_t>(i));
        const std::vector<Bisection> ranked =
            rankedBisections(area, held.formed[m], zoning, by_flow, max_inlets, request, supply);
        if (ranked.size() <= static_cast<size_t>(held.failed_splits[m])) {
            held.failed_splits[m] = splitTries(held.formed[m]);
            continue;
        }
        const Bisection& bisection = ranked[held.failed_splits[m]];

        SplitTrial trial{m,
                         request.zone_count,
                         supply.parent[m],
                         request.root[m],
                         held.formed[m],
                         held.failed_splits[m],
                         supply.inlets[m]};
        // The zones as formed that the zone holds are shared by the halves' demand.
        double demand[2] = {0.0, 0.0};
        for (size_t i = 0; i < area.members.size(); ++i)
            demand[bisection.part[i]] += std::max(zoning.node_weight[area.members[i]], 0.0);
        const double share = demand[0] + demand[1] > 0.0 ? demand[0] / (demand[0] + demand[1]) : 0.5;
        const int32_t kept_formed =
            std::clamp(static_cast<int32_t>(std::lround(share * trial.formed)), 1, trial.formed - 1);
        // Each half is a zone of its own, with its tries still to come.
        held.formed[m] = kept_formed;
        held.failed_splits[m] = 0;
        held.formed.push_back(trial.formed - kept_formed);
        held.failed_splits.push_back(0);
        const int32_t added = trial.added;
        place(area, bisection.part, added, request);
        ++request.zone_count;
        supply.parent.push_back(-1);
        supply.depth.push_back(supply.depth[m]);
        supply.inlets.push_back({});
        request.root.push_back(0);
        request.root[m] = 0;
        for (const int32_t v : area.members)
            if (request.base->source[v]) request.root[request.zone[v]] = 1;
        supply.inlets[m].clear();
        for (const int32_t link : trial.inlets) {
            const int32_t start_zone = request.zone[model.links[link].start];
            supply.inlets[start_zone == m || start_zone == added ? start_zone : request.zone[model.links[link].end]]
                .push_back(link);
        }
        for (const int32_t half : {m, added})
            supply.parent[half] = supply.inlets[half].empty() ? -1 : otherZone(request, supply.inlets[half][0], half);
        if (!bisection.sibling_inlets.empty()) {
            supply.parent[added] = m;
            supply.depth[added] = supply.depth[m] + 1;
            supply.inlets[added] = bisection.sibling_inlets;
        }
        // A zone the merged one fed is fed by the half its first inlet comes from.
        for (size_t c = 0; c < supply.parent.size(); ++c) {
            const int32_t z = static_cast<int32_t>(c);
            if (z == m || z == added || supply.parent[c] != m || supply.inlets[c].empty()) continue;
            supply.parent[c] = otherZone(request, supply.inlets[c][0], z);
        }
        actions.push_back(actionText(text::action_split, m + label_offset, m + label_offset, added + label_offset));
        trials.push_back(std::move(trial));
    }
    if (!trials.empty()) assignRoles(request, supply);
    return trials;
}

bool undoFailedSplits(HeldZones& held, const std::vector<SplitTrial>& trials, const std::vector<char>& failing,
                      int32_t label_offset, SupplyRequest& request, Supply& supply,
                      std::vector<std::string>& actions) {
    if (std::find(failing.begin(), failing.end(), 1) == failing.end()) return false;
    std::vector<char> failed(trials.size(), 0);
    for (size_t t = 0; t < trials.size(); ++t) {
        const SplitTrial& trial = trials[t];
        failed[t] = failing[trial.kept] || failing[trial.added];
        for (size_t z = 0; z < supply.parent.size(); ++z)
            if ((supply.parent[z] == trial.kept || supply.parent[z] == trial.added) && failing[z]) failed[t] = 1;
    }
    if (std::find(failed.begin(), failed.end(), 1) == failed.end()) std::fill(failed.begin(), failed.end(), 1);
    // The last added first, so that the positions of the others stay where they were.
    bool any = false;
    for (size_t t = trials.size(); t-- > 0;) {
        const SplitTrial& trial = trials[t];
        const int32_t tries = trial.failed_splits + failed[t];
        mergeZone(trial.added, trial.kept, request, supply);
        held.merge(trial.added, trial.kept);
        held.formed[trial.kept] = trial.formed;
        held.failed_splits[trial.kept] = tries;
        supply.parent[trial.kept] = trial.parent;
        request.root[trial.kept] = trial.root;
        supply.inlets[trial.kept] = trial.inlets;
        actions.push_back(actionText(text::action_unsplit, trial.added + label_offset, trial.kept + label_offset));
        any = true;
    }
    if (any) assignRoles(request, supply);
    return any;
}

}  // namespace wdn
