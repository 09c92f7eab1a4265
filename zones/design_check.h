#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "zones/design_feeding.h"
#include "zones/zone_assessment.h"

namespace wdn {

// How much of the run the figures of a check cover.
enum class CheckSpan {
    whole_run,
    // The run's first part only: the tests that a later step can only add to (a junction
    // newly below the required pressure at some step; the static ones), not the share of
    // demand delivered, a mean over the whole run.
    first_part,
};

// A repair round's action in words: `pattern` (of design_texts) filled with the numbers and
// identifiers (as C strings) given.
template <typename... Values>
std::string actionText(std::string_view pattern, Values... values) {
    char line[256];
    std::snprintf(line, sizeof line, std::string(pattern).c_str(), values...);
    return line;
}

// Per zone position, from the assessment's figures of the closed design: whether the zone
// is worse off than unzoned, that is in more than one piece, with a junction newly below the
// required pressure, a node that a source reached before but not now, or (over the whole run
// only) less of its demand delivered (below the assessment's needed share and below what it
// had before). A zone that fails over the first part fails over the whole run.
std::vector<char> failingZones(const ZoneModel& zoned, const std::vector<ZoneFigures>& zones,
                               const std::vector<char>& reached_before, const std::vector<char>& reached_after,
                               CheckSpan span = CheckSpan::whole_run);

// One round of repair for the failing zones: the next-best link from its parent (failing
// that, from any zone outside its own subtree) as an extra inlet while it has fewer than
// `max_inlets`, otherwise the zone merges into its parent (not into the trunk). A zone with
// a source of its own gets its first inlet from outside its subtree, whose zone becomes its
// parent; when every neighbour is in its subtree, a zone it feeds merges into it. What was done, in words, and the zones left as they are
// with why (by zone position, before any renumbering), and the merges (from, into) as they
// were made, each by the positions of its time.
struct RepairRound {
    std::vector<std::string> actions;
    std::vector<std::pair<int32_t, std::string>> infeasible;
    std::vector<std::pair<int32_t, int32_t>> merges;
    bool changed = false;
};

// Zone `from` joins zone `into`: its nodes, its children and its place; zone positions
// above `from` move down by one. Roles are left as they were.
void mergeZone(int32_t from, int32_t into, SupplyRequest& request, Supply& supply);

RepairRound repairFailingZones(const std::vector<char>& failing, int32_t max_inlets, int32_t trunk_zone,
                               int32_t label_offset, SupplyRequest& request, Supply& supply);

}  // namespace wdn
