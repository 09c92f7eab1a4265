#pragma once

#include <cstdint>
#include <vector>

#include "zones/design_feeding.h"
#include "zones/design_zones.h"

namespace wdn {

// Tries of the balancing after the repair: the first toward the balance bound, each next one
// (after the check failed the one before) half as far from the heaviest zone's demand, and
// without the zones that keepOutOfBalance marks from that check.
inline constexpr int32_t balance_steps = 3;

// After the repair, once every zone passes: the zoning's balancing and lowering of the cut
// (every zone kept one piece) run on the design's zones, toward a limit `step` steps short
// of the balance bound. Sources and both ends of every inlet stay where they are (the moves
// of those are put back), so that each zone keeps its supply and the supply tree stays as it
// is; where a zone comes apart for a node put back, the moves around its stray pieces are
// put back as well, until no zone is in more pieces than before. Then peelHeaviestZones
// moves what the refinement could not around the pinned nodes. The moves are taken when no
// zone ends heavier than the heaviest was, and the heaviest lighter where it was above the
// bound. The bound is over the mean of the zones that
// hold a junction. The zones marked in `kept_out` (per zone position; shorter or empty for
// none; keepOutOfBalance after a failed step) neither give nor take. The trunk, when
// there is one, is zone 0 and stays as it is. How many nodes moved (0: nothing taken); the
// zones as they were go to `before`.
int32_t balanceDesignZones(const ZoningRequest& zoning, bool has_trunk, int32_t step,
                           const std::vector<char>& kept_out, SupplyRequest& request, Supply& supply,
                           std::vector<int32_t>& before);

// Vertices of demand leave the heaviest zone while it is above `limit`, each with the branch
// that only it holds to the zone (every piece the zone would fall into without it but the
// largest, found by searches whose work is that of the branch), to its lightest neighbouring
// zone marked in `district` (the more strongly linked on ties) that they leave lighter than
// the heaviest was; vertices marked `fixed` stay, and so does a vertex whose branch holds one. A neighbour taken above the limit gives on
// in turn, so weight passes along chains of zones around the fixed vertices; the heaviest
// zone that still has something to give goes first. Every move lowers the sum of the squared
// loads, so the moves end; none makes the heaviest zone heavier. `zone` per vertex,
// 0..district.size()-1, each zone one piece. How many times a vertex moved.
int32_t peelHeaviestZones(const RealGraph& graph, const std::vector<char>& fixed, const std::vector<char>& district,
                          double limit, std::vector<int32_t>& zone);

// After the check of a balancing step failed (`failing` per zone position): the zones that
// failed, every zone that feeds them up the supply tree and every zone fed through them are
// marked in `kept_out`, which grows to the zone count; earlier marks stay. A zone's pressure
// hangs on the water its feeders and the zones it feeds draw through it: a zone kept out
// alone failed the next step again beside those that took nodes.
void keepOutOfBalance(const std::vector<char>& failing, const Supply& supply, std::vector<char>& kept_out);

// Puts the zones back as they were before the balancing.
void undoBalance(const std::vector<int32_t>& before, SupplyRequest& request, Supply& supply);

}  // namespace wdn
