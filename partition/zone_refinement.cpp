#include "partition/zone_refinement.h"

#include <algorithm>
#include <iterator>
#include <queue>
#include <set>
#include <utility>

namespace wdn {

namespace {

constexpr int cut_passes = 8;
constexpr int pair_rounds = 4;
// Rounds of leaves and one branch that a zone hands a neighbour at most in one step.
constexpr int shift_rounds = 16;

size_t vertexCount(const RealGraph& graph) { return graph.xadj.empty() ? 0 : graph.xadj.size() - 1; }

struct Loads {
    std::vector<double> load;
    std::vector<int32_t> size;
};

Loads zoneLoads(const RealGraph& graph, const std::vector<int32_t>& zone, int32_t zone_count) {
    Loads loads{std::vector<double>(static_cast<size_t>(zone_count), 0.0),
                std::vector<int32_t>(static_cast<size_t>(zone_count), 0)};
    for (size_t v = 0; v < zone.size(); ++v) {
        if (zone[v] < 0) continue;
        loads.load[zone[v]] += std::max(graph.vertex_weight[v], 0.0);
        ++loads.size[zone[v]];
    }
    return loads;
}

void moveTo(const RealGraph& graph, int32_t v, int32_t to, std::vector<int32_t>& zone, Loads& loads) {
    const double weight = std::max(graph.vertex_weight[v], 0.0);
    loads.load[zone[v]] -= weight;
    --loads.size[zone[v]];
    loads.load[to] += weight;
    ++loads.size[to];
    zone[v] = to;
}

int32_t changedVertices(const std::vector<int32_t>& before, const std::vector<int32_t>& after) {
    int32_t changed = 0;
    for (size_t v = 0; v < before.size(); ++v) changed += before[v] != after[v];
    return changed;
}

// Marks that are cleared all at once by moving to a new stamp.
class Stamps {
public:
    explicit Stamps(size_t count) : mark_(count, 0) {}
    void next() {
        if (++stamp_ == 0) {
            std::fill(mark_.begin(), mark_.end(), 0);
            stamp_ = 1;
        }
    }
    bool marked(int32_t v) const { return mark_[v] == stamp_; }
    void mark(int32_t v) { mark_[v] = stamp_; }

private:
    std::vector<uint32_t> mark_;
    uint32_t stamp_ = 0;
};

// Breadth-first over the vertices of zone `own` from those in the queue: each vertex found is
// marked, queued and handed to `found` with the vertex it was reached from; the search ends
// when `found` says so or nothing is left.
template <typename Found>
void searchZone(const RealGraph& graph, const std::vector<int32_t>& zone, int32_t own, Stamps& seen,
                std::vector<int32_t>& queue, Found&& found) {
    for (size_t head = 0; head < queue.size(); ++head) {
        const int32_t u = queue[head];
        for (int32_t e = graph.xadj[u]; e < graph.xadj[u + 1]; ++e) {
            const int32_t w = graph.adjncy[e];
            if (zone[w] != own || seen.marked(w)) continue;
            seen.mark(w);
            queue.push_back(w);
            if (!found(w, u)) return;
        }
    }
}

// Whether the zone of v stays one piece without v: a search from one of its neighbours in the
// zone that ends as soon as it has met all the others. Exact; it walks the whole zone only
// when v does hold it together.
class PieceCheck {
public:
    explicit PieceCheck(size_t count) : seen_(count), wanted_(count) {}

    bool staysWhole(const RealGraph& graph, const std::vector<int32_t>& zone, int32_t v) {
        const int32_t own = zone[v];
        wanted_.next();
        int32_t first = -1;
        size_t wanted_count = 0;
        for (int32_t e = graph.xadj[v]; e < graph.xadj[v + 1]; ++e) {
            const int32_t w = graph.adjncy[e];
            if (zone[w] != own || w == v || wanted_.marked(w)) continue;
            wanted_.mark(w);
            ++wanted_count;
            if (first < 0) first = w;
        }
        if (wanted_count == 0) return false;  // v is all of its zone
        if (wanted_count == 1) return true;
        seen_.next();
        seen_.mark(v);
        seen_.mark(first);
        queue_.assign(1, first);
        size_t found = 1;
        searchZone(graph, zone, own, seen_, queue_, [&](int32_t w, int32_t) {
            if (wanted_.marked(w)) ++found;
            return found < wanted_count;
        });
        return found == wanted_count;
    }

private:
    Stamps seen_;
    Stamps wanted_;
    std::vector<int32_t> queue_;
};

class Balancer {
public:
    Balancer(const RealGraph& graph, std::vector<int32_t>& zone, int32_t zone_count, double limit)
        : graph_(graph),
          zone_(zone),
          zone_count_(zone_count),
          limit_(limit),
          loads_(zoneLoads(graph, zone, zone_count)),
          parent_(zone.size(), -1),
          children_(zone.size(), 0),
          branch_weight_(zone.size(), 0.0),
          seen_(zone.size()),
          branch_(zone.size()) {}

