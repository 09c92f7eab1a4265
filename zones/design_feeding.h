#pragma once

#include <cstdint>
#include <vector>

#include "zones/design_graph.h"

namespace wdn {

enum class DesignRole : char { inside, meter, valve, open_check_valve, open_control_valve };

// The zones as a supply tree: root zones hold a source (or are the trunk), every other zone
// is fed by one parent zone nearer a source through its metered inlets.
struct Supply {
    std::vector<int32_t> parent;              // per zone, -1 for a root
    std::vector<int32_t> depth;               // zone hops from a root, -1 when none reaches it
    std::vector<std::vector<int32_t>> inlets; // per zone, largest mean inflow first
    std::vector<DesignRole> role;           // per link
    bool operator==(const Supply&) const = default;
};

struct SupplyRequest {
    const ZoneModel* model = nullptr;
    const DesignBase* base = nullptr;
    std::vector<char> joining;      // per link, joiningLinks
    std::vector<char> check_valve;  // per link
    std::vector<int32_t> zone;      // per node, 0..zone_count-1 (the trunk a zone of its own)
    int32_t zone_count = 0;
    std::vector<char> root;         // per zone: a source inside, or the trunk
};

// Per zone position: the zones marked in `marked` and every zone fed through one of them.
std::vector<char> fedThrough(const std::vector<int32_t>& parent, std::vector<char> marked);

// Mean inflow into zone z through link l (positive into z).
double inflowInto(const ZoneModel& model, const std::vector<double>& mean_flow, const std::vector<int32_t>& zone,
                  int32_t link, int32_t z);

// The zone at the other end of `link` from zone z.
int32_t otherZone(const SupplyRequest& request, int32_t link, int32_t z);

// Of `links` (each joining zone z to another), those that could feed z, best first: mean
// inflow into z, then their order; a check valve that lets water only out of z is none.
std::vector<int32_t> rankInlets(const SupplyRequest& request, const std::vector<int32_t>& links, int32_t z);

// The links between zone z and its parent that could feed z, best first: mean inflow into z,
// then link order; a check valve that lets water only out of z is none.
std::vector<int32_t> inletCandidates(const SupplyRequest& request, const Supply& supply, int32_t z);

// Depths by breadth-first search over zones from the roots, parents by the largest mean
// inflow from the zones one step nearer, one inlet per zone; roles of every link.
Supply planSupply(const SupplyRequest& request);

// The roles that follow from the zones and their inlets.
void assignRoles(const SupplyRequest& request, Supply& supply);

}  // namespace wdn
