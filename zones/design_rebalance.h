#pragma once

#include <cstdint>
#include <vector>

#include "zones/design_feeding.h"
#include "zones/design_zones.h"

namespace wdn {

// After the repair, once every zone passes: the zoning's refinement (every zone kept one
// piece, toward the balance bound and a smaller cut) run on the design's zones. It is taken
// only when every source and both ends of every inlet stay in their zones, so that each zone
// keeps its supply and the supply tree stays as it is. The trunk, when there is one, is zone
// 0 and stays as it is. How many nodes moved (0: nothing taken); the zones as they were go to
// `before`.
int32_t balanceDesignZones(const ZoningRequest& zoning, bool has_trunk, SupplyRequest& request, Supply& supply,
                           std::vector<int32_t>& before);

// Puts the zones back as they were before the balancing.
void undoBalance(const std::vector<int32_t>& before, SupplyRequest& request, Supply& supply);

}  // namespace wdn
