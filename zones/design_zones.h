#pragma once

#include <cstdint>
#include <vector>

#include "partition/contiguous_kway.h"
#include "zones/design_graph.h"

namespace wdn {

// How many zones each connected component gets, of `requested` in all: at least 1, at most
// its demand junctions, and each further zone to the component whose zones carry the most
// demand each. A component without demand junctions is one zone more than requested.
std::vector<int32_t> zonesPerComponent(const std::vector<double>& component_demand,
                                       const std::vector<int32_t>& component_demand_junctions, int32_t requested);

struct ZoningRequest {
    const NodeAdjacency* adjacency = nullptr;
    std::vector<double> link_weight;    // per link
    std::vector<double> node_weight;    // per node: its share of the demand to balance
    std::vector<char> left_out;         // per node: on the trunk, in no zone
    std::vector<int32_t> component;     // per node, -1 when left out
    std::vector<int32_t> component_zones;
    double balance = 0.10;
    int32_t seed = 1;
};

struct Zoning {
    bool partitioned = true;          // false when the partitioner failed
    std::vector<int32_t> zone;        // per node, 0..zone_count-1, -1 when left out
    int32_t zone_count = 0;
    int32_t pieces_joined = 0;        // stray pieces that the repair gave a neighbour
    int32_t moves = 0;                // nodes that the refinement moved
    double imbalance = 0.0;           // largest zone's demand over the mean, as formed
};

// The graph of the nodes `members` (local vertex numbers in `local`, -1 for every node
// outside), over the adjacency's links between them; parallel links merged.
RealGraph memberGraph(const ZoningRequest& request, const std::vector<int32_t>& members,
                      const std::vector<int32_t>& local);

// The whole zoning: on every component, METIS's contiguous k-way from several seeds, each
// followed by the repair of stray pieces and the refinement towards the balance bound of the
// whole zoning; where METIS left zones empty, the zoning with its heaviest zones divided in two
// until none is empty is refined and ranked beside it. Of these the component keeps the zoning
// within the bound (else with the lightest heaviest zone), then with the most zones, then with
// the fewest boundary links. Zones are numbered by their first node.
Zoning formZones(const ZoningRequest& request);

// Gives every piece of a zone but its largest (by weight, then nodes) to the neighbouring
// zone it shares most link weight with, until every zone is one piece, and so every zone
// without demand that has a neighbour; how many pieces moved. Zones that end empty are
// dropped and the rest renumbered.
int32_t joinStrayPieces(const ZoningRequest& request, Zoning& zoning);

// Brings zones above the balance bound within it where single nodes allow, handing nodes
// and whole branches on along chains of neighbouring zones, and where that leaves the heaviest
// zone above it, by chains of moves that end lighter in every zone they change (as a ring of
// moves through every zone, which no single move starts), kept where they reach the bound;
// then moves single nodes across
// borders where that lowers the cut without taking a zone above the bound; never splits or
// empties a zone.
int32_t refineZones(const ZoningRequest& request, Zoning& zoning);

// The number of pieces of every zone, over the adjacency.
std::vector<int32_t> zonePieces(const NodeAdjacency& adjacency, const std::vector<int32_t>& zone, int32_t zone_count);

}  // namespace wdn
