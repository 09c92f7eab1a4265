#pragma once

// Moves of vertices together with the branches they hold, for zonings whose zones are each
// one connected piece; vertices of zone -1 belong to none and are left alone.

#include <cstdint>
#include <vector>

#include "partition/contiguous_kway.h"

namespace wdn {

// The vertices that must leave v's zone with v for what stays to be one piece: none when it
// stays whole without v; else every piece of the zone without v but the largest, found by
// searches from v's neighbours side by side whose work is that of the branch, not of the
// zone. `seen_by` (per vertex, every entry -1) is left as it was. False when v is all of its
// zone.
bool branchOf(const RealGraph& graph, const std::vector<int32_t>& zone, int32_t v, std::vector<int32_t>& seen_by,
              std::vector<int32_t>& branch);

// Lowers the heaviest zone while it is above `limit` by chains of moves that single moves
// toward the lightest zone cannot make, as where every vertex that could leave the heaviest
// zone is heavier than the room of its neighbours: the heaviest zone hands a border vertex,
// with the branch it holds, to a neighbouring zone; a zone taken to the heaviest load or above
// hands one of its own vertices on in turn, to any neighbouring zone (the first one too), up to
// `longest` moves. A chain is taken when every zone it changed ends lighter than the heaviest
// was, so the zones' loads in descending order fall with each chain and the chains end. The
// shortest chain is found first, and of moves alike the one into the lighter zone. Vertices
// marked in `fixed` (empty for none) never move; only zones marked in `takes` give or take
// (its size is the zone count). The searches are bounded by counts of vertices looked at,
// each search and all of a call (a few per vertex of the graph beyond a fixed amount), so the
// result depends on the input alone. How many times a vertex moved.
int32_t chainHeaviestZones(const RealGraph& graph, const std::vector<char>& fixed, const std::vector<char>& takes,
                           double limit, int32_t longest, std::vector<int32_t>& zone);

}  // namespace wdn
