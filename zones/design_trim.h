#pragma once

#include <cstdint>
#include <vector>

#include "zones/design_feeding.h"

namespace wdn {

// Tries of the trim once the design passes: the first over every zone, the next (after the
// check failed the one before) without the zones that keepOutOfBalance marks from that check
// and with moves of fewer nodes each, which the check fails less often: a large branch moved
// is fed from its new zone over links that fed little of it.
inline constexpr int32_t trim_tries = 2;
inline constexpr int32_t trim_most_nodes[trim_tries] = {256, 32};

struct TrimmedBorders {
    int32_t nodes = 0;        // nodes moved
    int32_t links_fewer = 0;  // boundary links fewer than before
};

// Once the design passes: border nodes move to a neighbouring zone where that leaves fewer
// boundary links (links with known ends between two zones, closed in the file or not). A
// node moves with the nodes that only it joins to the rest of its zone (a dangling branch;
// `most_nodes` at most in all), so the zone it leaves stays one piece over the joining links,
// and the zone that takes them gets them over a joining link. Sources and both ends of every
// inlet stay, so every zone keeps its supply and the supply tree is as it was; a move that
// would make a border link of a check valve or a control valve, take a zone's last junction,
// or take a zone's consumer demand above the larger of the balance bound and the heaviest
// zone's demand now (over the mean of the zones that hold a junction, the trunk left out) is
// not made; only zones that hold a junction take. The moves come in sequences: each step the
// move of most links fewer that the bound allows (also of up to two links more), then from
// the heavier zone to the lighter, then of fewer nodes; each node once a sequence; cut back
// to where the links were fewest; sequences while one gains. The trunk (`trunk_zone`, -1 for
// none) and the zones marked in `kept_out` (per zone position, shorter for none) neither give
// nor take. The zones as they were go to `before` when anything moved.
TrimmedBorders trimBorders(double balance, int32_t trunk_zone, const std::vector<char>& kept_out, int32_t most_nodes,
                           SupplyRequest& request, Supply& supply, std::vector<int32_t>& before);

}  // namespace wdn