    void run() {
        const std::vector<int32_t> start = zone_;
        std::set<std::pair<int32_t, int32_t>> blocked;
        std::vector<char> stuck(static_cast<size_t>(zone_count_), 0);
        const int32_t rounds = 8 * zone_count_ + 32;
        for (int32_t round = 0; round < rounds; ++round) {
            // The heaviest zone above the limit that has not been found stuck.
            int32_t heaviest = -1;
            for (int32_t z = 0; z < zone_count_; ++z)
                if (!stuck[z] && loads_.load[z] > limit_ && (heaviest < 0 || loads_.load[z] > loads_.load[heaviest]))
                    heaviest = z;
            if (heaviest < 0) break;
            const std::vector<int32_t> path = chain(heaviest, blocked);
            if (path.size() < 2) {
                stuck[heaviest] = 1;
                continue;
            }
            // No zone ends above the limit or, if it was above, above its old load.
            const std::vector<double> before = loads_.load;
            double wanted = std::min(loads_.load[heaviest] - limit_, limit_ - loads_.load[path.back()]);
            // From the end of the chain backwards, so that every zone on it has given
            // before it takes and ends near its old load.
            for (size_t i = path.size() - 1; i-- > 0;) {
                const int32_t to = path[i + 1];
                const double cap = i + 2 == path.size() ? limit_ : std::max(limit_, before[to]);
                const double moved = shift(path[i], to, wanted, cap);
                if (!(moved > 0.0)) {
                    blocked.emplace(path[i], to);
                    break;
                }
                wanted = moved;
            }
            // A border blocked for want of room may open once weight has moved on.
            if (loads_.load[heaviest] < before[heaviest]) blocked.clear();
        }
        moved_ = changedVertices(start, zone_);
    }

    int32_t moved() const { return moved_; }

private:
    // The zones from `from` to a zone below the limit, over neighbouring zones and not
    // through a blocked border: the nearest with room for all of the excess of `from`, else
    // the one with most room (the nearest on ties). Empty when there is none.
    std::vector<int32_t> chain(int32_t from, const std::set<std::pair<int32_t, int32_t>>& blocked) const {
        std::vector<std::vector<int32_t>> neighbours(static_cast<size_t>(zone_count_));
        for (size_t v = 0; v < zone_.size(); ++v) {
            if (zone_[v] < 0) continue;
            for (int32_t e = graph_.xadj[v]; e < graph_.xadj[v + 1]; ++e) {
                const int32_t z = zone_[graph_.adjncy[e]];
                if (z >= 0 && z != zone_[v]) neighbours[zone_[v]].push_back(z);
            }
        }
        for (std::vector<int32_t>& list : neighbours) {
            std::sort(list.begin(), list.end());
            list.erase(std::unique(list.begin(), list.end()), list.end());
        }
        std::vector<int32_t> previous(static_cast<size_t>(zone_count_), -2);
        std::vector<int32_t> distance(static_cast<size_t>(zone_count_), 0);
        previous[from] = -1;
        std::vector<int32_t> order = {from};
        for (size_t head = 0; head < order.size(); ++head) {
            const int32_t a = order[head];
            for (const int32_t b : neighbours[a]) {
                if (previous[b] != -2 || blocked.count({a, b})) continue;
                previous[b] = a;
                distance[b] = distance[a] + 1;
                order.push_back(b);
            }
        }
        // A zone with room for all of the excess, the nearest; else the one with most room.
        const double excess = loads_.load[from] - limit_;
        int32_t target = -1;
        const auto room = [&](int32_t z) { return limit_ - loads_.load[z]; };
        for (size_t i = 1; i < order.size(); ++i) {
            const int32_t b = order[i];
            if (!(room(b) > 0.0)) continue;
            if (target < 0) {
                target = b;
                continue;
            }
            const bool fits = room(b) >= excess;
            const bool target_fits = room(target) >= excess;
            if (fits != target_fits) {
                if (fits) target = b;
                continue;
            }
            if (fits ? distance[b] < distance[target] || (distance[b] == distance[target] && room(b) > room(target))
                     : room(b) > room(target))
                target = b;
        }
        if (target >= 0) {
            std::vector<int32_t> path;
            for (int32_t z = target; z >= 0; z = previous[z]) path.push_back(z);
            std::reverse(path.begin(), path.end());
            return path;
        }
        return {};
    }

