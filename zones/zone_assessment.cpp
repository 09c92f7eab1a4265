/*
 * Works out, zone by zone, how a zoning of a pipe network performs once its boundary links are
 * shut apart from a few inlets. findBoundaryLinks comes first, since it sizes the LinkRoles
 * vectors that measureZones, countZonePairs and chooseInlets index by link. measureZones then
 * creates the per-zone records that chooseInlets, addRunDemands and measureAfterClosing fill in
 * further. chooseInlets turns mean flows into the set of links to keep open or close.
 * measureAfterClosing compares a run before closing with one after it and sets the checks, one of
 * which rests on the component count from measureZones.
 */
#include "zones/zone_assessment.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace wdn {

namespace {

// A negative position stands for an end without a known node, so callers test this before using
// either end as an index.
bool knownEnds(const ZoneLink& link) { return link.start >= 0 && link.end >= 0; }

// Union-find over node positions.
int32_t findRoot(std::vector<int32_t>& parent, int32_t node) {
    while (parent[node] != node) {
        // Path halving: each visited node is pointed at its grandparent, which shortens later
        // searches. This is why a lookup needs write access to parent.
        parent[node] = parent[parent[node]];
        node = parent[node];
    }
    return node;
}

}  // namespace

void findBoundaryLinks(const ZoneModel& model, LinkRoles& roles) {
    const size_t links = model.links.size();
    roles.boundary.assign(links, 0);
    roles.inflow_end.assign(links, 0.0);
    roles.inlet_of.assign(links, -1);
    roles.closed.assign(links, 0);
    roles.refused.assign(links, 0);
    for (size_t i = 0; i < links; ++i) {
        const ZoneLink& link = model.links[i];
        // The short circuit keeps a negative end from being used as an index, so a link with an
        // unknown end is not a boundary link.
        roles.boundary[i] = knownEnds(link) && model.nodes[link.start].zone != model.nodes[link.end].zone;
    }
}

std::vector<int32_t> countComponents(const ZoneModel& model, const std::vector<int32_t>& group, int32_t group_count) {
    std::vector<int32_t> parent(model.nodes.size());
    std::iota(parent.begin(), parent.end(), 0);
    for (const ZoneLink& link : model.links) {
        // Merging stays within one group, so no set spans two groups and a root's group holds for
        // its whole set.
        if (!knownEnds(link) || group[link.start] != group[link.end]) continue;
        parent[findRoot(parent, link.start)] = findRoot(parent, link.end);
    }
    std::vector<int32_t> components(group_count, 0);
    // One root remains per connected set, so counting roots by group counts components. Nodes with
    // a negative group are left out, and a group without nodes keeps 0. With nodes 0, 1 and 2
    // linked and 3 alone in the same group, two roots remain and the count is 2.
    for (size_t i = 0; i < model.nodes.size(); ++i)
        if (findRoot(parent, static_cast<int32_t>(i)) == static_cast<int32_t>(i) && group[i] >= 0) ++components[group[i]];
    return components;
}

std::vector<ZoneFigures> measureZones(const ZoneModel& model, const LinkRoles& roles) {
    std::vector<ZoneFigures> zones(model.zone_labels.size());
    for (size_t z = 0; z < zones.size(); ++z) zones[z].label = model.zone_labels[z];
    std::vector<int32_t> group(model.nodes.size());
    for (size_t i = 0; i < model.nodes.size(); ++i) {
        const ZoneNode& node = model.nodes[i];
        ZoneFigures& zone = zones[node.zone];
        group[i] = node.zone;
        if (node.kind == NodeKind::junction) ++zone.junctions;
        if (node.kind == NodeKind::reservoir) ++zone.reservoirs;
        if (node.kind == NodeKind::tank) ++zone.tanks;
        zone.base_demand += node.base_demand;
    }
    for (size_t i = 0; i < model.links.size(); ++i) {
        const ZoneLink& link = model.links[i];
        if (!knownEnds(link)) continue;
        const int32_t start_zone = model.nodes[link.start].zone;
        const int32_t end_zone = model.nodes[link.end].zone;
        if (roles.boundary[i]) {
            // Half goes to each side so that the zones' lengths add up to the total length of the
            // links with known ends.
            zones[start_zone].pipe_length += link.length / 2;
            zones[end_zone].pipe_length += link.length / 2;
            ++zones[start_zone].boundary_links;
            ++zones[end_zone].boundary_links;
        } else {
            zones[start_zone].pipe_length += link.length;
        }
    }
    const std::vector<int32_t> components =
        countComponents(model, group, static_cast<int32_t>(model.zone_labels.size()));
    for (size_t z = 0; z < zones.size(); ++z) zones[z].components = components[z];
    return zones;
}

