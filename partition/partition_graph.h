#pragma once

// The graph as the partitioner gets it and the steps shared by all five routines. Only
// metis_call.cpp sees METIS itself.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/console_sink.h"
#include "base/status.h"

namespace wdn {

// Where the partitioner's lines go during one run. A warning line carries no line end of
// its own, so the run remembers whether one was written: the objective line then starts a
// new line. Rejected parameters and failures are not written here: they end the run, and
// their message comes back in its status (exit status 3).
class PartitionerConsole {
public:
    explicit PartitionerConsole(Console& console) : console_(console) {}
    void warning(std::string_view line) {
        console_.error(line);
        warned_ = true;
    }
    bool warned() const { return warned_; }
    Console& console() { return console_; }

private:
    Console& console_;
    bool warned_ = false;
};

// Rejected parameters or a failure of the partitioner, with its message: exit status 3.
Status partitionFailure(std::string message);

// Undirected graph in compressed adjacency form without repeated neighbours or self loops;
// 64-bit weights, since merged parallel links and unscaled totals may not fit 32 bits.
struct PartitionGraph {
    int32_t vertex_count = 0;
    std::vector<int32_t> xadj;
    std::vector<int32_t> adjncy;
    std::vector<int64_t> adjwgt;
    std::vector<int64_t> vwgt;
    bool negative_link_weights = false;  // such weights were set to 0
};

// From adjacency arrays (a null weight array means unit weights). Neighbours outside
// 0..n-1 and self loops are dropped: neither can be cut.
PartitionGraph graphFromAdjacency(int32_t vertex_count, const int32_t* xadj, const int32_t* adjncy, const int32_t* vwgt,
                                  const int32_t* adjwgt);

// From a hypergraph whose hyperedges have two pins each; a failure when one has another pin
// count or a pin outside 0..n-1.
Status graphFromHypergraph(int32_t vertex_count, int32_t hyperedge_count, const int32_t* vwgt, const int32_t* eptr,
                         const int32_t* eind, const int32_t* hewgt, PartitionGraph& graph);

// How METIS is to work.
struct MetisSettings {
    enum class Scheme { volume_kway, cut_recursive, cut_kway };
    Scheme scheme = Scheme::cut_kway;
    int32_t ufactor = 0;  // 0: METIS's default
    int32_t ncuts = 1;
    // When positive, no zone may weigh more than this times the average zone weight (up to
    // the weight of its heaviest vertex); METIS only works toward such a bound.
    double zone_weight_factor = 0.0;
};

// Zones 0..nparts-1 for every vertex into `part` (n entries), nparts of at least 1. Handles
// the graphs METIS mishandles without it, repairs the weights it mishandles (with a warning
// line each), reports empty zones.
Status partitionGraph(PartitionGraph& graph, int32_t nparts, const MetisSettings& settings, int32_t* part,
                      PartitionerConsole& console);

// The objectives, from the caller's own arrays and weights.
int64_t edgeCut(int32_t vertex_count, const int32_t* xadj, const int32_t* adjncy, const int32_t* adjwgt,
                const int32_t* part);
// For every vertex, the number of zones other than its own among its neighbours', summed.
int64_t communicationVolume(int32_t vertex_count, const int32_t* xadj, const int32_t* adjncy, const int32_t* part);
// The weights of the hyperedges whose pins lie in more than one zone.
int64_t hyperedgeCut(int32_t hyperedge_count, const int32_t* eptr, const int32_t* eind, const int32_t* hewgt,
                     const int32_t* part);

// Moves vertices out of zones heavier than `limit` (vertex weights `vwgt`, zones 0..zones-1)
// while a move from the heaviest zone to the lightest lowers their spread, preferring the
// vertices with the most link weight to the lightest zone. Ends with no zone above `limit`,
// or above the lightest zone's weight plus the heaviest vertex of its own.
void limitZoneWeights(const PartitionGraph& graph, const std::vector<int64_t>& vwgt, int32_t zones, double limit,
                      int32_t* part);

// METIS on a graph with edges and 2 <= nparts <= n, weights already fit for it (positive
// sum, totals below 2^30). METIS writes diagnostics to standard output, which is the
// host's console: they are kept off it.
Status callMetis(const PartitionGraph& graph, int32_t nparts, const MetisSettings& settings, int32_t* part);

}  // namespace wdn
