#include "partition/zone_chains.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace wdn {

// The pieces are searched from v's neighbours in the zone side by side, a vertex at a time
// each, and the searches that meet join; it ends when one search is left (v holds nothing
// apart) or all but one have found their whole piece, which are then the branch.
bool branchOf(const RealGraph& graph, const std::vector<int32_t>& zone, int32_t v, std::vector<int32_t>& seen_by,
              std::vector<int32_t>& branch) {
    branch.clear();
    const int32_t own = zone[v];
    std::vector<std::vector<int32_t>> found;  // per search, the vertices it has met, in order
    for (int32_t e = graph.xadj[v]; e < graph.xadj[v + 1]; ++e) {
        const int32_t w = graph.adjncy[e];
        if (zone[w] != own || w == v || seen_by[w] >= 0) continue;
        seen_by[w] = static_cast<int32_t>(found.size());
        found.push_back({w});
    }
    const size_t searches = found.size();
    const auto clear = [&] {
        for (const std::vector<int32_t>& list : found)
            for (const int32_t w : list) seen_by[w] = -1;
    };
    if (searches <= 1) {
        clear();
        return searches == 1;
    }
    seen_by[v] = static_cast<int32_t>(searches);  // met by none
    std::vector<int32_t> group(searches);
    for (size_t i = 0; i < searches; ++i) group[i] = static_cast<int32_t>(i);
    const auto root = [&](int32_t i) {
        while (group[i] != i) i = group[i] = group[group[i]];
        return i;
    };
    std::vector<size_t> head(searches, 0);
    std::vector<int32_t> live(searches, 1);  // per group: its searches still going
    size_t groups = searches;
    size_t live_groups = searches;
    while (groups > 1 && live_groups > 1) {
        for (size_t i = 0; i < searches && groups > 1 && live_groups > 1; ++i) {
            if (head[i] == found[i].size()) continue;
            const int32_t u = found[i][head[i]++];
            for (int32_t e = graph.xadj[u]; e < graph.xadj[u + 1]; ++e) {
                const int32_t w = graph.adjncy[e];
                if (zone[w] != own || w == v) continue;
                if (seen_by[w] < 0) {
                    seen_by[w] = static_cast<int32_t>(i);
                    found[i].push_back(w);
                    continue;
                }
                const int32_t a = root(static_cast<int32_t>(i));
                const int32_t b = root(seen_by[w]);
                if (a == b) continue;
                group[b] = a;
                --groups;
                const bool a_live = live[a] > 0;
                const bool b_live = live[b] > 0;
                live[a] += live[b];
                live_groups -= a_live && b_live ? 1 : 0;
            }
            if (head[i] == found[i].size() && --live[root(static_cast<int32_t>(i))] == 0) --live_groups;
        }
    }
    seen_by[v] = -1;
    if (groups > 1) {
        // The piece that stays: the one still searched, else the largest found.
        std::vector<size_t> size(searches, 0);
        for (size_t i = 0; i < searches; ++i) size[root(static_cast<int32_t>(i))] += found[i].size();
        int32_t stays = -1;
        for (size_t i = 0; i < searches; ++i) {
            const int32_t r = root(static_cast<int32_t>(i));
            if (stays < 0 || (live[r] > 0 && live[stays] == 0) ||
                ((live[r] > 0) == (live[stays] > 0) && size[r] > size[stays]))
                stays = r;
        }
        for (size_t i = 0; i < searches; ++i)
            if (root(static_cast<int32_t>(i)) != stays) branch.insert(branch.end(), found[i].begin(), found[i].end());
    }
    clear();
    return true;
}


namespace {

// Steps of work (a vertex looked at, a vertex of a branch found) that one search for a chain
// of a given length may take, and that all the chains of a zoning may take beyond a few per
// vertex: on large graphs the searches stop long before they could cost more than the rest of
// the refinement.
constexpr int64_t steps_per_search = 200000;
constexpr int64_t steps_per_zoning = 4000000;
constexpr int64_t steps_per_vertex = 32;

class ChainSearch {
public:
    ChainSearch(const RealGraph& graph, const std::vector<char>& fixed, const std::vector<char>& takes,
                std::vector<int32_t>& zone)
        : graph_(graph),
          fixed_(fixed),
          takes_(takes),
          zone_(zone),
          load_(takes.size(), 0.0),
          members_(takes.size()),
          seen_by_(zone.size(), -1),
          locked_(zone.size(), 0) {
        for (size_t v = 0; v < zone.size(); ++v)
            if (zone[v] >= 0) load_[zone[v]] += weight(static_cast<int32_t>(v));
    }