    double gain(int32_t v, int32_t from, int32_t to) const {
        double result = 0.0;
        for (int32_t e = graph_.xadj[v]; e < graph_.xadj[v + 1]; ++e) {
            const int32_t z = zone_[graph_.adjncy[e]];
            if (z == to) result += graph_.edge_weight[e];
            else if (z == from) result -= graph_.edge_weight[e];
        }
        return result;
    }

    bool touches(int32_t v, int32_t to) const {
        for (int32_t e = graph_.xadj[v]; e < graph_.xadj[v + 1]; ++e)
            if (zone_[graph_.adjncy[e]] == to) return true;
        return false;
    }

    // Moves vertices of `from` that touch `to` into it until `wanted` weight has moved, no
    // vertex fits below `cap` in `to`, or none can leave. What leaves is a leaf or a whole
    // branch of a search tree of `from` rooted far from `to`, so what stays of `from` is held
    // together by the rest of the tree, and what goes joins `to` where it touches it. The
    // weight moved.
    double shift(int32_t from, int32_t to, double wanted, double cap) {
        double moved = 0.0;
        for (int round = 0; round < shift_rounds && moved < wanted; ++round) {
            const int32_t root = growTree(from, to);
            if (root < 0) break;
            const double peeled = peelLeaves(from, to, root, wanted - moved, cap);
            moved += peeled;
            if (moved >= wanted) break;
            const double branch = moveBranch(from, to, root, wanted - moved, cap);
            moved += branch;
            if (!(branch > 0.0) && !(peeled > 0.0)) break;
        }
        return moved;
    }

    // A breadth-first tree of `from` from its member farthest from the border with `to`: its
    // root, or -1 when `from` has fewer than two members or does not touch `to`.
    int32_t growTree(int32_t from, int32_t to) {
        members_.clear();
        for (size_t v = 0; v < zone_.size(); ++v)
            if (zone_[v] == from) members_.push_back(static_cast<int32_t>(v));
        if (members_.size() < 2) return -1;
        seen_.next();
        queue_.clear();
        for (const int32_t v : members_)
            if (touches(v, to)) {
                seen_.mark(v);
                queue_.push_back(v);
            }
        if (queue_.empty()) return -1;
        searchZone(graph_, zone_, from, seen_, queue_, [](int32_t, int32_t) { return true; });
        const int32_t root = queue_.back();
        seen_.next();
        for (const int32_t v : members_) children_[v] = 0;
        queue_.assign(1, root);
        seen_.mark(root);
        parent_[root] = -1;
        searchZone(graph_, zone_, from, seen_, queue_, [&](int32_t w, int32_t u) {
            parent_[w] = u;
            ++children_[u];
            return true;
        });
        return root;
    }

    // Leaves of the tree that touch `to`, the best for the cut first; a vertex whose
    // children have all left is a leaf in turn.
    double peelLeaves(int32_t from, int32_t to, int32_t root, double wanted, double cap) {
        using Entry = std::pair<double, int32_t>;  // gain, minus the vertex: lowest number first on ties
        std::priority_queue<Entry> heap;
        const auto offer = [&](int32_t v) {
            if (v != root && seen_.marked(v) && zone_[v] == from && children_[v] == 0) heap.emplace(gain(v, from, to), -v);
        };
        for (const int32_t v : members_)
            if (touches(v, to)) offer(v);
        double moved = 0.0;
        while (!heap.empty() && moved < wanted) {
            const auto [stored_gain, negated] = heap.top();
            heap.pop();
            const int32_t v = -negated;
            if (v == root || zone_[v] != from || children_[v] != 0) continue;
            const double current = gain(v, from, to);
            if (current != stored_gain) {
                heap.emplace(current, negated);
                continue;
            }
            const double weight = std::max(graph_.vertex_weight[v], 0.0);
            if (weight > 0.0 && loads_.load[to] + weight > cap) continue;
            moveVertex(v, to);
            moved += weight;
            if (parent_[v] >= 0 && --children_[parent_[v]] == 0) offer(parent_[v]);
            for (int32_t e = graph_.xadj[v]; e < graph_.xadj[v + 1]; ++e) offer(graph_.adjncy[e]);
        }
        return moved;
    }

