#include "partition/contiguous_kway.h"

#include <algorithm>
#include <cmath>

#include "partition/metis_support.h"

namespace wdn {

namespace {

// METIS adds weights up in 32-bit integers: totals stay well below 2^31, per edge end and
// per vertex, and for each of the two constraints.
constexpr int64_t largest_weight = 1 << 20;
constexpr int64_t weight_total = int64_t{1} << 29;
// Every vertex weighs at least this share of the mean demand per vertex, so that vertices
// without demand still count towards a zone's size.
constexpr int64_t floor_share_divisor = 100;

}  // namespace

std::vector<int32_t> scaleToIntegers(const std::vector<double>& values, int64_t largest, int64_t total) {
    double biggest = 0.0;
    double sum = 0.0;
    for (const double value : values) {
        if (!(value > 0.0)) continue;
        biggest = std::max(biggest, value);
        sum += value;
    }
    std::vector<int32_t> scaled(values.size(), 0);
    if (biggest <= 0.0) return scaled;
    const double factor = std::min(static_cast<double>(largest) / biggest, static_cast<double>(total) / sum);
    for (size_t i = 0; i < values.size(); ++i) {
        if (!(values[i] > 0.0)) continue;
        scaled[i] = static_cast<int32_t>(std::max<int64_t>(1, std::llround(values[i] * factor)));
    }
    return scaled;
}

std::vector<int32_t> partitionContiguous(const RealGraph& graph, const ContiguousSettings& settings) {
    const size_t vertex_count = graph.xadj.empty() ? 0 : graph.xadj.size() - 1;
    if (settings.zones <= 1 || vertex_count <= 1) return std::vector<int32_t>(vertex_count, 0);

    const std::vector<int32_t> demand = scaleToIntegers(graph.vertex_weight, largest_weight, weight_total);
    int64_t demand_sum = 0;
    for (const int32_t weight : demand) demand_sum += weight;
    const int64_t floor_weight =
        std::max<int64_t>(1, demand_sum / static_cast<int64_t>(vertex_count) / floor_share_divisor);
    idx_t constraints = 1;
    std::vector<idx_t> vwgt(vertex_count + 1, 0);
    for (size_t v = 0; v < vertex_count; ++v) vwgt[v] = static_cast<idx_t>(demand[v] + floor_weight);
    real_t ubvec[] = {static_cast<real_t>(1.0 + settings.balance)};

    std::vector<idx_t> xadj = withSpareEntry(graph.xadj);
    std::vector<idx_t> adjncy = withSpareEntry(graph.adjncy);
    std::vector<idx_t> adjwgt = withSpareEntry(scaleToIntegers(graph.edge_weight, largest_weight, weight_total));
    // An edge of weight 0 would be free to cut; every edge of the graph joins something.
    for (size_t i = 0; i < graph.adjncy.size(); ++i) adjwgt[i] = std::max<idx_t>(adjwgt[i], 1);
    std::vector<idx_t> zone_of(vertex_count + 1, 0);

    idx_t options[METIS_NOPTIONS];
    METIS_SetDefaultOptions(options);
    options[METIS_OPTION_NUMBERING] = 0;
    options[METIS_OPTION_CONTIG] = 1;
    options[METIS_OPTION_SEED] = settings.seed;
    options[METIS_OPTION_NCUTS] = 4;
    std::vector<real_t> shares(settings.shares.begin(), settings.shares.end());
    idx_t nvtxs = static_cast<idx_t>(vertex_count);
    idx_t nparts = settings.zones;
    idx_t objective = 0;
    int result = METIS_ERROR;
    {
        SilencedStandardOutput silenced;
        result = METIS_PartGraphKway(&nvtxs, &constraints, xadj.data(), adjncy.data(), vwgt.data(), nullptr,
                                     adjwgt.data(), &nparts, shares.empty() ? nullptr : shares.data(), ubvec, options, &objective,
                                     zone_of.data());
    }
    if (result != METIS_OK) return {};
    zone_of.pop_back();
    return std::vector<int32_t>(zone_of.begin(), zone_of.end());
}

}  // namespace wdn
