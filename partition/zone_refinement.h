#pragma once

// Refinements of a zoning whose zones are each one connected piece. Both keep every zone one
// piece and never empty one. A zone's load is the sum of its vertices' weights; vertices of
// zone -1 belong to none and are left alone.

#include <cstdint>
#include <vector>

#include "partition/contiguous_kway.h"

namespace wdn {

// Moves weight from zones above `limit` towards lighter ones until every zone is within it or
// nothing more can move: along a shortest chain of neighbouring zones from the heaviest zone
// to the nearest one with room, each zone hands its successor vertices at their common
// border. No zone ends above the limit that was not above it before, nor heavier than it was.
// How many vertices moved.
int32_t balanceZones(const RealGraph& graph, std::vector<int32_t>& zone, int32_t zone_count, double limit);

// Lowers the cut weight without taking a zone above `limit`: single vertices go to the
// neighbouring zone they are more strongly linked to. (With every zone one piece, a border
// crosses a dead-end branch only around a zone that lies wholly inside it, at the cost of one
// link; the balancing moves such branches whole.) How many vertices moved.
int32_t lowerCut(const RealGraph& graph, std::vector<int32_t>& zone, int32_t zone_count, double limit);

// The number of pieces of each zone: 0 for an empty one.
std::vector<int32_t> piecesPerZone(const RealGraph& graph, const std::vector<int32_t>& zone, int32_t zone_count);

// Draws the border of each pair of neighbouring zones anew: METIS divides the two as one into
// two connected halves within the limit, and the halves replace the pair when fewer links
// cross between them. Pairs with the longest borders first; a pair joined by one link is left.
// How many vertices moved.
int32_t resplitPairs(const RealGraph& graph, std::vector<int32_t>& zone, int32_t zone_count, double limit,
                     int32_t seed);

}  // namespace wdn