    // One whole branch of the tree through a vertex v that touches `to`: the part below v, or
    // all but the part below one of v's children (either leaves the rest of `from` held
    // together by the tree). Of those that fit below `cap`, the heaviest within `wanted`,
    // else the lightest beyond it.
    double moveBranch(int32_t from, int32_t to, int32_t root, double wanted, double cap) {
        // The tree in breadth-first order is in the queue; children after their parents.
        double total = 0.0;
        for (const int32_t u : queue_)
            if (zone_[u] == from) {
                branch_weight_[u] = std::max(graph_.vertex_weight[u], 0.0);
                total += branch_weight_[u];
            }
        for (size_t i = queue_.size(); i-- > 1;) {
            const int32_t u = queue_[i];
            if (zone_[u] == from) branch_weight_[parent_[u]] += branch_weight_[u];
        }
        // A branch: the part below `top`, or with `kept` >= 0 everything but the part below it.
        struct Branch {
            int32_t top = -1;
            int32_t kept = -1;
            double weight = 0.0;
        };
        Branch best;
        const auto consider = [&](const Branch& branch) {
            if (!(branch.weight > 0.0) || loads_.load[to] + branch.weight > cap) return;
            if (best.top >= 0) {
                const bool within = branch.weight <= wanted;
                const bool best_within = best.weight <= wanted;
                if (within != best_within && !within) return;
                if (within == best_within && branch.weight != best.weight &&
                    (within ? branch.weight < best.weight : branch.weight > best.weight))
                    return;
                if (within == best_within && branch.weight == best.weight) return;  // the first found stays
            }
            best = branch;
        };
        for (const int32_t v : queue_) {
            if (zone_[v] != from || !touches(v, to)) continue;
            if (v != root) consider({v, -1, branch_weight_[v]});
            for (int32_t e = graph_.xadj[v]; e < graph_.xadj[v + 1]; ++e) {
                const int32_t c = graph_.adjncy[e];
                if (zone_[c] == from && parent_[c] == v && seen_.marked(c))
                    consider({v, c, total - branch_weight_[c]});
            }
        }
        if (best.top < 0) return 0.0;
        // Mark the part below `top` (or below `kept`), then move it (or all the rest).
        const int32_t marked_top = best.kept >= 0 ? best.kept : best.top;
        branch_.next();
        for (const int32_t u : queue_)
            if (zone_[u] == from && (u == marked_top || (parent_[u] >= 0 && branch_.marked(parent_[u]))))
                branch_.mark(u);
        for (const int32_t u : queue_)
            if (zone_[u] == from && branch_.marked(u) == (best.kept < 0)) moveVertex(u, to);
        return best.weight;
    }

    void moveVertex(int32_t v, int32_t to) { moveTo(graph_, v, to, zone_, loads_); }

    const RealGraph& graph_;
    std::vector<int32_t>& zone_;
    const int32_t zone_count_;
    const double limit_;
    Loads loads_;
    std::vector<int32_t> parent_;
    std::vector<int32_t> children_;
    std::vector<double> branch_weight_;
    Stamps seen_;
    Stamps branch_;
    std::vector<int32_t> members_;
    std::vector<int32_t> queue_;
    int32_t moved_ = 0;
};

class CutLowering {
public:
    CutLowering(const RealGraph& graph, std::vector<int32_t>& zone, int32_t zone_count, double limit)
        : graph_(graph), zone_(zone), limit_(limit), loads_(zoneLoads(graph, zone, zone_count)), check_(zone.size()) {}

