#include "zones/design_resplit.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>
#include <tuple>

#include "partition/contiguous_kway.h"
#include "partition/zone_refinement.h"
#include "zones/design_check.h"
#include "zones/design_texts.h"

namespace wdn {

namespace {

namespace text = design_texts;

// Partitions tried per part count and link weighting, each with its own seed; splits of one
// zone tried before it is left merged: as many as the zones as formed it holds, up to a bound.
constexpr int32_t split_seeds = 4;
constexpr int32_t most_split_tries = 4;

int32_t splitTries(int32_t formed) { return std::min(formed, most_split_tries); }

// The part counts that the tries of a zone go through: the most first, then half as many each
// try (a split that failed whole tries a smaller one), down to 2.
int32_t partsForTry(int32_t most, int32_t tried) {
    int32_t parts = most;
    for (int32_t t = 0; t < tried; ++t) parts = std::max(2, parts / 2);
    return parts;
}

// One merged zone.
struct MergedArea {
    int32_t position = -1;
    std::vector<int32_t> members;      // nodes
    std::vector<int32_t> inner_links;  // joining links with both ends in it
};

// A division of the area into connected parts and the supply tree of its parts.
struct Division {
    std::vector<int32_t> part;         // per member, 0..count-1 in order of first member
    int32_t count = 0;
    std::vector<int32_t> order;        // parts in supply order, the kept part first
    std::vector<int32_t> feeder;       // per part: the part that feeds it, -1 for none
    std::vector<int32_t> layer;        // per part: steps from a part fed from outside
    std::vector<std::vector<int32_t>> inlets;  // per part, from its feeder
    double rerouted = 0.0;  // mean flow of the unchanged network through the border's closed links
};

// Writes the division into the zone numbers: the kept part at the area's position, the others
// from `first_added` on in supply order.
void place(const MergedArea& area, const Division& division, int32_t first_added, SupplyRequest& request) {
    std::vector<int32_t> position(static_cast<size_t>(division.count));
    for (size_t i = 0; i < division.order.size(); ++i)
        position[division.order[i]] = i == 0 ? area.position : first_added + static_cast<int32_t>(i) - 1;
    for (size_t i = 0; i < area.members.size(); ++i) request.zone[area.members[i]] = position[division.part[i]];
}

// A source that feeds its part over the whole run: a reservoir or an inflow, not a tank, which
// only gives back what the network filled it with and empties once its fill is cut off.
bool lastingSource(const SupplyRequest& request, int32_t node) {
    return request.base->source[node] && request.model->nodes[node].kind != NodeKind::tank;
}

// The supply tree of the parts from the kept part: the parts that hold a lasting source or the
// zone's inlets are fed by those, every other part from its neighbour one step nearer them that
// brings it the most mean inflow. False when a part could be fed by none.
bool planFrom(const MergedArea& area, int32_t kept, const std::vector<int32_t>& local, int32_t max_inlets,
              SupplyRequest& request, const Supply& supply, Division& division) {
    const ZoneModel& model = *request.model;
    const size_t count = static_cast<size_t>(division.count);
    std::vector<char> outside_fed(count, 0);
    for (const int32_t link : supply.inlets[area.position]) {
        const ZoneLink& l = model.links[link];
        outside_fed[local[l.start] >= 0 ? local[l.start] : local[l.end]] = 1;
    }
    for (size_t i = 0; i < area.members.size(); ++i)
        if (lastingSource(request, area.members[i])) outside_fed[division.part[i]] = 1;
    outside_fed[kept] = 1;

    // Breadth first over the links between parts, from the parts fed from outside.
    division.order.assign(1, kept);
    division.feeder.assign(count, -1);
    division.layer.assign(count, -1);
    division.layer[kept] = 0;
    for (size_t p = 0; p < count; ++p)
        if (outside_fed[p] && static_cast<int32_t>(p) != kept) {
            division.order.push_back(static_cast<int32_t>(p));
            division.layer[p] = 0;
        }
    std::vector<int32_t> between;
    for (const int32_t link : area.inner_links)
        if (local[model.links[link].start] != local[model.links[link].end]) between.push_back(link);
    std::vector<double> inflow(count);
    for (size_t head = 0; head < division.order.size(); ++head) {
        // Every part still unplaced next to the layer being grown gets the neighbour of that
        // layer that sends it the most.
        if (head + 1 < division.order.size() && division.layer[division.order[head + 1]] == division.layer[division.order[head]])
            continue;
        const int32_t layer = division.layer[division.order[head]];
        for (size_t q = 0; q < count; ++q) {
            if (division.layer[q] >= 0) continue;
            std::fill(inflow.begin(), inflow.end(), 0.0);
            int32_t best = -1;
            for (const int32_t link : between) {
                const ZoneLink& l = model.links[link];
                const int32_t a = local[l.start];
                const int32_t b = local[l.end];
                const int32_t other = a == static_cast<int32_t>(q) ? b : b == static_cast<int32_t>(q) ? a : -1;
                if (other < 0 || division.layer[other] != layer) continue;
                const double into = a == static_cast<int32_t>(q) ? -request.base->mean_flow[link] : request.base->mean_flow[link];
                inflow[other] += std::max(0.0, into);
                if (best < 0 || inflow[other] > inflow[best] || (inflow[other] == inflow[best] && other < best))
                    best = other;
            }
            if (best < 0) continue;
            division.feeder[q] = best;
            division.layer[q] = layer + 1;
            division.order.push_back(static_cast<int32_t>(q));
        }
    }
    if (division.order.size() != count) return false;

    // Each part fed by a sibling takes its links of most inflow from it.
    place(area, division, request.zone_count, request);
    std::vector<int32_t> position(count);
    for (size_t v = 0; v < area.members.size(); ++v) position[division.part[v]] = request.zone[area.members[v]];
    division.inlets.assign(count, {});
    bool usable = true;
    for (size_t q = 0; q < count && usable; ++q) {
        if (division.feeder[q] < 0) continue;
        std::vector<int32_t> links;
        for (const int32_t link : between) {
            const int32_t a = local[model.links[link].start];
            const int32_t b = local[model.links[link].end];
            if ((a == static_cast<int32_t>(q) && b == division.feeder[q]) ||
                (b == static_cast<int32_t>(q) && a == division.feeder[q]))
                links.push_back(link);
        }
        std::vector<int32_t> ranked = rankInlets(request, links, position[q]);
        if (ranked.size() > static_cast<size_t>(max_inlets)) ranked.resize(static_cast<size_t>(max_inlets));
        usable = !ranked.empty();
        division.inlets[q] = std::move(ranked);
    }
    for (const int32_t v : area.members) request.zone[v] = area.position;
    if (!usable) return false;
    // The water that crossed the new borders, in the run of the unchanged network, through
    // links that now close.
    division.rerouted = 0.0;
    for (const int32_t link : between) {
        bool inlet = false;
        for (const std::vector<int32_t>& inlets : division.inlets)
            inlet = inlet || std::find(inlets.begin(), inlets.end(), link) != inlets.end();
        if (!inlet) division.rerouted += std::abs(request.base->mean_flow[link]);
    }
    return true;
}

// The supply tree of the parts: the part of the zone's first inlet (else the first with a
// lasting source, else the first with a tank) is kept. Parts with a lasting source, like zones
// with one, are fed by it alone. False when no tree feeds every part.
bool planParts(const MergedArea& area, int32_t max_inlets, SupplyRequest& request, const Supply& supply,
               Division& division) {
    const ZoneModel& model = *request.model;
    std::vector<int32_t> local(request.zone.size(), -1);
    for (size_t i = 0; i < area.members.size(); ++i) local[area.members[i]] = division.part[i];
    int32_t kept = -1;
    if (!supply.inlets[area.position].empty()) {
        const ZoneLink& l = model.links[supply.inlets[area.position][0]];
        kept = local[l.start] >= 0 ? local[l.start] : local[l.end];
    }
    for (size_t i = 0; i < area.members.size() && kept < 0; ++i)
        if (lastingSource(request, area.members[i])) kept = division.part[i];
    for (size_t i = 0; i < area.members.size() && kept < 0; ++i)
        if (request.base->source[area.members[i]]) kept = division.part[i];
    return kept >= 0 && planFrom(area, kept, local, max_inlets, request, supply, division);
}

// The divisions of the area into `parts` that work, those that close the least flow of the
// unchanged network first: of equal demand and, in two for a zone of n > 2 zones as formed,
// also 1/n and the rest. The graph is cut once by the zoning's link weights and once by the
// links' mean flow, which puts borders where little water crosses. With `uneven`, halves of a
// third and two thirds of the demand instead.
std::vector<Division> rankedDivisions(const MergedArea& area, int32_t parts, int32_t formed,
                                      const ZoningRequest& zoning, const ZoningRequest& by_flow, int32_t max_inlets,
                                      SupplyRequest& request, const Supply& supply, bool uneven = false) {
    std::vector<int32_t> local(zoning.node_weight.size(), -1);
    for (size_t i = 0; i < area.members.size(); ++i) local[area.members[i]] = static_cast<int32_t>(i);
    std::vector<Division> found;
    std::vector<std::vector<double>> shares = {{}};
    if (parts == 2 && formed > 2) shares.push_back({1.0 / formed, 1.0 - 1.0 / formed});
    if (uneven) shares = {{1.0 / 3.0, 2.0 / 3.0}, {2.0 / 3.0, 1.0 / 3.0}};
    for (const ZoningRequest* weights : {&zoning, &by_flow}) {
        const RealGraph graph = memberGraph(*weights, area.members, local);
        for (const std::vector<double>& share : shares)
            for (int32_t s = 0; s < split_seeds; ++s) {
                Division candidate;
                candidate.part =
                    partitionContiguous(graph, ContiguousSettings{parts, zoning.balance, zoning.seed + s, share});
                if (candidate.part.size() != area.members.size()) continue;
                const std::vector<int32_t> pieces = piecesPerZone(graph, candidate.part, parts);
                if (std::any_of(pieces.begin(), pieces.end(), [](int32_t p) { return p != 1; })) continue;
                // Parts numbered by their first member; each holds demand.
                std::vector<int32_t> renamed(static_cast<size_t>(parts), -1);
                for (int32_t& p : candidate.part) {
                    if (renamed[p] < 0) renamed[p] = candidate.count++;
                    p = renamed[p];
                }
                std::vector<double> demand(static_cast<size_t>(parts), 0.0);
                for (size_t i = 0; i < area.members.size(); ++i)
                    demand[candidate.part[i]] += std::max(zoning.node_weight[area.members[i]], 0.0);
                if (std::any_of(demand.begin(), demand.end(), [](double d) { return !(d > 0.0); })) continue;
                const bool seen = std::any_of(found.begin(), found.end(),
                                              [&](const Division& other) { return other.part == candidate.part; });
                if (seen || !planParts(area, max_inlets, request, supply, candidate)) continue;
                found.push_back(std::move(candidate));
            }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Division& x, const Division& y) { return x.rerouted < y.rerouted; });
    return found;
}

std::vector<std::vector<int32_t>> partsOf(const std::vector<Division>& divisions) {
    std::vector<std::vector<int32_t>> parts;
    for (const Division& division : divisions) parts.push_back(division.part);
    return parts;
}

std::string zoneList(const std::vector<int32_t>& positions, int32_t label_offset) {
    std::string list;
    for (size_t i = 0; i < positions.size(); ++i) {
        if (i > 0) list += i + 1 == positions.size() ? text::list_last_separator : text::list_separator;
        list += std::to_string(positions[i] + label_offset);
    }
    return list;
}

// Zone `from` joins `into` as mergeZone does, with its source and what it held as formed.
void mergeBack(int32_t from, int32_t into, HeldZones& held, SupplyRequest& request, Supply& supply) {
    if (request.root[from]) request.root[into] = 1;
    mergeZone(from, into, request, supply);
    held.merge(from, into);
}

// How many members the two divisions place apart, at least: those outside the pairs of parts
// of most overlap, matched greedily.
size_t membersMoved(const std::vector<int32_t>& a, const std::vector<int32_t>& b, size_t parts) {
    std::vector<size_t> overlap(parts * parts, 0);
    for (size_t i = 0; i < a.size(); ++i) ++overlap[static_cast<size_t>(a[i]) * parts + static_cast<size_t>(b[i])];
    std::vector<char> used_a(parts, 0);
    std::vector<char> used_b(parts, 0);
    size_t kept = 0;
    for (size_t pair = 0; pair < parts; ++pair) {
        size_t best = overlap.size();
        for (size_t cell = 0; cell < overlap.size(); ++cell)
            if (!used_a[cell / parts] && !used_b[cell % parts] &&
                (best == overlap.size() || overlap[cell] > overlap[best]))
                best = cell;
        used_a[best / parts] = 1;
        used_b[best % parts] = 1;
        kept += overlap[best];
    }
    return a.size() - kept;
}

}  // namespace

