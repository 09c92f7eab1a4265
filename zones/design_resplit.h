#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "zones/design_check.h"
#include "zones/design_feeding.h"
#include "zones/design_zones.h"
#include "zones/zone_assessment.h"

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

// A zone split again into connected parts, fed as a supply tree: the kept part (first) keeps
// the zone's position; the others are new zones at the last positions, in supply order. What
// the zone was is kept to restore it when the split does not hold.
struct SplitTrial {
    std::vector<int32_t> parts;        // zone positions, the kept part first
    std::vector<int32_t> part_parent;  // per part: the part that feeds it, -1 when fed from outside or a source
    int32_t parent = -1;
    char root = 0;
    int32_t formed = 0;
    int32_t failed_splits = 0;
    std::vector<int32_t> inlets;
};

// When every zone passes: splits every zone that holds n > 1 zones as formed and at least two
// demand junctions into up to n connected parts of demand each, by METIS's contiguous k-way
// on its graph over several seeds and two link weightings (the zoning's and the links' mean
// flow): n parts at the first try, half as many at each next one, down to 2 (then also 1/n
// and the rest), fewer where no division into as many works. The part that holds the zone's
// first inlet (else a reservoir or an inflow, else a tank) keeps its position; a part that
// holds a reservoir, an inflow or other inlets of the zone keeps them; every other part, also
// one whose only sources are tanks (which empty once their fill is cut off), is fed from the
// neighbouring part one step nearer those, through its links of most mean inflow, up to
// `max_inlets`. The divisions of a part count are ranked by
// the mean flow of the unchanged network through the border links that close, least first; a
// zone whose splits with as many parts failed before takes the next in that order that
// differs materially from those (distinctDivisions); in two parts, where none is left, uneven
// halves (a third and two thirds of the demand) follow. What was done, in words, goes to
// `actions`.
// A zone marked in `failing` (per zone position, may be empty) is left as it is.
std::vector<SplitTrial> splitMergedZones(HeldZones& held, const ZoningRequest& zoning, int32_t max_inlets,
                                         int32_t label_offset, SupplyRequest& request, Supply& supply,
                                         std::vector<std::string>& actions, const std::vector<char>& failing = {});

// Of the divisions of one area into `parts` (per member, its part 0..parts-1), ranked best
// first: those that differ materially from every one kept before them, by position in
// `ranked`. A division that places a node or two (or less than a twentieth of the area) apart
// from one ranked higher is left out: it would fail as that one did, so a zone's next try is
// a different border.
std::vector<size_t> distinctDivisions(const std::vector<std::vector<int32_t>>& ranked, int32_t parts);

// Splits of heavy zones in the design's whole run.
inline constexpr int32_t heavy_split_tries = 4;

// When the design has fewer zones than requested and no merged zone is left to split: each
// zone of `heavy` (positions, heaviest first), while `tries_left` (for the whole design)
// lasts, tries one border more than a merged zone's own tries (a zone as formed: one border),
// the next in the rank order of splitMergedZones, in two parts where it holds one zone as
// formed. One border more only: where a heavy zone's first one failed, its next ones failed
// too on the shared networks, each at the cost of two check rounds. The splits made, as
// splitMergedZones makes them, to be settled by settleSplits.
std::vector<SplitTrial> splitHeavyZones(HeldZones& held, const std::vector<int32_t>& heavy, int32_t& tries_left,
                                        const ZoningRequest& zoning, int32_t max_inlets, int32_t label_offset,
                                        SupplyRequest& request, Supply& supply, std::vector<std::string>& actions);

// The zones that failed when splits were made beside them, with what they lacked then, so
// that a split is not blamed for a failure it did not make worse. Splits only add zones at
// the last positions and merge back only those, so the positions stay.
struct FailingBeforeSplits {
    std::vector<char> failing;  // per zone position at the time
    std::vector<int32_t> newly_low;
    std::vector<int32_t> cut_off;
    std::vector<double> delivered;
    FailingBeforeSplits() = default;
    FailingBeforeSplits(const std::vector<char>& failing_zones, const std::vector<ZoneFigures>& zones);
    // `failing_now` without the zones that failed before and are no worse now: no more
    // junctions newly below the required pressure, no more nodes cut off, and over a whole run
    // no less demand delivered (beyond the share the check allows).
    std::vector<char> newFailures(const std::vector<char>& failing_now, const std::vector<ZoneFigures>& zones,
                                  CheckSpan span) const;
};

// After the check of the split design (`failing` per zone position), when any zone fails:
// a part fed by a sibling that fails, or that feeds a failing zone outside its split, merges
// back into the part that feeds it; a part fed from outside (or by a source) that fails takes
// back the parts it feeds; the parts that pass stay. A split whose failing part fed from
// outside feeds no part is merged back whole, and so is every split when no failing zone is
// due to one. A zone merged back whole counts a failed split and is not tried again with the
// same border. `trials` keeps the splits still to be checked, at their new positions. Whether
// anything was merged back.
bool settleSplits(HeldZones& held, std::vector<SplitTrial>& trials, const std::vector<char>& failing,
                  int32_t label_offset, SupplyRequest& request, Supply& supply, std::vector<std::string>& actions);

}  // namespace wdn
