#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "partition/partition_graph.h"

namespace wdn {

namespace {

// Zones with their weights and members, the heaviest and the lightest found in log time.
class ZoneLoads {
public:
    ZoneLoads(const std::vector<int64_t>& vwgt, int32_t zones, const int32_t* part)
        : vwgt_(vwgt),
          weight_(static_cast<size_t>(zones), 0),
          members_(static_cast<size_t>(zones)),
          slot_(vwgt.size(), 0) {
        for (size_t v = 0; v < vwgt.size(); ++v) {
            std::vector<int32_t>& members = members_[static_cast<size_t>(part[v])];
            slot_[v] = members.size();
            members.push_back(static_cast<int32_t>(v));
            weight_[static_cast<size_t>(part[v])] += vwgt[v];
        }
        for (int32_t zone = 0; zone < zones; ++zone) order_.emplace(weight_[static_cast<size_t>(zone)], zone);
    }

    std::pair<int64_t, int32_t> heaviest() const { return *order_.rbegin(); }
    std::pair<int64_t, int32_t> lightest() const { return *order_.begin(); }
    int64_t weight(int32_t zone) const { return weight_[static_cast<size_t>(zone)]; }
    const std::vector<int32_t>& members(int32_t zone) const { return members_[static_cast<size_t>(zone)]; }

    void move(int32_t vertex, int32_t from, int32_t to, int32_t* part) {
        std::vector<int32_t>& source = members_[static_cast<size_t>(from)];
        const size_t slot = slot_[static_cast<size_t>(vertex)];
        source[slot] = source.back();
        slot_[static_cast<size_t>(source[slot])] = slot;
        source.pop_back();
        std::vector<int32_t>& target = members_[static_cast<size_t>(to)];
        slot_[static_cast<size_t>(vertex)] = target.size();
        target.push_back(vertex);
        part[vertex] = to;
        const int64_t weight = vwgt_[static_cast<size_t>(vertex)];
        reweigh(from, -weight);
        reweigh(to, weight);
    }

private:
    void reweigh(int32_t zone, int64_t change) {
        int64_t& weight = weight_[static_cast<size_t>(zone)];
        order_.erase({weight, zone});
        weight += change;
        order_.emplace(weight, zone);
    }

    const std::vector<int64_t>& vwgt_;
    std::vector<int64_t> weight_;
    std::vector<std::vector<int32_t>> members_;
    std::vector<size_t> slot_;
    std::set<std::pair<int64_t, int32_t>> order_;
};

// A vertex that may leave the heaviest zone: the neighbouring zone it is most strongly
// linked to, and how much more strongly than to its own.
struct Candidate {
    int64_t preference = 0;  // link weight to `neighbour_zone` minus link weight within its zone
    int32_t vertex = 0;
    int32_t neighbour_zone = -1;  // -1: no neighbour outside its zone
};

class CandidateFinder {
public:
    explicit CandidateFinder(int32_t zones) : link_weight_(static_cast<size_t>(zones), 0) {}

    Candidate find(const PartitionGraph& graph, int32_t vertex, const int32_t* part) {
        const int32_t own = part[vertex];
        for (int32_t j = graph.xadj[static_cast<size_t>(vertex)]; j < graph.xadj[static_cast<size_t>(vertex) + 1];
             ++j) {
            const int32_t zone = part[graph.adjncy[static_cast<size_t>(j)]];
            int64_t& weight = link_weight_[static_cast<size_t>(zone)];
            if (weight == 0) touched_.push_back(zone);
            // Zero-weight links are gone from the graph; +1 keeps a touched zone non-zero.
            weight += graph.adjwgt[static_cast<size_t>(j)] + 1;
        }
        Candidate candidate;
        candidate.vertex = vertex;
        int64_t best = -1;
        for (int32_t zone : touched_) {
            const int64_t weight = link_weight_[static_cast<size_t>(zone)];
            if (zone != own && (weight > best || (weight == best && zone < candidate.neighbour_zone))) {
                best = weight;
                candidate.neighbour_zone = zone;
            }
        }
        candidate.preference = std::max<int64_t>(best, 0) - link_weight_[static_cast<size_t>(own)];
        for (int32_t zone : touched_) link_weight_[static_cast<size_t>(zone)] = 0;
        touched_.clear();
        return candidate;
    }

private:
    std::vector<int64_t> link_weight_;
    std::vector<int32_t> touched_;
};

}  // namespace

// Every move takes a vertex of weight w from a zone of weight a to one of weight b with
// 0 < w < a - b, which lowers the sum of the squared zone weights: the loop ends. A pass
// over the heaviest zone sends each vertex to the neighbouring zone it is most linked to
// when that zone has room below the limit, otherwise to the lightest zone. When no vertex
// can leave the heaviest zone, it weighs at most the lightest one (no more than the
// average) plus one of its own vertices.
void limitZoneWeights(const PartitionGraph& graph, const std::vector<int64_t>& vwgt, int32_t zones, double limit,
                      int32_t* part) {
    ZoneLoads loads(vwgt, zones, part);
    CandidateFinder finder(zones);
    std::vector<Candidate> candidates;
    const auto within_limit = [&](int64_t weight) { return static_cast<double>(weight) <= limit; };
    while (true) {
        const int32_t heaviest = loads.heaviest().second;
        if (within_limit(loads.weight(heaviest))) return;
        candidates.clear();
        for (int32_t vertex : loads.members(heaviest)) {
            if (vwgt[static_cast<size_t>(vertex)] > 0) candidates.push_back(finder.find(graph, vertex, part));
        }
        std::sort(candidates.begin(), candidates.end(), [](const Candidate& x, const Candidate& y) {
            return x.preference != y.preference ? x.preference > y.preference : x.vertex < y.vertex;
        });
        bool moved = false;
        for (const Candidate& candidate : candidates) {
            const int64_t from = loads.weight(heaviest);
            if (within_limit(from)) break;
            const int64_t weight = vwgt[static_cast<size_t>(candidate.vertex)];
            int32_t target = candidate.neighbour_zone;
            if (target < 0 || !within_limit(loads.weight(target) + weight)) target = loads.lightest().second;
            if (target == heaviest || weight >= from - loads.weight(target)) continue;
            loads.move(candidate.vertex, heaviest, target, part);
            moved = true;
        }
        if (!moved) return;
    }
}

}  // namespace wdn