std::vector<size_t> distinctDivisions(const std::vector<std::vector<int32_t>>& ranked, int32_t parts) {
    std::vector<size_t> distinct;
    for (size_t r = 0; r < ranked.size(); ++r) {
        const size_t least = std::max<size_t>(2, ranked[r].size() / 20);
        if (std::all_of(distinct.begin(), distinct.end(), [&](size_t d) {
                return membersMoved(ranked[d], ranked[r], static_cast<size_t>(parts)) >= least;
            }))
            distinct.push_back(r);
    }
    return distinct;
}

FailingBeforeSplits::FailingBeforeSplits(const std::vector<char>& failing_zones, const std::vector<ZoneFigures>& zones)
    : failing(failing_zones) {
    for (const ZoneFigures& zone : zones) {
        newly_low.push_back(zone.low_pressure_met_before);
        cut_off.push_back(zone.cut_off_nodes);
        delivered.push_back(zone.delivered_after);
    }
}

std::vector<char> FailingBeforeSplits::newFailures(const std::vector<char>& failing_now,
                                                   const std::vector<ZoneFigures>& zones, CheckSpan span) const {
    std::vector<char> worse = failing_now;
    for (size_t z = 0; z < worse.size() && z < failing.size(); ++z) {
        const bool delivered_less = span == CheckSpan::whole_run &&
                                    zones[z].delivered_after < delivered[z] - (1.0 - delivered_share_needed);
        if (worse[z] && failing[z] && zones[z].low_pressure_met_before <= newly_low[z] &&
            zones[z].cut_off_nodes <= cut_off[z] && !delivered_less)
            worse[z] = 0;
    }
    return worse;
}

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