    // Single vertices to the neighbouring zone they are more strongly linked to, pass after
    // pass until none moves; every move lowers the cut, so the passes end.
    void singles() {
        std::vector<std::pair<int32_t, double>> links;
        for (int pass = 0; pass < cut_passes; ++pass) {
            int32_t moves = 0;
            for (size_t vi = 0; vi < zone_.size(); ++vi) {
                const int32_t v = static_cast<int32_t>(vi);
                const int32_t own = zone_[v];
                if (own < 0 || loads_.size[own] < 2) continue;
                links.clear();
                double inside = 0.0;
                for (int32_t e = graph_.xadj[v]; e < graph_.xadj[v + 1]; ++e) {
                    const int32_t z = zone_[graph_.adjncy[e]];
                    if (z == own) inside += graph_.edge_weight[e];
                    else if (z >= 0) links.emplace_back(z, graph_.edge_weight[e]);
                }
                if (links.empty()) continue;
                std::sort(links.begin(), links.end());
                const double weight = std::max(graph_.vertex_weight[v], 0.0);
                int32_t best_zone = -1;
                double best_gain = 0.0;
                for (size_t i = 0; i < links.size();) {
                    double to_zone = 0.0;
                    size_t j = i;
                    for (; j < links.size() && links[j].first == links[i].first; ++j) to_zone += links[j].second;
                    const int32_t other = links[i].first;
                    i = j;
                    const double gain = to_zone - inside;
                    // Below a rounding error of the sums, a gain is none.
                    if (!(gain > 1e-12 * (to_zone + inside)) || gain <= best_gain) continue;
                    if (weight > 0.0 && loads_.load[other] + weight > limit_) continue;
                    best_zone = other;
                    best_gain = gain;
                }
                if (best_zone < 0 || !check_.staysWhole(graph_, zone_, v)) continue;
                moveVertex(v, best_zone);
                ++moves;
            }
            if (moves == 0) break;
        }
    }

private:
    void moveVertex(int32_t v, int32_t to) { moveTo(graph_, v, to, zone_, loads_); }

