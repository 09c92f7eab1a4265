/*
 * Turns the network model and the means of a base run into the graph data the zone design works
 * on: sources, usable links, adjacency, trunk, connected pieces and link weights. The mask from
 * joiningLinks goes into nodeAdjacency, whose compressed lists the searches for trunk and pieces
 * then walk. Results are plain vectors indexed by node or link position in the model, so they hold
 * as long as the model's order does. The functions share no state beyond their arguments.
 */
#include "zones/design_graph.h"

#include <algorithm>

namespace wdn {

namespace {

// A control valve loses its setting when closed and opened again: the partition avoids
// cutting one.
constexpr double control_valve_factor = 1000.0;

}  // namespace

DesignBase designBase(const ZoneModel& model, const std::vector<double>& mean_flow,
                      const std::vector<double>& mean_demand) {
    DesignBase base;
    base.mean_flow = mean_flow;
    base.mean_demand = mean_demand;
    base.source.assign(model.nodes.size(), 0);
    // A demand of exactly zero makes no source. Both the demands and the flags are indexed by node
    // position, so mean_demand needs an entry per node.
    for (size_t i = 0; i < model.nodes.size(); ++i)
        base.source[i] = isSource(model.nodes[i]) || mean_demand[i] < 0.0;
    return base;
}

std::vector<char> joiningLinks(const ZoneModel& model, const std::vector<char>& initially_closed) {
    std::vector<char> usable(model.links.size(), 0);
    for (size_t i = 0; i < model.links.size(); ++i) {
        const ZoneLink& link = model.links[i];
        // nodeAdjacency indexes by both ends without checking them, so links with a negative end
        // must be dropped here.
        usable[i] = !initially_closed[i] && link.start >= 0 && link.end >= 0 && link.start != link.end;
    }
    return usable;
}

NodeAdjacency nodeAdjacency(const ZoneModel& model, const std::vector<char>& usable) {
    NodeAdjacency adjacency;
    adjacency.first.assign(model.nodes.size() + 1, 0);
    for (size_t i = 0; i < model.links.size(); ++i) {
        if (!usable[i]) continue;
        // Degrees are counted one slot late, so that the running sum turns them into start
        // offsets. Links 0-1 and 1-2 over three nodes count as 0,1,2,1 and sum to 0,1,3,4: node 1
        // owns entries 1 and 2.
        ++adjacency.first[model.links[i].start + 1];
        ++adjacency.first[model.links[i].end + 1];
    }
    for (size_t v = 0; v < model.nodes.size(); ++v) adjacency.first[v + 1] += adjacency.first[v];
    adjacency.neighbour.resize(adjacency.first.back());
    adjacency.link.resize(adjacency.first.back());
    // Write positions per node, kept apart because `first` must still hold the starts afterwards.
    // Filling in link order leaves each node's entries in link order too.
    std::vector<int32_t> fill(adjacency.first.begin(), adjacency.first.end() - 1);
    for (size_t i = 0; i < model.links.size(); ++i) {
        if (!usable[i]) continue;
        const int32_t a = model.links[i].start;
        const int32_t b = model.links[i].end;
        adjacency.neighbour[fill[a]] = b;
        adjacency.link[fill[a]++] = static_cast<int32_t>(i);
        adjacency.neighbour[fill[b]] = a;
        adjacency.link[fill[b]++] = static_cast<int32_t>(i);
    }
    return adjacency;
}

Trunk findTrunk(const ZoneModel& model, const NodeAdjacency& adjacency, const std::vector<char>& source,
                double diameter) {
    Trunk trunk;
    trunk.trunk_link.assign(model.links.size(), 0);
    trunk.trunk_node.assign(model.nodes.size(), 0);
    // Written as a negation so that NaN also gives an empty trunk; its vectors are already sized
    // and can be indexed.
    if (!(diameter > 0.0)) return trunk;
    const auto large = [&](int32_t link) {
        return model.links[link].kind != LinkKind::pump && model.links[link].diameter >= diameter;
    };
    // From every source along large links only.
    std::vector<int32_t> queue;
    std::vector<char> seen(model.nodes.size(), 0);
    for (size_t v = 0; v < model.nodes.size(); ++v) {
        if (!source[v]) continue;
        seen[v] = 1;
        queue.push_back(static_cast<int32_t>(v));
    }
    for (size_t head = 0; head < queue.size(); ++head) {
        const int32_t v = queue[head];
        for (int32_t e = adjacency.first[v]; e < adjacency.first[v + 1]; ++e) {
            const int32_t link = adjacency.link[e];
            if (!large(link)) continue;
            // A link is met from both of its ends, so it is counted before its mark is set.
            if (!trunk.trunk_link[link]) ++trunk.link_count;
            trunk.trunk_link[link] = 1;
            trunk.trunk_node[v] = 1;
            const int32_t w = adjacency.neighbour[e];
            // Marked before the `seen` test, so a large link that closes a loop still belongs to
            // the trunk. A source without a large link stays unmarked.
            trunk.trunk_node[w] = 1;
            if (seen[w]) continue;
            seen[w] = 1;
            queue.push_back(w);
        }
    }
    return trunk;
}

std::vector<int32_t> connectedPieces(const NodeAdjacency& adjacency, const std::vector<int32_t>& group,
                                     int32_t& piece_count) {
    std::vector<int32_t> piece(group.size(), -1);
    piece_count = 0;
    std::vector<int32_t> stack;
    for (size_t start = 0; start < group.size(); ++start) {
        if (group[start] < 0 || piece[start] >= 0) continue;
        // Numbered when pushed, not when popped, so no node enters the stack twice. On a path
        // 0-1-2 with groups 0,1,0 the end nodes get pieces 0 and 2, since the way between them
        // leaves the group.
        piece[start] = piece_count;
        stack.push_back(static_cast<int32_t>(start));
        while (!stack.empty()) {
            const int32_t v = stack.back();
            stack.pop_back();
            for (int32_t e = adjacency.first[v]; e < adjacency.first[v + 1]; ++e) {
                const int32_t w = adjacency.neighbour[e];
                if (group[w] != group[v] || piece[w] >= 0) continue;
                piece[w] = piece_count;
                stack.push_back(w);
            }
        }
        ++piece_count;
    }
    return piece;
}

std::vector<int32_t> components(const NodeAdjacency& adjacency, const std::vector<char>& left_out,
                                int32_t& component_count) {
    std::vector<int32_t> group(left_out.size(), 0);
    // One shared group for all kept nodes makes the pieces of that group the components.
    for (size_t v = 0; v < group.size(); ++v) group[v] = left_out[v] ? -1 : 0;
    return connectedPieces(adjacency, group, component_count);
}

std::vector<double> linkWeights(const ZoneModel& model) {
    double pipe_diameters = 0.0;
    int32_t pipes = 0;
    for (const ZoneLink& link : model.links) {
        if (link.kind != LinkKind::pipe || !(link.diameter > 0.0)) continue;
        pipe_diameters += link.diameter;
        ++pipes;
    }
    // Pipes of 100 and 300 give pumps 200. With no pipe of positive diameter 1.0 stands in, which
    // avoids a division by zero and keeps the weights positive.
    const double pump_weight = pipes > 0 ? pipe_diameters / pipes : 1.0;
    std::vector<double> weight(model.links.size(), 0.0);
    for (size_t i = 0; i < model.links.size(); ++i) {
        const ZoneLink& link = model.links[i];
        // A pipe or valve without a positive diameter takes the mean as well: with a mean of 200
        // such a valve weighs 200000.
        const double diameter = link.diameter > 0.0 ? link.diameter : pump_weight;
        weight[i] = link.kind == LinkKind::pump    ? pump_weight
                    : link.kind == LinkKind::valve ? diameter * control_valve_factor
                                                   : diameter;
    }
    return weight;
}

}  // namespace wdn
