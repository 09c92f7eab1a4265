#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zones/zone_run.h"

namespace wdn {

// The figures of single nodes, links and zones that the map, the report's table and the
// GIS layers show alike.

std::string_view nodeKindName(NodeKind kind);
std::string_view linkKindName(LinkKind kind);

// What the assessment made of a link: inside a zone, or on a boundary kept open as a zone's
// inlet, closed, or left open because the engine cannot close it (a check valve).
enum class BoundaryRole { inside, inlet, closed, cannot_close };
BoundaryRole boundaryRole(const ZoneAssessment& assessment, size_t link);
std::string_view boundaryRoleName(BoundaryRole role);

// Per node: an end of a boundary link.
std::vector<char> boundaryNodes(const ZoneAssessment& assessment);

// The lowest pressure of the run after closing; NaN for a node no source reaches, whose
// figure from the engine means nothing.
double lowestPressureAfter(const ZoneAssessment& assessment, size_t node);

// The smallest box around every node and every vertex; all 0 for a model without nodes.
struct MapBounds {
    double min_x = 0.0, min_y = 0.0, max_x = 0.0, max_y = 0.0;
};
MapBounds mapBounds(const ZoneModel& model);

// A link's points from its start node through its vertices to its end node.
std::vector<MapPoint> linkPath(const ZoneModel& model, const ZoneLink& link);

// The lowest junction pressure of the zone after closing; NaN when it has none.
double zoneLowestPressure(const ZoneFigures& zone);

// A link drawn to or from a node whose coordinates were completed.
bool linkCompleted(const ZoneModel& model, const ZoneLink& link);

// The checks that a zone fails (ZoneChecks), joined by ", "; empty when it works as a DMA.
std::string failedZoneChecks(const ZoneFigures& zone);

}  // namespace wdn