namespace {

// Splits the zones at the positions `merged`, as splitMergedZones says, each told by `action`;
// a zone with no division left for its next try counts `most_tries` failed splits. With
// `most_tries` 0 the zones are merged ones with their own tries; otherwise heavy ones, of
// two parts at least.
std::vector<SplitTrial> splitZones(HeldZones& held, const std::vector<int32_t>& merged, int32_t most_tries,
                                   std::string_view action, const ZoningRequest& zoning, int32_t max_inlets,
                                   int32_t label_offset, SupplyRequest& request, Supply& supply,
                                   std::vector<std::string>& actions) {
    const ZoneModel& model = *request.model;
    std::vector<SplitTrial> trials;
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
        // The try's part count, and which of its divisions: the next after those tried before
        // with as many parts; fewer parts where none is left.
        // A heavy zone as formed is split in two.
        const int32_t most = std::min(std::max(held.formed[m], most_tries > 0 ? 2 : 1), demand_junctions);
        const int32_t tried = held.failed_splits[m];
        int32_t parts = partsForTry(most, tried);
        int32_t first_try = 0;
        while (partsForTry(most, first_try) != parts) ++first_try;
        const size_t nth = static_cast<size_t>(tried - first_try);
        std::vector<Division> ranked;
        for (; parts >= 2; --parts) {
            std::vector<Division> all =
                rankedDivisions(area, parts, held.formed[m], zoning, by_flow, max_inlets, request, supply);
            // Where the even ones have no other border left, uneven halves follow them.
            if (parts == 2 && nth >= distinctDivisions(partsOf(all), parts).size()) {
                std::vector<Division> more = rankedDivisions(area, parts, held.formed[m], zoning, by_flow, max_inlets,
                                                             request, supply, true);
                std::move(more.begin(), more.end(), std::back_inserter(all));
            }
            const std::vector<std::vector<int32_t>> divided = partsOf(all);
            ranked.clear();
            for (const size_t d : distinctDivisions(divided, parts)) ranked.push_back(std::move(all[d]));
            if (nth < ranked.size()) break;
        }
        if (parts < 2) {
            held.failed_splits[m] = most_tries > 0 ? most_tries : splitTries(held.formed[m]);
            continue;
        }
        const Division& division = ranked[nth];
        const size_t count = static_cast<size_t>(division.count);

        SplitTrial trial;
        trial.parent = supply.parent[m];
        trial.root = request.root[m];
        trial.formed = held.formed[m];
        trial.failed_splits = held.failed_splits[m];
        trial.inlets = supply.inlets[m];
        std::vector<int32_t> index(count);  // per part, its place in the trial
        for (size_t i = 0; i < count; ++i) index[division.order[i]] = static_cast<int32_t>(i);
        const int32_t first_added = request.zone_count;
        for (size_t i = 0; i < count; ++i) {
            trial.parts.push_back(i == 0 ? m : first_added + static_cast<int32_t>(i) - 1);
            const int32_t feeder = division.feeder[division.order[i]];
            trial.part_parent.push_back(feeder < 0 ? -1 : index[feeder]);
        }
        // The zones as formed that the zone holds are shared by the parts' demand, one each at least.
        std::vector<double> demand(count, 0.0);
        for (size_t i = 0; i < area.members.size(); ++i)
            demand[index[division.part[i]]] += std::max(zoning.node_weight[area.members[i]], 0.0);
        std::vector<int32_t> formed(count, 1);
        for (int32_t extra = trial.formed - static_cast<int32_t>(count); extra > 0; --extra) {
            size_t best = 0;
            for (size_t i = 1; i < count; ++i)
                if (demand[i] / formed[i] > demand[best] / formed[best]) best = i;
            ++formed[best];
        }
        place(area, division, first_added, request);
        request.zone_count += static_cast<int32_t>(count) - 1;
        for (size_t i = 0; i < count; ++i) {
            const int32_t z = trial.parts[i];
            if (i == 0) {
                held.formed[z] = formed[0];
                held.failed_splits[z] = 0;
                supply.inlets[z].clear();
                request.root[z] = 0;
                continue;
            }
            held.formed.push_back(formed[i]);
            held.failed_splits.push_back(0);
            supply.parent.push_back(-1);
            supply.depth.push_back(-1);
            supply.inlets.push_back({});
            request.root.push_back(0);
        }
        for (const int32_t v : area.members)
            if (request.base->source[v]) request.root[request.zone[v]] = 1;
        // The zone's inlets go to the parts they enter; the others are fed from their feeders.
        for (const int32_t link : trial.inlets) {
            const int32_t start_zone = request.zone[model.links[link].start];
            const bool start_inside =
                std::find(trial.parts.begin(), trial.parts.end(), start_zone) != trial.parts.end();
            supply.inlets[start_inside ? start_zone : request.zone[model.links[link].end]].push_back(link);
        }
        for (size_t i = 0; i < count; ++i) {
            const int32_t z = trial.parts[i];
            const int32_t p = division.order[i];
            supply.depth[z] = supply.depth[m] < 0 ? -1 : supply.depth[m] + division.layer[p];
            if (trial.part_parent[i] >= 0) {
                supply.parent[z] = trial.parts[trial.part_parent[i]];
                supply.inlets[z] = division.inlets[p];
            } else {
                supply.parent[z] = supply.inlets[z].empty() ? -1 : otherZone(request, supply.inlets[z][0], z);
            }
        }
        // A zone the merged one fed is fed by the part its first inlet comes from.
        for (size_t c = 0; c < supply.parent.size(); ++c) {
            const int32_t z = static_cast<int32_t>(c);
            if (supply.parent[c] != m || supply.inlets[c].empty() ||
                std::find(trial.parts.begin(), trial.parts.end(), z) != trial.parts.end())
                continue;
            supply.parent[c] = otherZone(request, supply.inlets[c][0], z);
        }
        actions.push_back(actionText(action, m + label_offset, zoneList(trial.parts, label_offset).c_str()));
        trials.push_back(std::move(trial));
    }
    if (!trials.empty()) assignRoles(request, supply);
    return trials;
}

}  // namespace

