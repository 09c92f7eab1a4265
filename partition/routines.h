#pragma once

// The five partitioning routines that the algorithm codes choose. Each writes its warnings
// to the console it is given and hands back a status, with the complaint or the failure as
// its message; the objective is 64-bit, as sums of 32-bit weights may not fit 32 bits.

#include <cstdint>
#include <string_view>

#include "partition/partition_graph.h"

namespace wdn {

enum class MetisRoutine {
    part_graph_vkway,      // k-way, total communication volume with unit vertex sizes
    part_graph_recursive,  // recursive bisection, edge cut
    part_graph_kway,       // k-way, edge cut
};

// Compressed adjacency with vertex and edge weights, numbering from 0, default options.
// Rejects nparts below 1.
Status partitionWithMetis(MetisRoutine routine, int32_t nvtxs, const int32_t* xadj, const int32_t* adjncy,
                          const int32_t* vwgt, const int32_t* adjwgt, int32_t nparts, int64_t* objval, int32_t* part,
                          PartitionerConsole& console);

// The hypergraph routines, for hyperedges of two pins: `options` null or options[0] 0 (the
// defaults, which are the only settings); objective the hyperedge cut. Ten trials, the best
// kept. Recursive bisection: ubfactor 1 to 49, each bisection may give a side from
// (50 - ubfactor)% to (50 + ubfactor)% of the weight it divides. k-way: ubfactor 5 or more,
// no zone heavier than (1 + ubfactor/100) times the average. Both reject nparts below 2.
Status HMETIS_PartRecursive(int32_t nvtxs, int32_t nhedges, const int32_t* vwgts, const int32_t* eptr,
                            const int32_t* eind, const int32_t* hewgts, int32_t nparts, int32_t ubfactor,
                            const int32_t* options, int32_t* part, int64_t* edgecut, PartitionerConsole& console);
Status HMETIS_PartKway(int32_t nvtxs, int32_t nhedges, const int32_t* vwgts, const int32_t* eptr,
                       const int32_t* eind, const int32_t* hewgts, int32_t nparts, int32_t ubfactor,
                       const int32_t* options, int32_t* part, int64_t* edgecut, PartitionerConsole& console);

enum class HmetisRoutine { part_recursive, part_kway };

// The complaint about an unbalance factor outside the routine's range, `shown` being the
// value as the user gave it.
Status rejectedUbfactor(HmetisRoutine routine, std::string_view shown);

// METIS's ufactor (allowed imbalance in thousandths) for a bisection that may give a side
// (50 + ubfactor)% of its weight; METIS applies it to every bisection.
constexpr int32_t recursiveUfactor(int32_t ubfactor) { return 20 * ubfactor; }

// METIS's ufactor for zones of at most (1 + ubfactor/100) times the average weight, no more
// than lets one zone hold everything (larger values overflow METIS's zone weight limits).
constexpr int32_t kwayUfactor(int32_t ubfactor, int32_t zones) {
    const int64_t wanted = 10 * static_cast<int64_t>(ubfactor);
    const int64_t everything = 1000 * (static_cast<int64_t>(zones) - 1);
    const int64_t chosen = wanted < everything ? wanted : everything;
    return chosen > 0x7fffffff ? 0x7fffffff : static_cast<int32_t>(chosen);
}

}  // namespace wdn