std::vector<ZonePair> countZonePairs(const ZoneModel& model, const LinkRoles& roles) {
    std::map<std::pair<int32_t, int32_t>, ZonePair> pairs;
    for (size_t i = 0; i < model.links.size(); ++i) {
        if (!roles.boundary[i]) continue;
        const ZoneLink& link = model.links[i];
        const int32_t a = model.nodes[link.start].zone;
        const int32_t b = model.nodes[link.end].zone;
        // Ordering the two positions makes direction irrelevant: a link from zone 2 to zone 0 and
        // one from 0 to 2 both land in {0, 2}, giving links = 2. The map also returns the pairs
        // sorted by first, then second.
        ZonePair& pair = pairs[{std::min(a, b), std::max(a, b)}];
        pair.first = std::min(a, b);
        pair.second = std::max(a, b);
        ++pair.links;
        pair.diameter_sum += link.diameter;
    }
    std::vector<ZonePair> result;
    for (const auto& [key, pair] : pairs) result.push_back(pair);
    return result;
}

void chooseInlets(const ZoneModel& model, const std::vector<double>& mean_flow, int feeds, LinkRoles& roles,
                  std::vector<ZoneFigures>& zones) {
    // (inflow, link) of every boundary link into each zone it touches.
    std::vector<std::vector<std::pair<double, int32_t>>> candidates(zones.size());
    roles.inlet_of.assign(model.links.size(), -1);
    for (size_t i = 0; i < model.links.size(); ++i) {
        if (!roles.boundary[i]) continue;
        const ZoneLink& link = model.links[i];
        roles.inflow_end[i] = mean_flow[i];
        // Positive flow runs from start to end, so the start zone gets the figure negated: a mean
        // flow of -3 is -3 for the end zone and +3 for the start zone. One side at most is
        // positive, so no link becomes the inlet of two zones.
        candidates[model.nodes[link.end].zone].emplace_back(mean_flow[i], static_cast<int32_t>(i));
        candidates[model.nodes[link.start].zone].emplace_back(-mean_flow[i], static_cast<int32_t>(i));
    }
    for (size_t z = 0; z < zones.size(); ++z) {
        auto& list = candidates[z];
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        zones[z].inlets.clear();
        for (const auto& [inflow, link] : list) {
            // The list is in descending order, so the first inflow that is not positive ends the
            // search. A zone may get fewer than feeds inlets, or none.
            if (static_cast<int>(zones[z].inlets.size()) >= feeds || !(inflow > 0.0)) break;
            zones[z].inlets.push_back(link);
            roles.inlet_of[link] = static_cast<int32_t>(z);
        }
    }
    // Done after all zones have chosen, because a link that one zone passes over may be its
    // neighbour's inlet. A boundary link with zero mean flow feeds neither side and is closed.
    for (size_t i = 0; i < model.links.size(); ++i) roles.closed[i] = roles.boundary[i] && roles.inlet_of[i] < 0;
}

double modularity(const ZoneModel& model) {
    const size_t zone_count = model.zone_labels.size();
    std::vector<double> inside(zone_count, 0.0);
    std::vector<double> degree(zone_count, 0.0);
    double edges = 0.0;
    for (const ZoneLink& link : model.links) {
        if (!knownEnds(link)) continue;
        const int32_t a = model.nodes[link.start].zone;
        const int32_t b = model.nodes[link.end].zone;
        edges += 1.0;
        degree[a] += 1.0;
        degree[b] += 1.0;
        if (a == b) inside[a] += 1.0;
    }
    if (edges == 0.0) return no_value;
    double q = 0.0;
    for (size_t z = 0; z < zone_count; ++z) {
        const double share = degree[z] / (2.0 * edges);
        // Two zones with 2 inside links each and 1 link between them give edges = 5 and degree 5
        // each, so q = 2 * (2/5 - 0.5 * 0.5) = 0.3.
        q += inside[z] / edges - share * share;
    }
    return q;
}

