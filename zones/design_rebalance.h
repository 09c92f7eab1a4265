#pragma once

#include <cstdint>
#include <vector>

#include "zones/design_feeding.h"
#include "zones/design_zones.h"

namespace wdn {

// Tries of the balancing after the repair: the first toward the balance bound, each next one
// (after the check failed the one before) half as far from the heaviest zone's demand.
inline constexpr int32_t balance_steps = 3;

// After the repair, once every zone passes: the zoning's balancing and lowering of the cut
// (every zone kept one piece) run on the design's zones, toward a limit `step` steps short
// of the balance bound. Sources and both ends of every inlet stay where they are (the moves
// of those are left out), so that each zone keeps its supply and the supply tree stays as it
// is; the other moves are taken only when no zone ends in more pieces than before. The trunk, when there is one, is zone 0 and
// stays as it is. How many nodes moved (0: nothing taken); the zones as they were go to
// `before`.
int32_t balanceDesignZones(const ZoningRequest& zoning, bool has_trunk, int32_t step, SupplyRequest& request,
                           Supply& supply, std::vector<int32_t>& before);

// Puts the zones back as they were before the balancing.
void undoBalance(const std::vector<int32_t>& before, SupplyRequest& request, Supply& supply);

}  // namespace wdn
