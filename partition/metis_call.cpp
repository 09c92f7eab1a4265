/*
 * Runs one METIS routine on a PartitionGraph and hands the zones back through `part`. The arrays
 * are copied into idx_t vectors, the scheme picks the routine, and the result code decides between
 * a failure status and filling `part`. partitionGraph calls it after dealing with a single zone, a
 * graph without edges and weights too large for 32 bits, none of which is checked here.
 */
#include <metis.h>

#include <cstdio>
#include <string>
#include <vector>

#include "partition/messages.h"
#include "partition/metis_support.h"
#include "partition/partition_graph.h"

namespace wdn {

// The graph arrays and zones are 32-bit throughout; a METIS built with 64-bit indexes
// would read them wrongly.
static_assert(IDXTYPEWIDTH == 32 && sizeof(idx_t) == sizeof(int32_t), "METIS must use 32-bit indexes");

// `part` needs room for vertex_count entries; on failure it is left untouched.
Status callMetis(const PartitionGraph& graph, int32_t nparts, const MetisSettings& settings, int32_t* part) {
    idx_t vertex_count = graph.vertex_count;
    idx_t constraints = 1;
    idx_t zones = nparts;
    std::vector<idx_t> xadj = withSpareEntry(graph.xadj);
    std::vector<idx_t> adjncy = withSpareEntry(graph.adjncy);
    // Narrows 64-bit weights to idx_t, which loses nothing once scaleWeightsDown has held their
    // total to 2^30.
    std::vector<idx_t> adjwgt = withSpareEntry(graph.adjwgt);
    std::vector<idx_t> vwgt = withSpareEntry(graph.vwgt);
    // Unit vertex sizes: the communication volume counts every vertex once per other zone.
    std::vector<idx_t> vsize(static_cast<size_t>(vertex_count) + 1, 1);
    std::vector<idx_t> zone_of(static_cast<size_t>(vertex_count) + 1, 0);

    idx_t options[METIS_NOPTIONS];
    METIS_SetDefaultOptions(options);
    options[METIS_OPTION_NUMBERING] = 0;
    // In thousandths above the average: 30 lets a zone reach 1.03 times its share. At 0 or less,
    // METIS keeps the default of the routine called.
    if (settings.ufactor > 0) options[METIS_OPTION_UFACTOR] = settings.ufactor;
    options[METIS_OPTION_NCUTS] = settings.ncuts;
    idx_t objective = 0;

    // Stays an error if no case below matches.
    int result = METIS_ERROR;
    {
        SilencedStandardOutput silenced;
        switch (settings.scheme) {
            case MetisSettings::Scheme::volume_kway:
                // METIS minimizes the edge cut by default, so only this scheme sets an objective
                // and passes vsize.
                options[METIS_OPTION_OBJTYPE] = METIS_OBJTYPE_VOL;
                result = METIS_PartGraphKway(&vertex_count, &constraints, xadj.data(), adjncy.data(), vwgt.data(),
                                             vsize.data(), adjwgt.data(), &zones, nullptr, nullptr, options, &objective,
                                             zone_of.data());
                break;
            case MetisSettings::Scheme::cut_recursive:
                result = METIS_PartGraphRecursive(&vertex_count, &constraints, xadj.data(), adjncy.data(), vwgt.data(),
                                                  nullptr, adjwgt.data(), &zones, nullptr, nullptr, options, &objective,
                                                  zone_of.data());
                break;
            case MetisSettings::Scheme::cut_kway:
                result =
                    METIS_PartGraphKway(&vertex_count, &constraints, xadj.data(), adjncy.data(), vwgt.data(), nullptr,
                                        adjwgt.data(), &zones, nullptr, nullptr, options, &objective, zone_of.data());
                break;
        }
    }
    if (result != METIS_OK) {
        return partitionFailure(std::string(partition_messages::metis_failed) + std::to_string(result));
    }
    // Stops before the spare entry of zone_of.
    for (idx_t v = 0; v < vertex_count; ++v) part[v] = zone_of[static_cast<size_t>(v)];
    return {};
}

}  // namespace wdn
