/*
 * Picks out the zones that closing the borders left worse off, and changes the zoning and the
 * supply tree to help them. A failing zone gets one more inlet where a link and the limit allow
 * it, otherwise it is considered for a merge. Inlets enter the supply during the walk over the
 * failing zones, so later zones see them; merges wait until the walk is over, because each one
 * renumbers the positions the walk relies on. Link roles are worked out once, after the last
 * merge.
 */
#include "zones/design_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "zones/design_texts.h"

namespace wdn {

namespace {

namespace text = design_texts;

// The link that brings zone z the most water from a neighbour outside z's own subtree (so
// that no two zones feed each other), other than z's inlets; -1 when there is none.
int32_t feedFromOutsideSubtree(const SupplyRequest& request, const Supply& supply, int32_t z) {
    const ZoneModel& model = *request.model;
    std::vector<char> zone(supply.parent.size(), 0);
    zone[z] = 1;
    // Marks z and whatever it feeds, directly or through other zones; taking water from a marked
    // zone would close a loop in the supply tree.
    const std::vector<char> below = fedThrough(supply.parent, std::move(zone));
    int32_t best = -1;
    double best_inflow = 0.0;
    for (size_t i = 0; i < model.links.size(); ++i) {
        if (!request.joining[i]) continue;
        const int32_t a = request.zone[model.links[i].start];
        const int32_t b = request.zone[model.links[i].end];
        if ((a == z) == (b == z) || below[a == z ? b : a]) continue;
        if (request.check_valve[i] && a == z) continue;
        if (std::find(supply.inlets[z].begin(), supply.inlets[z].end(), static_cast<int32_t>(i)) != supply.inlets[z].end())
            continue;
        const double inflow = inflowInto(model, request.base->mean_flow, request.zone, static_cast<int32_t>(i), z);
        // The first candidate is taken even when its water ran out of z, so inflows of -3 and then
        // -1 give the second link rather than none; on a tie the earlier link stays.
        if (best < 0 || inflow > best_inflow) {
            best = static_cast<int32_t>(i);
            best_inflow = inflow;
        }
    }
    return best;
}

}  // namespace

void mergeZone(int32_t from, int32_t into, SupplyRequest& request, Supply& supply) {
    for (int32_t& z : request.zone)
        if (z == from) z = into;
    // The children of `from` are now fed by `into`. `into` must not itself be a child of `from`,
    // or it would become its own parent.
    for (int32_t& parent : supply.parent)
        if (parent == from) parent = into;
    // No node or parent entry names `from` any more, so the gap can be closed: merging 2 into 4
    // first turns 2 into 4, then 4 into 3.
    const auto shift = [from](int32_t z) { return z > from ? z - 1 : z; };
    for (int32_t& z : request.zone) z = shift(z);
    for (int32_t& parent : supply.parent)
        if (parent >= 0) parent = shift(parent);
    // These lists and `root` share one index, so they must lose the same row together; the inlets
    // of `from` go with it.
    supply.parent.erase(supply.parent.begin() + from);
    supply.depth.erase(supply.depth.begin() + from);
    supply.inlets.erase(supply.inlets.begin() + from);
    request.root.erase(request.root.begin() + from);
    --request.zone_count;
}

std::vector<char> failingZones(const ZoneModel& zoned, const std::vector<ZoneFigures>& zones,
                               const std::vector<char>& reached_before, const std::vector<char>& reached_after,
                               CheckSpan span) {
    std::vector<char> failing(zones.size(), 0);
    for (size_t v = 0; v < zoned.nodes.size(); ++v)
        if (reached_before[v] && !reached_after[v]) failing[zoned.nodes[v].zone] = 1;
    for (size_t z = 0; z < zones.size(); ++z) {
        const ZoneFigures& zone = zones[z];
        // The share must be under the needed one and also have dropped by more than the margin
        // that leaves. Were the needed share 0.9, a zone going from 0.95 to 0.88 would pass, as
        // 0.88 is not below 0.85, while one going to 0.84 would fail.
        const bool delivered_less = span == CheckSpan::whole_run && zone.delivered_after < delivered_share_needed &&
                                    zone.delivered_after < zone.delivered_before - (1.0 - delivered_share_needed);
        if (!zone.checks.connected || !zone.checks.pressure_kept || delivered_less)
            failing[z] = 1;
    }
    return failing;
}

RepairRound repairFailingZones(const std::vector<char>& failing, int32_t max_inlets, int32_t trunk_zone,
                               int32_t label_offset, SupplyRequest& request, Supply& supply) {
    RepairRound round;
    const ZoneModel& model = *request.model;
    // Zones already in a merge, or given a first parent, in this round. They are kept out of
    // further merges; an extra inlet alone does not mark a zone.
    std::vector<char> touched(failing.size(), 0);
    std::vector<std::pair<int32_t, int32_t>> merges;
    for (size_t zi = 0; zi < failing.size(); ++zi) {
        const int32_t z = static_cast<int32_t>(zi);
        if (!failing[zi]) continue;
        const int32_t parent = supply.parent[z];
        // A zone with its own source that cannot hold the pressure alone is fed as well.
        if (parent < 0) {
            const int32_t link = feedFromOutsideSubtree(request, supply, z);
            if (link < 0) {
                // Every neighbour is fed from it: the first failing child it feeds joins it
                // instead. A child that passes stays: taking it in gives the zone no more
                // supply, and one merge after another would end in a single zone.
                int32_t child = -1;
                for (size_t other = 0; other < supply.parent.size() && child < 0; ++other)
                    if (supply.parent[other] == z && failing[other] && !touched[other])
                        child = static_cast<int32_t>(other);
                if (child < 0 || touched[z]) {
                    if (child < 0) round.infeasible.emplace_back(z, std::string(text::infeasible_source_zone));
                    continue;
                }
                touched[z] = touched[child] = 1;
                merges.emplace_back(child, z);
                round.actions.push_back(actionText(text::action_merge, child + label_offset, z + label_offset));
                round.changed = true;
                continue;
            }
            touched[z] = 1;
            // Set at once, so that a later search in this loop finds z in its feeder's subtree and
            // cannot feed that zone from z in turn.
            supply.parent[z] = otherZone(request, link, z);
            supply.inlets[z].push_back(link);
            round.actions.push_back(actionText(text::action_inlet, z + label_offset, model.links[link].id.c_str()));
            round.changed = true;
            continue;
        }
        if (static_cast<int32_t>(supply.inlets[z].size()) < max_inlets) {
            // The next link from the parent, else the best from any zone outside the subtree.
            int32_t next = -1;
            for (const int32_t link : inletCandidates(request, supply, z)) {
                if (std::find(supply.inlets[z].begin(), supply.inlets[z].end(), link) != supply.inlets[z].end()) continue;
                next = link;
                break;
            }
            // The parent stays the same even when this link comes from another zone; only the list
            // of inlets grows.
            if (next < 0) next = feedFromOutsideSubtree(request, supply, z);
            if (next >= 0) {
                supply.inlets[z].push_back(next);
                round.actions.push_back(actionText(text::action_inlet, z + label_offset, model.links[next].id.c_str()));
                round.changed = true;
                continue;
            }
        }
        // Merging into the trunk is ruled out and reported as infeasible. A zone held back only
        // because it or its parent is touched is skipped without a note.
        if (parent == trunk_zone || touched[z] || touched[parent]) {
            if (parent == trunk_zone) round.infeasible.emplace_back(z, std::string(text::infeasible_no_help));
            continue;
        }
        touched[z] = touched[parent] = 1;
        merges.emplace_back(z, parent);
        round.actions.push_back(actionText(text::action_merge, z + label_offset, parent + label_offset));
        round.changed = true;
    }
    // No zone takes part in two merges; the positions still to merge follow each renumbering.
    for (size_t m = 0; m < merges.size(); ++m) {
        const auto [from, into] = merges[m];
        mergeZone(from, into, request, supply);
        round.merges.emplace_back(from, into);
        // Merging 1 into 2 turns a waiting merge of 4 into 3 into one of 3 into 2. A waiting
        // position never equals `from`, so testing for greater is enough.
        for (size_t later = m + 1; later < merges.size(); ++later) {
            if (merges[later].first > from) --merges[later].first;
            if (merges[later].second > from) --merges[later].second;
        }
    }
    assignRoles(request, supply);
    return round;
}

}  // namespace wdn
