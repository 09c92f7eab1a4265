/*
 * Turns a zone model and its assessment into the figures and names that a report or map shows,
 * without changing either. Figures that do not exist come back as no_value, so callers must test
 * for it before printing. Links used for paths and boundary marks need both ends known, as their
 * node numbers are used as indexes directly.
 */
#include "zones/feature_figures.h"

#include <algorithm>

#include "zones/messages.h"
#include "zones/report_texts.h"

namespace wdn {

namespace page = report_texts;
namespace text = zones_messages;

// Kinds other than reservoir and tank are named as junctions.
std::string_view nodeKindName(NodeKind kind) {
    if (kind == NodeKind::reservoir) return page::kind_reservoir;
    if (kind == NodeKind::tank) return page::kind_tank;
    return page::kind_junction;
}

std::string_view linkKindName(LinkKind kind) {
    if (kind == LinkKind::pump) return page::kind_pump;
    if (kind == LinkKind::valve) return page::kind_valve;
    return page::kind_pipe;
}

// The order decides: a boundary link that serves as an inlet is an inlet even when it is also
// marked refused. A negative inlet_of means it feeds no zone.
BoundaryRole boundaryRole(const ZoneAssessment& a, size_t link) {
    if (!a.roles.boundary[link]) return BoundaryRole::inside;
    if (a.roles.inlet_of[link] >= 0) return BoundaryRole::inlet;
    if (a.roles.refused[link]) return BoundaryRole::cannot_close;
    return BoundaryRole::closed;
}

std::string_view boundaryRoleName(BoundaryRole role) {
    switch (role) {
        case BoundaryRole::inside: return page::role_name_inside;
        case BoundaryRole::inlet: return page::role_name_inlet;
        case BoundaryRole::closed: return page::role_name_closed;
        case BoundaryRole::cannot_close: return page::role_name_cannot_close;
    }
    // Reached only by a value outside the listed roles, which gets an empty name.
    return {};
}

std::vector<char> boundaryNodes(const ZoneAssessment& a) {
    std::vector<char> marked(a.model.nodes.size(), 0);
    for (size_t i = 0; i < a.model.links.size(); ++i) {
        if (!a.roles.boundary[i]) continue;
        marked[a.model.links[i].start] = 1;
        marked[a.model.links[i].end] = 1;
    }
    return marked;
}

double lowestPressureAfter(const ZoneAssessment& a, size_t node) {
    // Nodes beyond either vector, or not reached, have no pressure to give.
    if (node >= a.reached.size() || !a.reached[node] || node >= a.after.min_pressure.size()) return no_value;
    return a.after.min_pressure[node];
}

MapBounds mapBounds(const ZoneModel& model) {
    MapBounds bounds;
    bool first = true;
    const auto include = [&](const MapPoint& p) {
        // The first point sets all four bounds, so the origin is not drawn in by default values; a
        // model without points keeps the defaults.
        if (first) {
            bounds = {p.x, p.y, p.x, p.y};
            first = false;
        }
        bounds.min_x = std::min(bounds.min_x, p.x);
        bounds.max_x = std::max(bounds.max_x, p.x);
        bounds.min_y = std::min(bounds.min_y, p.y);
        bounds.max_y = std::max(bounds.max_y, p.y);
    };
    for (const ZoneNode& node : model.nodes) include(node.position);
    // Bends can lie outside the box around the nodes.
    for (const ZoneLink& link : model.links)
        for (const MapPoint& p : link.vertices) include(p);
    return bounds;
}

std::vector<MapPoint> linkPath(const ZoneModel& model, const ZoneLink& link) {
    std::vector<MapPoint> path;
    path.push_back(model.nodes[link.start].position);
    path.insert(path.end(), link.vertices.begin(), link.vertices.end());
    path.push_back(model.nodes[link.end].position);
    return path;
}

double zoneLowestPressure(const ZoneFigures& zone) {
    // A negative node number means no node supplied a lowest pressure.
    return zone.min_pressure_node >= 0 ? zone.min_pressure : no_value;
}

bool linkCompleted(const ZoneModel& model, const ZoneLink& link) {
    // Unlike linkPath, allows for a link with an unknown end.
    return (link.start >= 0 && model.nodes[link.start].completed) || (link.end >= 0 && model.nodes[link.end].completed);
}

std::string failedZoneChecks(const ZoneFigures& zone) {
    std::string failed;
    // The separator goes in only before a second or later name, so a zone that passes everything
    // gives an empty string.
    const auto fail = [&](std::string_view check) {
        if (!failed.empty()) failed += text::check_list_separator;
        failed += check;
    };
    if (!zone.checks.connected) fail(text::check_connected);
    if (!zone.checks.supplied) fail(text::check_supplied);
    if (!zone.checks.pressure_kept) fail(text::check_pressure_kept);
    if (!zone.checks.delivered) fail(text::check_delivered);
    return failed;
}

}  // namespace wdn
