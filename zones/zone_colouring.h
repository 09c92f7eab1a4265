#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zones/zone_assessment.h"

namespace wdn {

// A colour index per zone such that zones joined by a boundary link never share one, found
// by DSatur (the zone with the most differently coloured neighbours first, then the one
// with the most neighbours, then the lower position); each takes the colour of the first
// nine (Tol's muted scheme) that no neighbour has and that is used least so far (the lowest
// of those tied), or, when neighbours hold all nine, the lowest index no neighbour has.
// `pairs` are the zone pairs joined by boundary links.
std::vector<int32_t> colourZones(size_t zone_count, const std::vector<ZonePair>& pairs);

// The colour of index c: Paul Tol's muted and light palettes (colour-blind safe) first,
// then hues spread by the golden angle, so that any number of indices get distinct colours.
std::string paletteColour(int32_t c);

}  // namespace wdn
