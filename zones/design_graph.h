#pragma once

#include <cstdint>
#include <vector>

#include "zones/zone_model.h"

namespace wdn {

// What the run of the unchanged network gives the design.
struct DesignBase {
    std::vector<double> mean_flow;    // per link, step-length weighted, positive from start to end
    std::vector<double> mean_demand;  // per node, step-length weighted: the demand asked for
    std::vector<char> source;         // per node: reservoir, tank, or junction of negative mean demand
};

DesignBase designBase(const ZoneModel& model, const std::vector<double>& mean_flow,
                      const std::vector<double>& mean_demand);

// Per link: whether it can join two nodes of a zone. A link closed in the network file may
// be cut at no cost but joins nothing; so does a link whose end is unknown or a loop.
std::vector<char> joiningLinks(const ZoneModel& model, const std::vector<char>& initially_closed);

// The network's nodes and their joining links in compressed form: the neighbours of node v
// are neighbour[first[v]] .. neighbour[first[v+1]-1], over the links in `link`.
struct NodeAdjacency {
    std::vector<int32_t> first;
    std::vector<int32_t> neighbour;
    std::vector<int32_t> link;
};

NodeAdjacency nodeAdjacency(const ZoneModel& model, const std::vector<char>& usable);

// Links of at least `diameter` that lie on paths from the sources: the connected groups of
// such links that hold a source. `trunk_node` marks the nodes they touch.
struct Trunk {
    std::vector<char> trunk_link;
    std::vector<char> trunk_node;
    int32_t link_count = 0;
};

Trunk findTrunk(const ZoneModel& model, const NodeAdjacency& adjacency, const std::vector<char>& source,
                double diameter);

// The connected pieces of every group: nodes of one group (-1: none) joined through the
// adjacency, numbered in order of their first node; -1 for a node of no group.
std::vector<int32_t> connectedPieces(const NodeAdjacency& adjacency, const std::vector<int32_t>& group,
                                     int32_t& piece_count);

// Connected components of the nodes not marked in `left_out`, over the adjacency (a node
// marked in `left_out` has component -1). Numbered in order of their first node.
std::vector<int32_t> components(const NodeAdjacency& adjacency, const std::vector<char>& left_out,
                                int32_t& component_count);

// The graph's weight of a link: its diameter; pumps, which have none, the mean pipe
// diameter; control valves many times more, since the design cannot close them. Weights that
// count every link the same (alone or with a diameter or mean-flow term) gave about a tenth
// fewer boundary links as formed on the shared networks, but closed more large mains, so that
// the hydraulic check merged more zones and the final designs had fewer zones, a worse
// balance and no fewer links in the end: diameters keep what carries the water inside zones.
std::vector<double> linkWeights(const ZoneModel& model);

}  // namespace wdn
