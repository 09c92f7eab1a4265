/*
 * Turns the five routine choices into settings for one shared partitioner, partitionGraph. Each
 * path checks its parameters, builds a PartitionGraph from the caller's arrays, fills a
 * MetisSettings and lets partitionGraph write the zones. The objective is computed last, from
 * those zones and the caller's arrays, and only on success. The two hypergraph entry points differ
 * just in the HmetisRoutine they pass on, which selects the accepted unbalance range, the scheme
 * and the balance bounds.
 */
#include "partition/routines.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "partition/messages.h"

namespace wdn {

namespace {

namespace text = partition_messages;

// hMETIS runs ten trials and keeps the best.
constexpr int32_t hmetis_trials = 10;

std::string_view routineName(HmetisRoutine routine) {
    return routine == HmetisRoutine::part_recursive ? text::hmetis_recursive_name : text::hmetis_kway_name;
}

// At 49 a bisection may already put 99% of the weight on one side; 50 would let a side take
// everything. The k-way factor has no upper limit here, as kwayUfactor caps what METIS receives.
bool acceptsUbfactor(HmetisRoutine routine, int32_t ubfactor) {
    return routine == HmetisRoutine::part_recursive ? ubfactor >= 1 && ubfactor <= 49 : ubfactor >= 5;
}

Status partitionHypergraph(HmetisRoutine routine, int32_t nvtxs, int32_t nhedges, const int32_t* vwgts,
                           const int32_t* eptr, const int32_t* eind, const int32_t* hewgts, int32_t nparts,
                           int32_t ubfactor, int32_t* part, int64_t* edgecut, PartitionerConsole& console) {
    // Checked before ubfactor, so when both are wrong the complaint is about nparts. It also keeps
    // the logarithm below at 1 or more.
    if (nparts < 2) {
        return partitionFailure(std::string(text::rejected_before) + std::string(routineName(routine)) +
                        std::string(text::rejected_nparts) + std::to_string(nparts) + std::string(text::nparts_range));
    }
    if (!acceptsUbfactor(routine, ubfactor)) return rejectedUbfactor(routine, std::to_string(ubfactor));
    // Two-pin hyperedges are edges: the hypergraph is the graph, its hyperedge cut the edge
    // cut, and METIS partitions it under the unbalance bound.
    PartitionGraph graph;
    const Status built = graphFromHypergraph(nvtxs, nhedges, vwgts, eptr, eind, hewgts, graph);
    if (!built.ok()) return built;
    MetisSettings settings;
    settings.ncuts = hmetis_trials;
    if (routine == HmetisRoutine::part_recursive) {
        settings.scheme = MetisSettings::Scheme::cut_recursive;
        settings.ufactor = recursiveUfactor(ubfactor);
        // One bisection may give a side (50 + ubfactor)% of its weight, which is 1 + ubfactor/50
        // times an even half, and this excess multiplies at each level. With ubfactor 5 and 4
        // zones there are 2 levels, so a zone may reach 1.1 * 1.1 = 1.21 times the average. Three
        // zones also need 2 levels, hence the rounding up.
        settings.zone_weight_factor =
            std::pow(1.0 + ubfactor / 50.0, std::ceil(std::log2(static_cast<double>(nparts))));
    } else {
        settings.scheme = MetisSettings::Scheme::cut_kway;
        // No more than nvtxs zones can hold a vertex, so the cap follows the smaller count. For
        // ubfactor 500 and 3 zones, 5000 is wanted but 2000 is used, which already lets one zone
        // hold everything.
        settings.ufactor = kwayUfactor(ubfactor, std::min(nparts, nvtxs));
        // The same bound as a plain ratio, without the cap: ubfactor 5 gives 1.05.
        settings.zone_weight_factor = 1.0 + ubfactor / 100.0;
    }
    const Status status = partitionGraph(graph, nparts, settings, part, console);
    // Uses the caller's hyperedge weights, not those of the built graph. On failure *edgecut is
    // left unwritten.
    if (status.ok()) *edgecut = hyperedgeCut(nhedges, eptr, eind, hewgts, part);
    return status;
}

}  // namespace

// Takes the value as text because a caller may hold one that no int32_t can represent, such as an
// infinite asymmetry.
Status rejectedUbfactor(HmetisRoutine routine, std::string_view shown) {
    return partitionFailure(std::string(text::rejected_before) + std::string(routineName(routine)) +
                    std::string(text::rejected_ubfactor) + std::string(shown) +
                    std::string(routine == HmetisRoutine::part_recursive ? text::recursive_ubfactor_range
                                                                         : text::kway_ubfactor_range));
}

// Sets only the scheme: ufactor stays 0 for METIS's default, a single cut is tried, and no zone
// weight bound is enforced. *objval is written only on success.
Status partitionWithMetis(MetisRoutine routine, int32_t nvtxs, const int32_t* xadj, const int32_t* adjncy,
                          const int32_t* vwgt, const int32_t* adjwgt, int32_t nparts, int64_t* objval, int32_t* part,
                          PartitionerConsole& console) {
    if (nparts < 1) return partitionFailure(std::string(text::zones_below_one));
    PartitionGraph graph = graphFromAdjacency(nvtxs, xadj, adjncy, vwgt, adjwgt);
    MetisSettings settings;
    switch (routine) {
        case MetisRoutine::part_graph_vkway:
            settings.scheme = MetisSettings::Scheme::volume_kway;
            break;
        case MetisRoutine::part_graph_recursive:
            settings.scheme = MetisSettings::Scheme::cut_recursive;
            break;
        case MetisRoutine::part_graph_kway:
            settings.scheme = MetisSettings::Scheme::cut_kway;
            break;
    }
    const Status status = partitionGraph(graph, nparts, settings, part, console);
    if (!status.ok()) return status;
    // Computed from the caller's weights, so that merged, repaired or scaled weights do not
    // show in it.
    *objval = routine == MetisRoutine::part_graph_vkway ? communicationVolume(nvtxs, xadj, adjncy, part)
                                                        : edgeCut(nvtxs, xadj, adjncy, adjwgt, part);
    return {};
}

// `options` is accepted but never read, so its contents change nothing. It keeps the signature
// equal to that of HMETIS_PartKway, which callers choosing between the two by pointer depend on.
Status HMETIS_PartRecursive(int32_t nvtxs, int32_t nhedges, const int32_t* vwgts, const int32_t* eptr,
                            const int32_t* eind, const int32_t* hewgts, int32_t nparts, int32_t ubfactor,
                            const int32_t* /*options*/, int32_t* part, int64_t* edgecut, PartitionerConsole& console) {
    return partitionHypergraph(HmetisRoutine::part_recursive, nvtxs, nhedges, vwgts, eptr, eind, hewgts, nparts,
                               ubfactor, part, edgecut, console);
}

// Ignores `options` in the same way; its parameter list must stay in step with
// HMETIS_PartRecursive.
Status HMETIS_PartKway(int32_t nvtxs, int32_t nhedges, const int32_t* vwgts, const int32_t* eptr,
                       const int32_t* eind, const int32_t* hewgts, int32_t nparts, int32_t ubfactor,
                       const int32_t* /*options*/, int32_t* part, int64_t* edgecut, PartitionerConsole& console) {
    return partitionHypergraph(HmetisRoutine::part_kway, nvtxs, nhedges, vwgts, eptr, eind, hewgts, nparts, ubfactor,
                               part, edgecut, console);
}

}  // namespace wdn