std::vector<SplitTrial> splitMergedZones(HeldZones& held, const ZoningRequest& zoning, int32_t max_inlets,
                                         int32_t label_offset, SupplyRequest& request, Supply& supply,
                                         std::vector<std::string>& actions, const std::vector<char>& failing) {
    std::vector<int32_t> merged;
    for (size_t z = 0; z < held.formed.size(); ++z)
        if (held.formed[z] > 1 && held.failed_splits[z] < splitTries(held.formed[z]) &&
            (failing.empty() || !failing[z]))
            merged.push_back(static_cast<int32_t>(z));
    return splitZones(held, merged, 0, text::action_split, zoning, max_inlets, label_offset, request, supply,
                      actions);
}

std::vector<SplitTrial> splitHeavyZones(HeldZones& held, const std::vector<int32_t>& heavy, int32_t& tries_left,
                                        const ZoningRequest& zoning, int32_t max_inlets, int32_t label_offset,
                                        SupplyRequest& request, Supply& supply, std::vector<std::string>& actions) {
    std::vector<SplitTrial> trials;
    for (const int32_t z : heavy) {
        if (tries_left <= 0) break;
        const int32_t most_tries = (held.formed[z] > 1 ? splitTries(held.formed[z]) : 0) + 1;
        if (held.failed_splits[z] >= most_tries) continue;
        std::vector<SplitTrial> made =
            splitZones(held, {z}, most_tries, text::action_split_heavy, zoning, max_inlets, label_offset, request,
                       supply, actions);
        if (made.empty()) continue;
        --tries_left;
        trials.push_back(std::move(made.front()));
    }
    return trials;
}

