#include "zones/design_border_shift.h"

#include <algorithm>

#include "zones/design_check.h"
#include "zones/design_texts.h"

namespace wdn {

namespace {

namespace text = design_texts;

// Moves put back before the shifts stop; each cost a whole run.
constexpr int32_t most_put_back = 16;

// Whether the mean flow of `link` runs from node `u` to its other end.
bool flowsOut(const ZoneModel& model, const std::vector<double>& mean_flow, int32_t link, int32_t u) {
    const ZoneLink& l = model.links[link];
    return l.start == u ? mean_flow[link] > 0.0 : mean_flow[link] < 0.0;
}

// Nodes that must keep their zone: sources, and both ends of every inlet.
std::vector<char> anchors(const SupplyRequest& request, const Supply& supply) {
    std::vector<char> anchored(request.zone.size(), 0);
    for (size_t v = 0; v < anchored.size(); ++v) anchored[v] = request.base->source[v];
    for (const std::vector<int32_t>& inlets : supply.inlets)
        for (const int32_t link : inlets)
            anchored[request.model->links[link].start] = anchored[request.model->links[link].end] = 1;
    return anchored;
}

// Per-node marks over the whole network, of which a move touches only the members of the
// zone that gives: they are cleared over those members, so that each move costs its zone's
// size, not the network's.
struct Marks {
    std::vector<int32_t> came_from;  // -2: not reached
    std::vector<char> moved, kept;
    explicit Marks(size_t n) : came_from(n, -2), moved(n, 0), kept(n, 0) {}
    void clear(const std::vector<int32_t>& members) {
        for (const int32_t v : members) {
            came_from[v] = -2;
            moved[v] = kept[v] = 0;
        }
    }
};

// Completes a move of the nodes marked `moved`: false when it takes an anchor, leaves the
// anchors in two pieces, or makes a border link that cannot be closed; otherwise adds what
// the moved nodes alone joined to the anchors, and lists the nodes.
bool completeMove(const SupplyRequest& request, const NodeAdjacency& adjacency, const std::vector<char>& anchored,
                  const std::vector<char>& newly_low, const std::vector<int32_t>& members, Marks& marks,
                  BorderMove& move) {
    const ZoneModel& model = *request.model;
    std::vector<int32_t> stack;
    for (const int32_t v : members)
        if (anchored[v] && !marks.moved[v]) {
            marks.kept[v] = 1;
            stack.push_back(v);
            break;
        }
    if (stack.empty()) return false;
    while (!stack.empty()) {
        const int32_t u = stack.back();
        stack.pop_back();
        for (int32_t k = adjacency.first[u]; k < adjacency.first[u + 1]; ++k) {
            const int32_t w = adjacency.neighbour[k];
            if (marks.kept[w] || marks.moved[w] || request.zone[w] != move.from) continue;
            marks.kept[w] = 1;
            stack.push_back(w);
        }
    }
    for (const int32_t v : members) {
        if (marks.kept[v]) continue;
        if (anchored[v]) return false;  // moved, or cut off from the other anchors
        marks.moved[v] = 1;
    }
    // Every link from the moved nodes to a zone other than `into` is a border link after the
    // move, and must be one that can be closed.
    for (const int32_t v : members) {
        if (!marks.moved[v]) continue;
        for (int32_t k = adjacency.first[v]; k < adjacency.first[v + 1]; ++k) {
            const int32_t w = adjacency.neighbour[k];
            const int32_t l = adjacency.link[k];
            if (marks.moved[w] || request.zone[w] == move.into) continue;
            if (request.check_valve[l] || model.links[l].kind == LinkKind::valve) return false;
        }
    }
    for (const int32_t v : members)
        if (marks.moved[v]) {
            move.nodes.push_back(v);
            move.low_covered += newly_low[v];
        }
    std::sort(move.nodes.begin(), move.nodes.end());
    return true;
}

// The moves over border link `link` entering zone `from` at node `entry`: the low junctions
// that water entering there reached, all of them and the nearest half, quarter and so on
// down to the nearest one, so that a neighbour whose inlets cannot carry all can take some.
void movesOver(const SupplyRequest& request, const NodeAdjacency& adjacency, const std::vector<char>& anchored,
               const std::vector<char>& newly_low, const std::vector<int32_t>& members, int32_t from, int32_t link,
               int32_t entry, Marks& marks, std::vector<BorderMove>& moves) {
    const ZoneModel& model = *request.model;
    const std::vector<double>& flow = request.base->mean_flow;
    // Breadth-first along the unchanged network's flow inside `from`: the nodes that water
    // entering at `entry` reached, each by a shortest such path, nearest first.
    std::vector<int32_t> queue = {entry};
    marks.came_from[entry] = -1;
    for (size_t head = 0; head < queue.size(); ++head) {
        const int32_t u = queue[head];
        for (int32_t k = adjacency.first[u]; k < adjacency.first[u + 1]; ++k) {
            const int32_t w = adjacency.neighbour[k];
            if (marks.came_from[w] != -2 || request.zone[w] != from || !flowsOut(model, flow, adjacency.link[k], u))
                continue;
            marks.came_from[w] = u;
            queue.push_back(w);
        }
    }
    std::vector<int32_t> low;
    for (const int32_t v : queue)
        if (newly_low[v]) low.push_back(v);
    std::vector<int32_t> came_from(queue.size());
    for (size_t i = 0; i < queue.size(); ++i) came_from[i] = marks.came_from[queue[i]];
    marks.clear(members);
    for (size_t count = low.size(); count > 0; count /= 2) {
        for (size_t i = 0; i < queue.size(); ++i) marks.came_from[queue[i]] = came_from[i];
        for (size_t i = 0; i < count; ++i)
            for (int32_t u = low[i]; u >= 0 && !marks.moved[u]; u = marks.came_from[u]) marks.moved[u] = 1;
        BorderMove move;
        move.from = from;
        move.into = otherZone(request, link, from);
        move.link = link;
        move.inflow = inflowInto(model, flow, request.zone, link, from);
        if (completeMove(request, adjacency, anchored, newly_low, members, marks, move))
            moves.push_back(std::move(move));
        marks.clear(members);
    }
}

void apply(const BorderMove& move, SupplyRequest& request, Supply& supply) {
    for (const int32_t v : move.nodes) request.zone[v] = move.into;
    assignRoles(request, supply);
}

}  // namespace

std::vector<char> newlyLowJunctions(const std::vector<char>& low_before, const std::vector<char>& low_after) {
    std::vector<char> newly(low_after.size(), 0);
    for (size_t v = 0; v < newly.size(); ++v) newly[v] = low_after[v] && !low_before[v];
    return newly;
}

std::vector<BorderMove> borderMoves(const SupplyRequest& request, const Supply& supply, const NodeAdjacency& adjacency,
                                    const std::vector<char>& newly_low, int32_t from, int32_t trunk_zone) {
    std::vector<BorderMove> moves;
    if (from == trunk_zone) return moves;
    const ZoneModel& model = *request.model;
    const std::vector<char> anchored = anchors(request, supply);
    std::vector<int32_t> members;
    for (size_t v = 0; v < request.zone.size(); ++v)
        if (request.zone[v] == from) members.push_back(static_cast<int32_t>(v));
    Marks marks(request.zone.size());
    for (size_t i = 0; i < model.links.size(); ++i) {
        if (!request.joining[i]) continue;
        const int32_t link = static_cast<int32_t>(i);
        const int32_t start = model.links[i].start;
        const int32_t end = model.links[i].end;
        const int32_t entry = request.zone[start] == from ? start : request.zone[end] == from ? end : -1;
        if (entry < 0 || request.zone[start] == request.zone[end]) continue;
        if (otherZone(request, link, from) == trunk_zone) continue;
        if (inflowInto(model, request.base->mean_flow, request.zone, link, from) <= 0.0) continue;
        movesOver(request, adjacency, anchored, newly_low, members, from, link, entry, marks, moves);
    }
    std::stable_sort(moves.begin(), moves.end(), [](const BorderMove& a, const BorderMove& b) {
        if (a.low_covered != b.low_covered) return a.low_covered > b.low_covered;
        if (a.nodes.size() != b.nodes.size()) return a.nodes.size() < b.nodes.size();
        return a.inflow > b.inflow;
    });
    std::vector<BorderMove> distinct;
    for (BorderMove& move : moves) {
        const auto same = [&](const BorderMove& earlier) { return earlier.nodes == move.nodes; };
        if (std::none_of(distinct.begin(), distinct.end(), same)) distinct.push_back(std::move(move));
    }
    return distinct;
}

bool BorderShifts::shift(const std::vector<int32_t>& zones, const std::vector<char>& newly_low,
                         const NodeAdjacency& adjacency, int32_t trunk_zone, int32_t label_offset,
                         SupplyRequest& request, Supply& supply, std::vector<std::string>& actions) {
    if (pending_ || put_back_ >= most_put_back) return false;
    for (const int32_t z : zones)
        for (BorderMove& move : borderMoves(request, supply, adjacency, newly_low, z, trunk_zone)) {
            if (std::find(tried_.begin(), tried_.end(), move.nodes) != tried_.end()) continue;
            tried_.push_back(move.nodes);
            zones_ = zones;
            newly_low_ = newly_low;
            zone_before_ = request.zone;
            supply_before_ = supply;
            move_ = std::move(move);
            pending_ = true;
            apply(move_, request, supply);
            actions.push_back(actionText(text::action_border_shift, move_.from + label_offset,
                                         move_.into + label_offset, request.model->links[move_.link].id.c_str(),
                                         static_cast<int>(move_.nodes.size())));
            return true;
        }
    return false;
}

bool BorderShifts::settle(const std::vector<char>& newly_low_after, const std::vector<char>& failing,
                          const NodeAdjacency& adjacency, int32_t trunk_zone, int32_t label_offset,
                          SupplyRequest& request, Supply& supply, std::vector<std::string>& actions) {
    if (!pending_) return false;
    pending_ = false;
    const bool fewer = std::count(newly_low_after.begin(), newly_low_after.end(), 1) <
                       std::count(newly_low_.begin(), newly_low_.end(), 1);
    if (fewer && !failing[move_.into]) return false;
    std::vector<int32_t>& inlets = supply.inlets[move_.into];
    if (fewer && static_cast<int32_t>(inlets.size()) < max_inlets_)
        for (const int32_t link : inletCandidates(request, supply, move_.into)) {
            if (std::find(inlets.begin(), inlets.end(), link) != inlets.end()) continue;
            inlets.push_back(link);
            assignRoles(request, supply);
            actions.push_back(actionText(text::action_inlet, move_.into + label_offset,
                                         request.model->links[link].id.c_str()));
            pending_ = true;
            return true;
        }
    request.zone = zone_before_;
    supply = supply_before_;
    ++put_back_;
    actions.push_back(actionText(text::action_border_back, move_.from + label_offset, move_.into + label_offset));
    const std::vector<int32_t> zones = zones_;
    const std::vector<char> newly_low = newly_low_;
    shift(zones, newly_low, adjacency, trunk_zone, label_offset, request, supply, actions);
    return true;
}

}  // namespace wdn
