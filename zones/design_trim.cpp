/*
 * Moves groups of nodes between adjoining zones so that fewer links cross the borders, while
 * sources and inlet ends stay where they are. For each zone, growTree builds a depth-first tree
 * and movingWith reads from it which nodes must leave together; trimBorders turns these into
 * candidate moves, makes the best one, and repeats. It then cuts the sequence back to its best
 * point. The zone list in the request is changed in place and TrimState refers to it, so each new
 * tree sees the moves made so far, and a tree must be cleared before the next is grown.
 */
#include "zones/design_trim.h"

#include <algorithm>

namespace wdn {

namespace {

// A sequence of moves tries moves of up to this many links more, goes on this many moves past
// its best, and at most this many sequences are made.
constexpr int32_t most_links_more = 2;
// Going on past the best lets a few losing moves open the way to a larger gain; the surplus is
// undone afterwards.
constexpr size_t most_moves_past_best = 16;
constexpr int32_t most_sequences = 8;

// One zone's depth-first tree over its joining links from a node that must stay (a source or
// an inlet end), with what each subtree holds: removing node v and the subtrees of its
// children c with low[c] >= disc[v] leaves the rest of the zone one piece.
struct ZoneTree {
    std::vector<int32_t> disc, low, size, parent_link;  // per node; disc -1 outside the tree
    std::vector<int32_t> order;                          // the tree's nodes by disc
    std::vector<int32_t> pinned_below, junctions_below, border_below;
    std::vector<double> weight_below;
    explicit ZoneTree(size_t n)
        : disc(n, -1), low(n, 0), size(n, 0), parent_link(n, -1), pinned_below(n, 0), junctions_below(n, 0),
          border_below(n, 0), weight_below(n, 0.0) {}
    // Resets only the nodes that were visited, so the cost follows the zone and not the network.
    // The other arrays may keep old values, as they are written again before use when a node is
    // next visited.
    void clear() {
        for (const int32_t v : order) disc[v] = -1;
        order.clear();
    }
};

struct TrimState {
    const SupplyRequest& request;
    const NodeAdjacency& all;  // every link with two known, different ends
    const std::vector<char>& pinned;
    const std::vector<double>& weight;
    bool isJunction(int32_t v) const { return request.model->nodes[v].kind == NodeKind::junction; }
    // Counts all links to other zones, also those that are not joining links, since each of them
    // is a boundary link.
    int32_t borderLinks(int32_t v) const {
        int32_t count = 0;
        for (int32_t e = all.first[v]; e < all.first[v + 1]; ++e) count += request.zone[all.neighbour[e]] != request.zone[v];
        return count;
    }
};

// Fills the tree with the nodes of the root's zone that joining links connect to it; others keep
// disc -1. It uses its own stack instead of recursion, so a long chain of pipes cannot exhaust the
// call stack.
void growTree(const TrimState& s, int32_t root, ZoneTree& tree) {
    const std::vector<int32_t>& zone = s.request.zone;
    const int32_t own = zone[root];
    std::vector<std::pair<int32_t, int32_t>> stack;  // node, next adjacency entry
    const auto visit = [&](int32_t v, int32_t link) {
        // low starts at the node's own position and falls when a link leads back to an earlier
        // node.
        tree.disc[v] = tree.low[v] = static_cast<int32_t>(tree.order.size());
        tree.parent_link[v] = link;
        tree.order.push_back(v);
        tree.pinned_below[v] = s.pinned[v];
        tree.junctions_below[v] = s.isJunction(v);
        tree.border_below[v] = s.borderLinks(v);
        tree.weight_below[v] = s.weight[v];
        stack.emplace_back(v, s.all.first[v]);
    };
    visit(root, -1);
    while (!stack.empty()) {
        auto& [u, e] = stack.back();
        if (e < s.all.first[u + 1]) {
            const int32_t w = s.all.neighbour[e];
            // The entry is advanced and its values copied before visit is called, because visit
            // can reallocate the stack and leave u and e dangling.
            const int32_t link = s.all.link[e++];
            // Only the link used to arrive is skipped, not the parent node, so a second link
            // parallel to it counts as a way back to the parent.
            if (!s.request.joining[link] || zone[w] != own || link == tree.parent_link[u]) continue;
            if (tree.disc[w] < 0) visit(w, link);
            else tree.low[u] = std::min(tree.low[u], tree.disc[w]);
            continue;
        }
        const int32_t done = u;
        stack.pop_back();
        // A subtree fills consecutive places in order: a node with disc 3 that finishes when 7
        // nodes are listed has size 4 and holds places 3 to 6.
        tree.size[done] = static_cast<int32_t>(tree.order.size()) - tree.disc[done];
        if (stack.empty()) break;
        const int32_t p = stack.back().first;
        // The child is complete by now, so its low and its sums can go to the parent; doing this
        // earlier would miss nodes found later.
        tree.low[p] = std::min(tree.low[p], tree.low[done]);
        tree.pinned_below[p] += tree.pinned_below[done];
        tree.junctions_below[p] += tree.junctions_below[done];
        tree.border_below[p] += tree.border_below[done];
        tree.weight_below[p] += tree.weight_below[done];
    }
}

// The nodes that leave with v: v and the subtrees of its children that only v holds to the
// rest of the zone.
void movingWith(const TrimState& s, const ZoneTree& tree, int32_t v, std::vector<int32_t>& children) {
    children.clear();
    for (int32_t e = s.all.first[v]; e < s.all.first[v + 1]; ++e) {
        const int32_t w = s.all.neighbour[e];
        // With disc[v] at 4, a child with low 4 or more hangs on v alone and leaves with it, while
        // one with low 2 reaches above v and stays. The parent_link test picks out tree children
        // from deeper descendants that also touch v.
        if (tree.disc[w] > tree.disc[v] && tree.parent_link[w] == s.all.link[e] && tree.low[w] >= tree.disc[v])
            children.push_back(w);
    }
}

struct Move {
    int32_t from = -1;
    int32_t into = -1;
    // Boundary links saved by the move; negative when it adds some.
    int32_t fewer = 0;
    std::vector<int32_t> nodes;
    double weight = 0.0;
    int32_t junctions = 0;
};

}  // namespace

// Returns an empty result when there are fewer than two districts. `before` receives the zones as
// they were on entry, and the supply is updated, only when some nodes end up moved; otherwise both
// are left alone. kept_out may be shorter than the number of zones, and zones past its end take
// part.
TrimmedBorders trimBorders(double balance, int32_t trunk_zone, const std::vector<char>& kept_out, int32_t most_nodes,
                           SupplyRequest& request, Supply& supply, std::vector<int32_t>& before) {
    const ZoneModel& model = *request.model;
    const size_t n = request.zone.size();
    const auto zone_count = static_cast<size_t>(request.zone_count);
    std::vector<char> known(model.links.size(), 0);
    for (size_t i = 0; i < known.size(); ++i)
        known[i] = model.links[i].start >= 0 && model.links[i].end >= 0 && model.links[i].start != model.links[i].end;
    const NodeAdjacency all = nodeAdjacency(model, known);
    // Sources and both ends of each inlet are pinned, so moves leave the supply's inlets joining
    // the same zones.
    std::vector<char> pinned(n, 0);
    for (size_t v = 0; v < n; ++v) pinned[v] = request.base->source[v];
    for (const std::vector<int32_t>& inlets : supply.inlets)
        for (const int32_t link : inlets) pinned[model.links[link].start] = pinned[model.links[link].end] = 1;
    std::vector<double> weight(n, 0.0);
    // A negative mean demand counts as 0, so a junction that feeds the network does not make its
    // zone look lighter.
    for (size_t v = 0; v < n; ++v)
        if (model.nodes[v].kind == NodeKind::junction) weight[v] = std::max(request.base->mean_demand[v], 0.0);
    const TrimState s{request, all, pinned, weight};

    const auto takes_part = [&](int32_t z) {
        return z != trunk_zone && !(static_cast<size_t>(z) < kept_out.size() && kept_out[z]);
    };
    std::vector<double> load(zone_count, 0.0);
    std::vector<int32_t> junctions(zone_count, 0);
    std::vector<int32_t> root(zone_count, -1);
    for (size_t v = 0; v < n; ++v) {
        const int32_t z = request.zone[v];
        load[z] += weight[v];
        junctions[z] += s.isJunction(static_cast<int32_t>(v));
        // The first pinned node found becomes the root. As it cannot move, it is a fixed point
        // that the rest of its zone has to stay joined to.
        if (pinned[v] && root[z] < 0) root[z] = static_cast<int32_t>(v);
    }
    double total = 0.0;
    double heaviest = 0.0;
    int32_t districts = 0;
    for (size_t z = 0; z < zone_count; ++z) {
        if (static_cast<int32_t>(z) == trunk_zone || junctions[z] == 0) continue;
        total += load[z];
        heaviest = std::max(heaviest, load[z]);
        ++districts;
    }
    if (districts < 2) return {};
    // With balance 0.10, a total of 300 and 3 districts, the bound is 110; if one zone already
    // holds 125 the bound is 125, so trimming does not raise the heaviest load.
    const double bound = std::max((1.0 + balance) * total / districts, heaviest);

    TrimmedBorders trimmed;
    std::vector<int32_t> zone_before = request.zone;
    ZoneTree tree(n);
    std::vector<char> in_move(n, 0), locked(n, 0);
    std::vector<int32_t> to_zone(zone_count, 0), joined_to(zone_count, 0);
    std::vector<int32_t> children, seen_zones;
    // The moves that zone a can make now, of nodes not moved yet in the sequence.
    const auto zoneMoves = [&](int32_t a, std::vector<Move>& moves) {
        moves.clear();
        // A zone without a pinned node has no root to hold on to and gives nothing away, though it
        // can still take nodes.
        if (!takes_part(a) || root[a] < 0) return;
        growTree(s, root[a], tree);
        for (const int32_t v : tree.order) {
            // Locked nodes stay in the tree, as they still hold others together, but cannot move
            // twice in one sequence.
            if (v == root[a] || pinned[v] || locked[v]) continue;
            movingWith(s, tree, v, children);
            int32_t pins = 0, border = s.borderLinks(v), count = 1, junction_count = s.isJunction(v);
            double moving_weight = weight[v];
            for (const int32_t c : children) {
                pins += tree.pinned_below[c];
                border += tree.border_below[c];
                count += tree.size[c];
                junction_count += tree.junctions_below[c];
                moving_weight += tree.weight_below[c];
            }
            if (pins > 0 || border == 0 || count > most_nodes) continue;
            // A zone that has junctions keeps at least one.
            if (junctions[a] > 0 && junction_count >= junctions[a]) continue;
            std::vector<int32_t> nodes = {v};
            for (const int32_t c : children)
                nodes.insert(nodes.end(), tree.order.begin() + tree.disc[c],
                             tree.order.begin() + tree.disc[c] + tree.size[c]);
            bool free = true;
            for (const int32_t u : nodes) {
                in_move[u] = 1;
                free = free && !locked[u];
            }
            int32_t stays = 0;
            bool closable = free;
            for (const int32_t u : nodes)
                for (int32_t e = all.first[u]; e < all.first[u + 1] && closable; ++e) {
                    const int32_t w = all.neighbour[e];
                    const int32_t link = all.link[e];
                    if (in_move[w]) continue;
                    const int32_t z = request.zone[w];
                    if (z == a) {
                        ++stays;
                        // A link to the part that stays becomes a boundary link, so a joining one
                        // must be closable: a check valve or a valve link rules the move out.
                        closable = !request.joining[link] ||
                                   (!request.check_valve[link] && model.links[link].kind != LinkKind::valve);
                        continue;
                    }
                    // Both counts are zero only at the first link to a zone, so each zone is
                    // listed once and only listed zones need resetting.
                    if (to_zone[z] == 0 && joined_to[z] == 0) seen_zones.push_back(z);
                    ++to_zone[z];
                    joined_to[z] += request.joining[link];
                }
            for (const int32_t u : nodes) in_move[u] = 0;
            for (const int32_t z : seen_zones) {
                // Links to the new zone vanish from the border and links to the old one join it: 3
                // against 1 saves 2, while 1 against 3 gives -2, the lowest still accepted. At
                // least one joining link must reach the new zone, or the nodes would be cut off in
                // it.
                const int32_t fewer = to_zone[z] - stays;
                if (closable && fewer >= -most_links_more && joined_to[z] > 0 && takes_part(z) && junctions[z] > 0)
                    moves.push_back({a, z, fewer, nodes, moving_weight, junction_count});
                to_zone[z] = joined_to[z] = 0;
            }
            seen_zones.clear();
        }
        tree.clear();
    };
    // Works both ways: `into` equal to m.into makes the move and equal to m.from takes it back,
    // with loads and junction counts following.
    const auto apply = [&](const Move& m, int32_t into) {
        for (const int32_t u : m.nodes) request.zone[u] = into;
        const int32_t from = into == m.into ? m.from : m.into;
        load[from] -= m.weight;
        load[into] += m.weight;
        junctions[from] -= m.junctions;
        junctions[into] += m.junctions;
    };
    // Sequences of moves in the manner of Fiduccia and Mattheyses: the best move the bound
    // allows, also one of more links, each node once; the sequence is cut back to where the
    // links were fewest, and another is tried while one gains.
    std::vector<std::vector<Move>> by_zone(zone_count);
    // Marks zones whose list of moves no longer matches the current borders, so that only those
    // are worked out again.
    std::vector<char> stale(zone_count, 1);
    for (int32_t sequence = 0; sequence < most_sequences; ++sequence) {
        std::fill(locked.begin(), locked.end(), 0);
        std::fill(stale.begin(), stale.end(), 1);
        std::vector<Move> made;
        int32_t gained = 0, best_gain = 0;
        size_t best_length = 0;
        // With the best point at 5 moves, the sequence ends at 21 moves unless a better one is
        // found first.
        while (made.size() < best_length + most_moves_past_best) {
            for (size_t z = 0; z < zone_count; ++z)
                if (stale[z]) {
                    zoneMoves(static_cast<int32_t>(z), by_zone[z]);
                    stale[z] = 0;
                }
            const Move* best = nullptr;
            for (const std::vector<Move>& moves : by_zone)
                for (const Move& m : moves) {
                    // The bound is tested here and not in zoneMoves because loads change with
                    // every move, while a kept list may be older.
                    if (load[m.into] + m.weight > bound) continue;
                    // Fewer links first, then from the heavier zone to the lighter, then fewer nodes.
                    const double eases = load[m.from] - load[m.into];
                    if (best == nullptr || m.fewer > best->fewer ||
                        (m.fewer == best->fewer &&
                         (eases > load[best->from] - load[best->into] ||
                          (eases == load[best->from] - load[best->into] && m.nodes.size() < best->nodes.size()))))
                        best = &m;
                }
            if (best == nullptr) break;
            // Copied because best points into by_zone, whose lists are rebuilt before the next
            // choice.
            const Move m = *best;
            apply(m, m.into);
            made.push_back(m);
            gained += m.fewer;
            for (const int32_t u : m.nodes) {
                locked[u] = 1;
                // Zones next to the moved nodes count different links now, even when they neither
                // gave nor took.
                for (int32_t e = all.first[u]; e < all.first[u + 1]; ++e) stale[request.zone[all.neighbour[e]]] = 1;
            }
            stale[m.from] = stale[m.into] = 1;
            // Being strict keeps the shortest sequence among equals. Gains of 1, -2 and 3 sum to
            // 1, -1 and 2, so all three moves stay; with 1, -2 and 1 only the first does.
            if (gained > best_gain) {
                best_gain = gained;
                best_length = made.size();
            }
        }
        while (made.size() > best_length) {
            apply(made.back(), made.back().from);
            made.pop_back();
        }
        // A node that moves in several sequences is counted once for each.
        for (const Move& m : made) trimmed.nodes += static_cast<int32_t>(m.nodes.size());
        trimmed.links_fewer += best_gain;
        if (best_gain == 0) break;
    }
    // No nodes counted means every move was taken back, so the zones are as they came.
    if (trimmed.nodes == 0) return trimmed;
    before = std::move(zone_before);
    // Called after the last move, so the roles are worked out once, from the final zones.
    assignRoles(request, supply);
    return trimmed;
}

}  // namespace wdn