    int32_t run(double limit, int32_t longest) {
        int32_t moved = 0;
        // Each chain lowers the loads in descending order, so the chains end; this bounds them
        // far above what a zoning needs.
        const size_t chains = 16 * takes_.size() + 64;
        int64_t steps_left_in_zoning = steps_per_zoning + steps_per_vertex * static_cast<int64_t>(zone_.size());
        for (size_t chain = 0; chain < chains; ++chain) {
            int32_t heavy = -1;
            for (size_t z = 0; z < takes_.size(); ++z)
                if (takes_[z] && (heavy < 0 || load_[z] > load_[heavy])) heavy = static_cast<int32_t>(z);
            if (heavy < 0 || !(load_[heavy] > limit)) break;
            for (std::vector<int32_t>& list : members_) list.clear();
            for (size_t v = 0; v < zone_.size(); ++v)
                if (zone_[v] >= 0) members_[zone_[v]].push_back(static_cast<int32_t>(v));
            steps_left_in_zoning -= static_cast<int64_t>(zone_.size());
            heaviest_ = load_[heavy];
            log_.clear();
            bool found = false;
            for (int32_t length = 1; length <= longest && !found && steps_left_in_zoning > 0; ++length) {
                const int64_t given = std::min(steps_per_search, steps_left_in_zoning);
                steps_left_ = given;
                found = extend(heavy, length, -1);
                steps_left_in_zoning -= given - std::max<int64_t>(steps_left_, 0);
            }
            if (!found) break;
            for (const auto& [v, from] : log_) locked_[v] = 0;
            moved += static_cast<int32_t>(log_.size());
        }
        return moved;
    }

private:
    double weight(int32_t v) const { return std::max(graph_.vertex_weight[v], 0.0); }
    bool isFixed(int32_t v) const { return !fixed_.empty() && fixed_[v]; }

    // Moves out of `over` toward a chain of at most `length` moves that ends with every zone
    // it changed below the heaviest load; the moves stay made when one is found. A border
    // vertex without weight (with its branch) may move too, into `toward` when that is a zone,
    // and `over` goes on giving into the same zone: so the border passes along pipes to
    // junctions without demand.
    bool extend(int32_t over, int32_t length, int32_t toward) {
        // Weightless moves after the others, then the load the zone is taken to.
        using Candidate = std::tuple<bool, double, int32_t, int32_t>;
        std::vector<Candidate> candidates;
        std::vector<int32_t> to;
        for (const int32_t v : members_[over]) {
            if (--steps_left_ < 0) return false;
            if (zone_[v] != over || locked_[v] || isFixed(v)) continue;
            to.clear();
            for (int32_t e = graph_.xadj[v]; e < graph_.xadj[v + 1]; ++e) {
                const int32_t z = zone_[graph_.adjncy[e]];
                if (z >= 0 && z != over && takes_[z] && (toward < 0 || z == toward)) to.push_back(z);
            }
            if (to.empty() || !branchOf(graph_, zone_, v, seen_by_, branch_)) continue;
            steps_left_ -= static_cast<int64_t>(branch_.size());
            double moving = weight(v);
            bool movable = true;
            for (const int32_t w : branch_) {
                moving += weight(w);
                movable = movable && !isFixed(w) && !locked_[w];
            }
            const bool weightless = !(moving > 0.0);
            if (!movable || (weightless && length < 2) || !(load_[over] - moving < heaviest_ || weightless)) continue;
            std::sort(to.begin(), to.end());
            to.erase(std::unique(to.begin(), to.end()), to.end());
            for (const int32_t z : to) {
                const double taken = load_[z] + moving;
                if (length > 1 || taken < heaviest_) candidates.emplace_back(weightless, taken, v, z);
            }
        }
        std::sort(candidates.begin(), candidates.end());
        for (const auto& [weightless, taken, v, z] : candidates) {
            if (steps_left_ < 0) return false;
            const size_t mark = log_.size();
            branchOf(graph_, zone_, v, seen_by_, branch_);
            steps_left_ -= static_cast<int64_t>(branch_.size());
            move(v, z);
            for (const int32_t w : branch_) move(w, z);
            if (weightless ? extend(over, length - 1, z) : taken < heaviest_ || extend(z, length - 1, -1)) return true;
            while (log_.size() > mark) {
                const auto [w, from] = log_.back();
                log_.pop_back();
                load_[zone_[w]] -= weight(w);
                load_[from] += weight(w);
                zone_[w] = from;
                locked_[w] = 0;
            }
        }
        return false;
    }

    void move(int32_t v, int32_t to) {
        log_.emplace_back(v, zone_[v]);
        load_[zone_[v]] -= weight(v);
        load_[to] += weight(v);
        zone_[v] = to;
        locked_[v] = 1;
    }

    const RealGraph& graph_;
    const std::vector<char>& fixed_;
    const std::vector<char>& takes_;
    std::vector<int32_t>& zone_;
    std::vector<double> load_;
    std::vector<std::vector<int32_t>> members_;  // per zone, as the chain began
    std::vector<int32_t> seen_by_;
    std::vector<int32_t> branch_;
    std::vector<char> locked_;                    // moved in the chain being searched
    std::vector<std::pair<int32_t, int32_t>> log_;  // the chain's moves: vertex, zone it left
    double heaviest_ = 0.0;
    int64_t steps_left_ = 0;
};

}  // namespace

int32_t chainHeaviestZones(const RealGraph& graph, const std::vector<char>& fixed, const std::vector<char>& takes,
                           double limit, int32_t longest, std::vector<int32_t>& zone) {
    if (takes.size() < 2 || graph.xadj.size() != zone.size() + 1) return 0;
    ChainSearch search(graph, fixed, takes, zone);
    return search.run(limit, longest);
}

}  // namespace wdn