    const RealGraph& graph_;
    std::vector<int32_t>& zone_;
    const double limit_;
    Loads loads_;
    PieceCheck check_;
};

}  // namespace

std::vector<int32_t> piecesPerZone(const RealGraph& graph, const std::vector<int32_t>& zone, int32_t zone_count) {
    std::vector<int32_t> pieces(static_cast<size_t>(zone_count), 0);
    Stamps seen(zone.size());
    seen.next();
    std::vector<int32_t> queue;
    for (size_t v = 0; v < zone.size(); ++v) {
        if (zone[v] < 0 || seen.marked(static_cast<int32_t>(v))) continue;
        ++pieces[zone[v]];
        seen.mark(static_cast<int32_t>(v));
        queue.assign(1, static_cast<int32_t>(v));
        searchZone(graph, zone, zone[v], seen, queue, [](int32_t, int32_t) { return true; });
    }
    return pieces;
}

namespace {

// Zones a and b as one graph over `members` (numbered by `local`), parallel links merged,
// each edge weighing the links it stands for: a border is drawn anew for the count of links it
// crosses, which is what a new border is taken for.
RealGraph pairGraph(const RealGraph& graph, const std::vector<int32_t>& zone, int32_t a, int32_t b,
                    const std::vector<int32_t>& members, const std::vector<int32_t>& local) {
    RealGraph both;
    both.xadj.push_back(0);
    std::vector<int32_t> row;
    for (const int32_t v : members) {
        row.clear();
        for (int32_t e = graph.xadj[v]; e < graph.xadj[v + 1]; ++e) {
            const int32_t w = graph.adjncy[e];
            if (zone[w] == a || zone[w] == b) row.push_back(local[w]);
        }
        std::sort(row.begin(), row.end());
        for (size_t i = 0; i < row.size(); ++i) {
            if (i > 0 && row[i] == row[i - 1]) {
                both.edge_weight.back() += 1.0;
                continue;
            }
            both.adjncy.push_back(row[i]);
            both.edge_weight.push_back(1.0);
        }
        both.xadj.push_back(static_cast<int32_t>(both.adjncy.size()));
        both.vertex_weight.push_back(graph.vertex_weight[v]);
    }
    return both;
}

}  // namespace

int32_t resplitPairs(const RealGraph& graph, std::vector<int32_t>& zone, int32_t zone_count, double limit,
                     int32_t seed) {
    if (zone_count < 2 || zone.size() != vertexCount(graph)) return 0;
    const std::vector<int32_t> start = zone;
    std::vector<int32_t> local(zone.size(), -1);
    // A pair neither of whose zones changed in the round before would be divided as it was.
    std::vector<char> changed(static_cast<size_t>(zone_count), 1);
    for (int round = 0; round < pair_rounds; ++round) {
        // Neighbouring zones by the links between them, the longest borders first.
        std::vector<std::pair<int32_t, int32_t>> borders;
        for (size_t v = 0; v < zone.size(); ++v)
            for (int32_t e = graph.xadj[v]; e < graph.xadj[v + 1]; ++e) {
                const int32_t z = zone[graph.adjncy[e]];
                if (zone[v] >= 0 && z >= 0 && zone[v] < z) borders.emplace_back(zone[v], z);
            }
        std::sort(borders.begin(), borders.end());
        std::vector<std::pair<int64_t, std::pair<int32_t, int32_t>>> pairs;
        for (size_t i = 0; i < borders.size();) {
            size_t j = i;
            while (j < borders.size() && borders[j] == borders[i]) ++j;
            pairs.push_back({-static_cast<int64_t>(j - i), borders[i]});
            i = j;
        }
        std::sort(pairs.begin(), pairs.end());
        const Loads loads = zoneLoads(graph, zone, zone_count);
        std::vector<std::vector<int32_t>> zone_members(static_cast<size_t>(zone_count));
        for (size_t v = 0; v < zone.size(); ++v)
            if (zone[v] >= 0) zone_members[zone[v]].push_back(static_cast<int32_t>(v));
        std::vector<char> redrawn(static_cast<size_t>(zone_count), 0);
        bool improved = false;
        for (const auto& [negated_links, pair] : pairs) {
            const auto [a, b] = pair;
            // Two zones joined by one link cannot be divided by fewer.
            if (negated_links >= -1 || redrawn[a] || redrawn[b] || !(changed[a] || changed[b])) continue;
            std::vector<int32_t> members;
            std::merge(zone_members[a].begin(), zone_members[a].end(), zone_members[b].begin(), zone_members[b].end(),
                       std::back_inserter(members));
            for (size_t i = 0; i < members.size(); ++i) local[members[i]] = static_cast<int32_t>(i);
            const RealGraph both = pairGraph(graph, zone, a, b, members, local);
            const double total = loads.load[a] + loads.load[b];
            const double allowed = std::max({limit, loads.load[a], loads.load[b]});
            if (!(total > 0.0) || total > 2.0 * allowed) continue;
            const double balance = std::clamp(2.0 * allowed / total - 1.0, 0.01, 0.5);
            std::vector<int32_t> division = partitionContiguous(both, {2, balance, seed});
            if (division.size() != members.size() || piecesPerZone(both, division, 2) != std::vector<int32_t>{1, 1}) continue;
            balanceZones(both, division, 2, allowed);
            const Loads halves = zoneLoads(both, division, 2);
            if (halves.load[0] > allowed || halves.load[1] > allowed) continue;
            double cut = 0.0;
            for (size_t v = 0; v < members.size(); ++v)
                for (int32_t e = both.xadj[v]; e < both.xadj[v + 1]; ++e)
                    if (division[both.adjncy[e]] != division[v]) cut += both.edge_weight[e];
            if (!(cut / 2.0 < static_cast<double>(-negated_links))) continue;
            for (size_t i = 0; i < members.size(); ++i) zone[members[i]] = division[i] == 0 ? a : b;
            redrawn[a] = redrawn[b] = 1;
            improved = true;
        }
        if (!improved) break;
        changed = redrawn;
    }
    return changedVertices(start, zone);
}

int32_t balanceZones(const RealGraph& graph, std::vector<int32_t>& zone, int32_t zone_count, double limit) {
    if (zone_count < 2 || zone.size() != vertexCount(graph)) return 0;
    Balancer balancer(graph, zone, zone_count, limit);
    balancer.run();
    return balancer.moved();
}

int32_t lowerCut(const RealGraph& graph, std::vector<int32_t>& zone, int32_t zone_count, double limit) {
    if (zone_count < 2 || zone.size() != vertexCount(graph)) return 0;
    const std::vector<int32_t> start = zone;
    CutLowering lowering(graph, zone, zone_count, limit);
    lowering.singles();
    return changedVertices(start, zone);
}

}  // namespace wdn
