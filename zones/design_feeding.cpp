/*
 * Decides which zone feeds which, over which links, and what role each link then has. The plan
 * spreads breadth-first from the root zones over joining links, gives each zone reached a parent
 * one step nearer a root, and opens the best link from that parent as its first inlet. Parents
 * must be settled before inlets are chosen, and inlets before roles are assigned. The ranking and
 * role steps work from the current zones and supply tree, so they can be run again after either
 * changes.
 */
#include "zones/design_feeding.h"

#include <algorithm>

namespace wdn {

double inflowInto(const ZoneModel& model, const std::vector<double>& mean_flow, const std::vector<int32_t>& zone,
                  int32_t link, int32_t z) {
    const ZoneLink& l = model.links[link];
    // Mean flow is positive from start to end. For a link from zone 2 to zone 1 with flow -3, the
    // inflow into 1 is -3 and into 2 is 3; a link with both ends or neither in z gives 0.
    if (zone[l.end] == z && zone[l.start] != z) return mean_flow[link];
    if (zone[l.start] == z && zone[l.end] != z) return -mean_flow[link];
    return 0.0;
}

int32_t otherZone(const SupplyRequest& request, int32_t link, int32_t z) {
    const ZoneLink& l = request.model->links[link];
    // Meant for a link with one end in z: with both ends inside, the answer is z itself, and with
    // neither it is the zone of the start.
    return request.zone[l.start] == z ? request.zone[l.end] : request.zone[l.start];
}

std::vector<int32_t> rankInlets(const SupplyRequest& request, const std::vector<int32_t>& links, int32_t z) {
    const ZoneModel& model = *request.model;
    std::vector<std::pair<double, int32_t>> ranked;
    for (const int32_t i : links) {
        // A check valve passes water from its start to its end only.
        if (request.check_valve[i] && request.zone[model.links[i].start] == z) continue;
        ranked.emplace_back(inflowInto(model, request.base->mean_flow, request.zone, i, z), i);
    }
    // Links whose water ran out of z stay in the list, after those that brought water in, so they
    // can still serve when nothing better is left. Equal inflows keep the order of `links`.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
    std::vector<int32_t> best;
    for (const auto& entry : ranked) best.push_back(entry.second);
    return best;
}

std::vector<int32_t> inletCandidates(const SupplyRequest& request, const Supply& supply, int32_t z) {
    const ZoneModel& model = *request.model;
    const int32_t parent = supply.parent[z];
    if (parent < 0) return {};
    std::vector<int32_t> links;
    for (size_t i = 0; i < model.links.size(); ++i) {
        if (!request.joining[i]) continue;
        const int32_t a = request.zone[model.links[i].start];
        const int32_t b = request.zone[model.links[i].end];
        if ((a == parent && b == z) || (a == z && b == parent)) links.push_back(static_cast<int32_t>(i));
    }
    return rankInlets(request, links, z);
}

std::vector<char> fedThrough(const std::vector<int32_t>& parent, std::vector<char> marked) {
    // Zones beyond the end of a shorter list count as unmarked.
    marked.resize(parent.size(), 0);
    // Parents come before their children in no particular order: repeat until stable.
    for (bool grew = true; grew;) {
        grew = false;
        for (size_t z = 0; z < parent.size(); ++z)
            if (!marked[z] && parent[z] >= 0 && marked[parent[z]]) marked[z] = grew = true;
    }
    return marked;
}

void assignRoles(const SupplyRequest& request, Supply& supply) {
    const ZoneModel& model = *request.model;
    // Starts afresh, so no role from an earlier zoning survives.
    supply.role.assign(model.links.size(), DesignRole::inside);
    for (size_t i = 0; i < model.links.size(); ++i) {
        const ZoneLink& link = model.links[i];
        // The ends are tested before they are used as indexes; a link missing one keeps the role
        // `inside`.
        if (link.start < 0 || link.end < 0 || request.zone[link.start] == request.zone[link.end]) continue;
        // Closed in the network file: a valve already.
        if (!request.joining[i]) supply.role[i] = DesignRole::valve;
        else if (request.check_valve[i]) supply.role[i] = DesignRole::open_check_valve;
        else if (link.kind == LinkKind::valve) supply.role[i] = DesignRole::open_control_valve;
        else supply.role[i] = DesignRole::valve;
    }
    // Has to come last: an inlet becomes a meter whatever role the loop above gave it.
    for (const std::vector<int32_t>& inlets : supply.inlets)
        for (const int32_t link : inlets) supply.role[link] = DesignRole::meter;
}

Supply planSupply(const SupplyRequest& request) {
    const ZoneModel& model = *request.model;
    const size_t zone_count = static_cast<size_t>(request.zone_count);
    Supply supply;
    supply.parent.assign(zone_count, -1);
    supply.depth.assign(zone_count, -1);
    supply.inlets.assign(zone_count, {});
    // Neighbouring zones over joining links, each pair once.
    std::vector<std::vector<int32_t>> neighbours(zone_count);
    for (size_t i = 0; i < model.links.size(); ++i) {
        if (!request.joining[i]) continue;
        const int32_t a = request.zone[model.links[i].start];
        const int32_t b = request.zone[model.links[i].end];
        if (a == b) continue;
        neighbours[a].push_back(b);
        neighbours[b].push_back(a);
    }
    for (std::vector<int32_t>& list : neighbours) {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }
    std::vector<int32_t> queue;
    // All roots start at depth 0, so a zone's depth is the number of borders to its nearest root.
    for (size_t z = 0; z < zone_count; ++z) {
        if (!request.root[z]) continue;
        supply.depth[z] = 0;
        queue.push_back(static_cast<int32_t>(z));
    }
    for (size_t head = 0; head < queue.size(); ++head)
        for (const int32_t other : neighbours[queue[head]]) {
            if (supply.depth[other] >= 0) continue;
            supply.depth[other] = supply.depth[queue[head]] + 1;
            queue.push_back(other);
        }
    // Parent: the zone one step nearer whose links bring the most water in.
    std::vector<double> inflow_from(zone_count, 0.0);
    for (size_t z = 0; z < zone_count; ++z) {
        // Roots and zones that no root reaches keep parent -1.
        if (supply.depth[z] <= 0) continue;
        std::fill(inflow_from.begin(), inflow_from.end(), 0.0);
        // Kept apart from the inflow, so that a neighbour whose links brought nothing in can still
        // become the parent.
        std::vector<char> linked(zone_count, 0);
        for (size_t i = 0; i < model.links.size(); ++i) {
            if (!request.joining[i]) continue;
            const int32_t a = request.zone[model.links[i].start];
            const int32_t b = request.zone[model.links[i].end];
            const int32_t other = a == static_cast<int32_t>(z) ? b : b == static_cast<int32_t>(z) ? a : -1;
            // A parent is exactly one step nearer, so following parents always ends at a root and
            // never loops.
            if (other < 0 || other == static_cast<int32_t>(z) || supply.depth[other] != supply.depth[z] - 1) continue;
            linked[other] = 1;
            // Outflow on one link does not cancel inflow on another: links bringing 5 and -4 count
            // as 5, not 1.
            inflow_from[other] += std::max(
                0.0, inflowInto(model, request.base->mean_flow, request.zone, static_cast<int32_t>(i),
                                static_cast<int32_t>(z)));
        }
        int32_t best = -1;
        // On equal inflow the lowest zone position wins.
        for (size_t other = 0; other < zone_count; ++other)
            if (linked[other] && (best < 0 || inflow_from[other] > inflow_from[best])) best = static_cast<int32_t>(other);
        supply.parent[z] = best;
    }
    for (size_t z = 0; z < zone_count; ++z) {
        const std::vector<int32_t> candidates = inletCandidates(request, supply, static_cast<int32_t>(z));
        // A zone without a parent has no candidates, and neither has one whose links to its parent
        // are all check valves leading out of it; such zones start without an inlet.
        if (!candidates.empty()) supply.inlets[z].push_back(candidates.front());
    }
    assignRoles(request, supply);
    return supply;
}

}  // namespace wdn