double imbalance(const std::vector<double>& values) {
    if (values.empty()) return no_value;
    const double total = std::accumulate(values.begin(), values.end(), 0.0);
    const double mean = total / static_cast<double>(values.size());
    if (mean == 0.0) return no_value;
    return *std::max_element(values.begin(), values.end()) / mean;
}

void addRunDemands(const ZoneModel& model, const HydraulicResult& run, std::vector<ZoneFigures>& zones) {
    for (size_t i = 0; i < model.nodes.size(); ++i) {
        if (model.nodes[i].kind != NodeKind::junction) continue;
        ZoneFigures& zone = zones[model.nodes[i].zone];
        zone.mean_demand += run.mean_demand[i];
        // Clamped per junction before summing, so an inflow at one junction does not offset
        // another's demand; mean_demand keeps the sign.
        zone.consumer_demand += std::max(run.mean_requested[i], 0.0);
        zone.demand_volume += run.demand_volume[i];
    }
}

std::vector<DemandDelivery> demandDelivery(const ZoneModel& model, const HydraulicResult& run, size_t zone_count) {
    std::vector<DemandDelivery> zones(zone_count);
    for (size_t i = 0; i < model.nodes.size(); ++i) {
        if (!(run.mean_requested[i] > 0.0)) continue;
        zones[model.nodes[i].zone].requested += run.mean_requested[i];
        zones[model.nodes[i].zone].delivered += run.mean_delivered[i];
    }
    return zones;
}

void measureAfterClosing(const ZoneModel& model, const HydraulicResult& before, const HydraulicResult& after,
                         const std::vector<char>& reached, std::vector<ZoneFigures>& zones) {
    for (ZoneFigures& zone : zones) {
        zone.cut_off_nodes = 0;
        zone.unsupplied_junctions = 0;
        zone.min_pressure = no_value;
        zone.min_pressure_node = -1;
        zone.low_pressure_junctions = 0;
        zone.low_pressure_met_before = 0;
    }
    for (size_t i = 0; i < model.nodes.size(); ++i) {
        ZoneFigures& zone = zones[model.nodes[i].zone];
        if (!reached[i]) ++zone.cut_off_nodes;
        zone.unsupplied_junctions += after.unsupplied[i] != 0;
        if (after.low_pressure[i]) {
            ++zone.low_pressure_junctions;
            zone.low_pressure_met_before += !before.low_pressure[i];
        }
        const double pressure = after.min_pressure[i];
        // A NaN taken as the first minimum would stay, since no later pressure compares as less
        // than NaN.
        if (std::isnan(pressure)) continue;
        if (zone.min_pressure_node < 0 || pressure < zone.min_pressure) {
            zone.min_pressure = pressure;
            zone.min_pressure_node = static_cast<int32_t>(i);
            zone.min_pressure_time = after.min_pressure_time[i];
        }
    }
    const std::vector<DemandDelivery> delivery_before = demandDelivery(model, before, zones.size());
    const std::vector<DemandDelivery> delivery_after = demandDelivery(model, after, zones.size());
    for (size_t z = 0; z < zones.size(); ++z) {
        ZoneFigures& zone = zones[z];
        zone.delivered_before = before.completed ? delivery_before[z].share() : no_value;
        zone.delivered_after = after.completed ? delivery_after[z].share() : no_value;
        zone.checks.connected = zone.components == 1;
        zone.checks.supplied = after.completed && zone.cut_off_nodes == 0 && zone.unsupplied_junctions == 0;
        // Needs both runs, as it counts junctions that met the required pressure before closing
        // and fall below it after. Those already low before do not fail the zone.
        zone.checks.pressure_kept = after.completed && before.completed && zone.low_pressure_met_before == 0;
        zone.checks.delivered =
            after.completed && !(delivery_after[z].share() < delivered_share_needed);  // a zone asking for nothing passes
    }
}

}  // namespace wdn
