#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zones/design_feeding.h"

namespace wdn {

// Per node: a demand junction below the required pressure after closing (`low_after`) that
// met it before (`low_before`).
std::vector<char> newlyLowJunctions(const std::vector<char>& low_before, const std::vector<char>& low_after);

// Nodes of zone `from` handed to the neighbouring zone `into`: junctions of `from` newly
// below the required pressure that the unchanged network fed partly over `link` (a border
// link between the two whose mean flow ran into `from`), the nodes on the flow paths from
// that link's end to them, and whatever of `from` those nodes alone joined to its sources
// and inlets.
struct BorderMove {
    int32_t from = -1;
    int32_t into = -1;
    int32_t link = -1;
    std::vector<int32_t> nodes;  // ascending
    int32_t low_covered = 0;     // newly low junctions among them
    double inflow = 0.0;         // mean flow of the unchanged network through `link` into `from`
};

// The moves open to zone `from` (not the trunk, `trunk_zone`), best first: most newly low
// junctions taken, then fewest nodes moved, then the larger inflow, then link order; each
// set of nodes once. Over each link, the low junctions that its water reached are taken all,
// or the nearest half, quarter and so on down to the nearest one, so that a neighbour whose
// inlets cannot carry all of them can take some. A move is left out when it would take a
// source or an end of any zone's inlet, leave the sources and inlets of `from` in more than
// one piece, or make a border link of a link that cannot be closed (a check valve or a
// control valve). Both zones stay one piece and every inlet joins the zones it joined, so
// the supply tree is kept. `adjacency` is over the joining links.
std::vector<BorderMove> borderMoves(const SupplyRequest& request, const Supply& supply, const NodeAdjacency& adjacency,
                                    const std::vector<char>& newly_low, int32_t from, int32_t trunk_zone);

// The border moves of a design, one at a time: a move is kept when the check after it finds
// fewer junctions newly below the required pressure than the check before it and the zone
// that took the nodes passes. While that zone fails and has fewer than `max_inlets` inlets,
// it gets the next link from its parent as an inlet and the move is checked again; otherwise
// the move and those inlets are put back exactly. (A zone that fails would be merged into
// the one that gave it the nodes, which loses the zone the move was to keep.) Moves put back
// count against a bound; no move is tried twice.
class BorderShifts {
public:
    explicit BorderShifts(int32_t max_inlets) : max_inlets_(max_inlets) {}
    // Moves one of `zones` (zone positions that no inlet or merge helps), the best move not
    // tried yet of the first zone that has one, after a check that found the junctions
    // `newly_low`. What was done goes to `actions`; false when no move is left.
    bool shift(const std::vector<int32_t>& zones, const std::vector<char>& newly_low, const NodeAdjacency& adjacency,
               int32_t trunk_zone, int32_t label_offset, SupplyRequest& request, Supply& supply,
               std::vector<std::string>& actions);
    // Whether a move waits for its check.
    bool pending() const { return pending_; }
    // After the check of the pending move, which found the junctions `newly_low` and the
    // zones `failing` (by position): keeps the move, gives the zone that took the nodes
    // another inlet, or puts the zones back as they were and tries the next move of the same
    // zones. Whether the design changed.
    bool settle(const std::vector<char>& newly_low, const std::vector<char>& failing, const NodeAdjacency& adjacency,
                int32_t trunk_zone, int32_t label_offset, SupplyRequest& request, Supply& supply,
                std::vector<std::string>& actions);

private:
    int32_t max_inlets_;
    std::vector<std::vector<int32_t>> tried_;  // the nodes of every move made, each ascending
    int32_t put_back_ = 0;
    bool pending_ = false;
    BorderMove move_;
    std::vector<int32_t> zones_;      // the zones the pending move was chosen for
    std::vector<char> newly_low_;     // what the check before the pending move found
    std::vector<int32_t> zone_before_;
    Supply supply_before_;
};

}  // namespace wdn
