#include "zones/design_rebalance.h"

namespace wdn {

int32_t balanceDesignZones(const ZoningRequest& zoning, bool has_trunk, SupplyRequest& request, Supply& supply,
                           std::vector<int32_t>& before) {
    const ZoneModel& model = *request.model;
    const int32_t trunk_zones = has_trunk ? 1 : 0;
    Zoning zones;
    zones.zone_count = request.zone_count - trunk_zones;
    zones.zone.reserve(request.zone.size());
    for (size_t v = 0; v < request.zone.size(); ++v)
        zones.zone.push_back(zoning.left_out[v] ? -1 : request.zone[v] - trunk_zones);
    const int32_t moves = refineZones(zoning, zones);
    if (moves == 0) return 0;
    const auto moved = [&](int32_t v) { return zones.zone[v] >= 0 && zones.zone[v] + trunk_zones != request.zone[v]; };
    for (size_t v = 0; v < request.zone.size(); ++v)
        if (request.base->source[v] && moved(static_cast<int32_t>(v))) return 0;
    for (const std::vector<int32_t>& inlets : supply.inlets)
        for (const int32_t link : inlets)
            if (moved(model.links[link].start) || moved(model.links[link].end)) return 0;
    before = request.zone;
    for (size_t v = 0; v < request.zone.size(); ++v)
        if (zones.zone[v] >= 0) request.zone[v] = zones.zone[v] + trunk_zones;
    assignRoles(request, supply);
    return moves;
}

void undoBalance(const std::vector<int32_t>& before, SupplyRequest& request, Supply& supply) {
    request.zone = before;
    assignRoles(request, supply);
}

}  // namespace wdn
