#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "zones/design_feeding.h"
#include "zones/design_zones.h"

namespace wdn {

// Per zone position: how many zones as formed it holds (more than 1 after a merge), and how
// many of its splits did not hold.
struct HeldZones {
    std::vector<int32_t> formed;
    std::vector<int32_t> failed_splits;
    explicit HeldZones(int32_t zone_count);
    // Follows mergeZone: `from` joins `into`, positions above `from` move down.
    void merge(int32_t from, int32_t into);
    // Follows a repair round's merges.
    void follow(const std::vector<std::pair<int32_t, int32_t>>& merges);
};

// A zone split again in two: the half nearer the supply keeps the zone's position, the other
// is a new zone at the last position. What the zone was is kept to restore it when the split
// does not hold.
struct SplitTrial {
    int32_t kept = -1;
    int32_t added = -1;
    int32_t parent = -1;
    char root = 0;
    int32_t formed = 0;
    int32_t failed_splits = 0;
    std::vector<int32_t> inlets;
};

// When every zone passes: splits every zone that holds more than one zone as formed and at
// least two demand junctions into two connected halves, by contiguous bisection of its graph
// over several seeds and two link weightings (the zoning's and the links' mean flow), into
// equal halves and, for a zone of n > 2 zones as formed, into 1/n and the rest. The half that
// holds a source or the zone's inlets keeps them; a half that has neither is fed from the
// other through its links of most mean inflow, up to `max_inlets`. The bisections are ranked
// by the mean flow of the unchanged network through the border links that close, least
// first; a zone whose splits failed before takes the next in that order. What was done, in
// words, goes to `actions`.
std::vector<SplitTrial> splitMergedZones(HeldZones& held, const ZoningRequest& zoning, int32_t max_inlets, int32_t label_offset,
                                         SupplyRequest& request, Supply& supply, std::vector<std::string>& actions);

// After the check of the split design (`failing` per zone position): when any zone fails,
// merges every split back, so that the design is again the one that passed. The splits of
// which a half, or a zone a half feeds, fails count as failed (all of them when none does)
// and are not tried again with the same border. Whether any was merged back.
bool undoFailedSplits(HeldZones& held, const std::vector<SplitTrial>& trials, const std::vector<char>& failing,
                      int32_t label_offset, SupplyRequest& request, Supply& supply,
                      std::vector<std::string>& actions);

}  // namespace wdn