bool settleSplits(HeldZones& held, std::vector<SplitTrial>& trials, const std::vector<char>& failing,
                  int32_t label_offset, SupplyRequest& request, Supply& supply, std::vector<std::string>& actions) {
    if (trials.empty() || std::find(failing.begin(), failing.end(), 1) == failing.end()) return false;
    // Which trial and part every zone position is, if any.
    std::vector<std::pair<int32_t, int32_t>> owner(failing.size(), {-1, -1});
    for (size_t t = 0; t < trials.size(); ++t)
        for (size_t i = 0; i < trials[t].parts.size(); ++i)
            owner[trials[t].parts[i]] = {static_cast<int32_t>(t), static_cast<int32_t>(i)};
    std::vector<std::vector<char>> bad(trials.size());
    for (size_t t = 0; t < trials.size(); ++t) bad[t].assign(trials[t].parts.size(), 0);
    bool any_due = false;
    for (size_t z = 0; z < failing.size(); ++z) {
        if (!failing[z]) continue;
        auto [t, i] = owner[z];
        if (t < 0 && supply.parent[z] >= 0) std::tie(t, i) = owner[supply.parent[z]];
        if (t < 0) continue;
        bad[t][i] = 1;
        any_due = true;
    }
    // A failing part fed by a sibling merges back into it; one fed from outside takes back the
    // parts it feeds, which closed its borders; without any, the split is merged back whole.
    std::vector<char> whole(trials.size(), 0);
    std::vector<std::vector<char>> back(trials.size());
    for (size_t t = 0; t < trials.size(); ++t) {
        const std::vector<int32_t>& feeder = trials[t].part_parent;
        back[t].assign(feeder.size(), 0);
        if (!any_due) whole[t] = 1;
        for (size_t i = 0; i < bad[t].size(); ++i) {
            if (!bad[t][i]) continue;
            if (feeder[i] >= 0) {
                back[t][i] = 1;
                continue;
            }
            bool feeds = false;
            for (size_t j = 0; j < feeder.size(); ++j)
                if (feeder[j] == static_cast<int32_t>(i)) back[t][j] = feeds = true;
            if (!feeds) whole[t] = 1;
        }
    }
    // (from, into) by position; each part into its feeder, or the kept part when merged whole.
    // A part's feeder comes before it in the trial and has a lower position, so the merges go
    // from the highest position down and no pending one is renumbered.
    std::vector<std::pair<int32_t, int32_t>> merges;
    for (size_t t = 0; t < trials.size(); ++t)
        for (size_t i = 1; i < trials[t].parts.size(); ++i) {
            if (!whole[t] && !back[t][i]) continue;
            int32_t into = whole[t] ? 0 : trials[t].part_parent[i];
            merges.emplace_back(trials[t].parts[i], trials[t].parts[into]);
        }
    // A split all of whose parts merge back is the zone as it was. Its feeder is put back
    // before the merges, which renumber it when it was a part of another split.
    std::vector<char> collapses(trials.size(), 0);
    for (size_t t = 0; t < trials.size(); ++t) {
        collapses[t] = whole[t] || std::count(back[t].begin() + 1, back[t].end(), 1) + 1 ==
                                       static_cast<std::ptrdiff_t>(back[t].size());
        if (!collapses[t]) continue;
        const int32_t z = trials[t].parts[0];
        supply.parent[z] = trials[t].parent;
        request.root[z] = trials[t].root;
        supply.inlets[z] = trials[t].inlets;
    }
    std::sort(merges.begin(), merges.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
    for (const auto& [from, into] : merges) {
        mergeBack(from, into, held, request, supply);
        held.failed_splits[into] = 1;
        actions.push_back(actionText(text::action_unsplit, from + label_offset, into + label_offset));
    }
    const auto moved = [&](int32_t position) {
        int32_t below = 0;
        for (const auto& merge : merges) below += merge.first < position;
        return position - below;
    };
    std::vector<SplitTrial> left;
    for (size_t t = 0; t < trials.size(); ++t) {
        SplitTrial trial = trials[t];
        std::vector<int32_t> kept_index(trial.parts.size(), -1);
        SplitTrial still = trial;
        still.parts.clear();
        still.part_parent.clear();
        for (size_t i = 0; i < trial.parts.size(); ++i) {
            if (i > 0 && (whole[t] || back[t][i])) continue;
            kept_index[i] = static_cast<int32_t>(still.parts.size());
            still.parts.push_back(moved(trial.parts[i]));
            // A part's feeder that merged back has become the part it merged into.
            int32_t feeder = trial.part_parent[i];
            while (feeder >= 0 && kept_index[feeder] < 0) feeder = trial.part_parent[feeder];
            still.part_parent.push_back(feeder < 0 ? -1 : kept_index[feeder]);
        }
        if (!collapses[t]) {
            // The kept part is fed as the zone was, from a position the merges may have moved.
            still.parent = supply.parent[still.parts[0]];
            left.push_back(std::move(still));
            continue;
        }
        // Back to the zone as it was, which has failed a split.
        held.formed[still.parts[0]] = trial.formed;
        held.failed_splits[still.parts[0]] = trial.failed_splits + 1;
    }
    trials = std::move(left);
    if (!merges.empty()) assignRoles(request, supply);
    return !merges.empty();
}

}  // namespace wdn
