#pragma once

// Graphs made in code, the partitioner run on them with its console captured, and the
// invariant checker: zones in range, the objective recomputed from the checker's own link
// list, the unbalance bound of the hMETIS codes, the same zones on a second run.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "base/run_parameters.h"
#include "graph/graph_tables.h"
#include "partition/partitioner.h"

namespace wdn::testing {

// A graph as a plain list of links; every link once.
struct LinkList {
    int32_t vertex_count = 0;
    std::vector<std::array<int32_t, 2>> links;
    std::vector<int64_t> link_weights;
    std::vector<int64_t> vertex_weights;

    LinkList& link(int32_t a, int32_t b, int64_t weight = 1) {
        links.push_back({a, b});
        link_weights.push_back(weight);
        return *this;
    }
};

inline LinkList unitVertices(int32_t count) {
    LinkList list;
    list.vertex_count = count;
    list.vertex_weights.assign(static_cast<size_t>(count), 1);
    return list;
}

// A rows x columns grid; link and vertex weights vary in a fixed pattern.
inline LinkList grid(int32_t rows, int32_t columns, bool weighted) {
    LinkList list = unitVertices(rows * columns);
    const auto at = [&](int32_t r, int32_t c) { return r * columns + c; };
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            const int64_t weight = weighted ? (r * 7 + c * 3) % 5 + 1 : 1;
            if (c + 1 < columns) list.link(at(r, c), at(r, c + 1), weight);
            if (r + 1 < rows) list.link(at(r, c), at(r + 1, c), weight * 2);
            if (weighted) list.vertex_weights[static_cast<size_t>(at(r, c))] = (r * 5 + c * 11) % 9 + 1;
        }
    }
    return list;
}

// Cliques of the given sizes (links of weight 10), each joined to the next by one link of
// weight 1: the cheap cuts split the graph at the cliques' borders, whatever that does to
// the balance.
inline LinkList cliqueChain(const std::vector<int32_t>& sizes) {
    int32_t total = 0;
    for (int32_t size : sizes) total += size;
    LinkList list = unitVertices(total);
    int32_t first = 0;
    for (size_t c = 0; c < sizes.size(); ++c) {
        for (int32_t i = 0; i < sizes[c]; ++i) {
            for (int32_t j = i + 1; j < sizes[c]; ++j) list.link(first + i, first + j, 10);
        }
        if (c + 1 < sizes.size()) list.link(first, first + sizes[c], 1);
        first += sizes[c];
    }
    return list;
}

// Grids of the given rows x columns (links of weight 10), each joined to the next by one
// link of weight 1 between the last vertex of one and the first of the next. Cutting a grid
// costs at least ten times its side; a cut between grids costs 1.
inline LinkList gridChain(const std::vector<std::array<int32_t, 2>>& shapes) {
    int32_t total = 0;
    for (const auto& [rows, columns] : shapes) total += rows * columns;
    LinkList list = unitVertices(total);
    int32_t first = 0;
    for (size_t g = 0; g < shapes.size(); ++g) {
        const auto [rows, columns] = shapes[g];
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t c = 0; c < columns; ++c) {
                const int32_t v = first + r * columns + c;
                if (c + 1 < columns) list.link(v, v + 1, 10);
                if (r + 1 < rows) list.link(v, v + columns, 10);
            }
        }
        first += rows * columns;
        if (g + 1 < shapes.size()) list.link(first - 1, first, 1);
    }
    return list;
}

// The vertex table, edge table and both array forms of a link list, as the graph phase
// leaves them (lists in link order, the start before the end of one link).
struct BuiltGraph {
    GraphTables tables;
    GraphArrays arrays;
};

inline BuiltGraph buildGraph(const LinkList& list) {
    BuiltGraph built;
    const auto n = static_cast<size_t>(list.vertex_count);
    for (size_t v = 0; v < n; ++v) {
        Vertex vertex;
        vertex.id = std::string("V").append(std::to_string(v));  // g++ 12 warns wrongly about "V" + ...
        built.tables.vertices.push_back(vertex);
    }
    std::vector<std::vector<std::array<int32_t, 2>>> lists(n);  // neighbour, weight
    GraphArrays& arrays = built.arrays;
    arrays.netptr.push_back(0);
    for (size_t e = 0; e < list.links.size(); ++e) {
        const auto [a, b] = list.links[e];
        const auto weight = static_cast<int32_t>(list.link_weights[e]);
        lists[static_cast<size_t>(a)].push_back({b, weight});
        lists[static_cast<size_t>(b)].push_back({a, weight});
        arrays.netind.push_back(a);
        arrays.netind.push_back(b);
        arrays.netwgt.push_back(weight);
        arrays.netptr.push_back(static_cast<int32_t>(arrays.netind.size()));
    }
    arrays.xadj.push_back(0);
    for (const auto& entries : lists) {
        for (const auto& [neighbour, weight] : entries) {
            arrays.adjncy.push_back(neighbour);
            arrays.adjwgt.push_back(weight);
        }
        arrays.xadj.push_back(static_cast<int32_t>(arrays.adjncy.size()));
    }
    for (int64_t weight : list.vertex_weights) arrays.vwgt.push_back(static_cast<int32_t>(weight));
    arrays.part.assign(n, 0);
    return built;
}

// The checker's view of a graph that the graph phase built: its links are the hyperedges.
inline LinkList linkListOf(const GraphArrays& arrays) {
    LinkList list;
    list.vertex_count = static_cast<int32_t>(arrays.vwgt.size());
    for (size_t e = 0; e < arrays.netwgt.size(); ++e) {
        list.link(arrays.netind[2 * e], arrays.netind[2 * e + 1], arrays.netwgt[e]);
    }
    list.vertex_weights.assign(arrays.vwgt.begin(), arrays.vwgt.end());
    return list;
}

inline RunParameters parametersFor(int32_t algorithm, int32_t nparts, float asymmetry = 5.0f,
                                   int32_t edge_weight_type = 1, int32_t node_weight_type = 1) {
    RunParameters parameters;
    parameters.input_name = "unused.inp";
    parameters.algorithm = algorithm;
    parameters.nparts = nparts;
    parameters.asymmetry = asymmetry;
    parameters.edge_weight_type = edge_weight_type;
    parameters.node_weight_type = node_weight_type;
    return parameters;
}

// One run of the partitioner with its console.
struct PartitionRun {
    Status status;
    std::string console;  // with the message of a status that ends the run, as the run shows it
    std::vector<int32_t> zones;  // from the vertex table
    std::vector<int32_t> part;   // the array
};

inline PartitionRun runPartition(const RunParameters& parameters, BuiltGraph built) {
    PartitionRun run;
    RecordingConsole console;
    run.status = runPartitioner(parameters, built.arrays, built.tables, console);
    run.console = console.errors + run.status.message;
    for (const Vertex& vertex : built.tables.vertices) run.zones.push_back(vertex.zone);
    run.part = built.arrays.part;
    return run;
}

// The value of the objective line, which must be the last thing written.
inline bool reportedObjective(const std::string& console, int64_t& objective) {
    const std::string label = "Edgecut:";
    const size_t at = console.rfind(label);
    if (at == std::string::npos || console.empty() || console.back() != '\n') return false;
    const std::string value = console.substr(at + label.size(), console.size() - 1 - at - label.size());
    const size_t digits_from = !value.empty() && value[0] == '-' ? 1 : 0;
    if (value.size() == digits_from ||
        value.find_first_not_of("0123456789", digits_from) != std::string::npos) {
        return false;
    }
    objective = std::stoll(value);
    return true;
}

// A negative link weight is 0 to the partitioner, as its warning says; so it is in the cut.
inline int64_t recomputedEdgeCut(const LinkList& list, const std::vector<int32_t>& zones) {
    int64_t cut = 0;
    for (size_t e = 0; e < list.links.size(); ++e) {
        if (zones[static_cast<size_t>(list.links[e][0])] != zones[static_cast<size_t>(list.links[e][1])]) {
            cut += std::max<int64_t>(list.link_weights[e], 0);
        }
    }
    return cut;
}

// For every vertex, the zones other than its own among its neighbours', counted once each.
inline int64_t recomputedVolume(const LinkList& list, const std::vector<int32_t>& zones) {
    std::vector<std::set<int32_t>> other_zones(static_cast<size_t>(list.vertex_count));
    for (const auto& [a, b] : list.links) {
        const int32_t zone_a = zones[static_cast<size_t>(a)];
        const int32_t zone_b = zones[static_cast<size_t>(b)];
        if (zone_a == zone_b) continue;
        other_zones[static_cast<size_t>(a)].insert(zone_b);
        other_zones[static_cast<size_t>(b)].insert(zone_a);
    }
    int64_t volume = 0;
    for (const auto& zones_met : other_zones) volume += static_cast<int64_t>(zones_met.size());
    return volume;
}

// The weights the partitioner balances: negative ones as 0, all 1 when all are 0.
inline std::vector<int64_t> balancedWeights(const LinkList& list) {
    std::vector<int64_t> weights = list.vertex_weights;
    for (int64_t& weight : weights) weight = std::max<int64_t>(weight, 0);
    if (std::all_of(weights.begin(), weights.end(), [](int64_t w) { return w == 0; })) {
        std::fill(weights.begin(), weights.end(), 1);
    }
    return weights;
}

// The heaviest zone allowed: recursive bisection may give each side (50 + b)% of what it
// divides, at ceil(log2 nparts) levels; k-way (1 + b/100) times the average; both up to the
// heaviest single vertex.
inline double allowedZoneWeight(const LinkList& list, int32_t algorithm, int32_t nparts, int32_t ubfactor) {
    const std::vector<int64_t> weights = balancedWeights(list);
    double total = 0;
    for (int64_t weight : weights) total += static_cast<double>(weight);
    const double average = total / nparts;
    const double heaviest = static_cast<double>(*std::max_element(weights.begin(), weights.end()));
    const double levels = std::ceil(std::log2(static_cast<double>(nparts)));
    const double factor = algorithm == 3 ? std::pow(1.0 + ubfactor / 50.0, levels) : 1.0 + ubfactor / 100.0;
    return factor * average + heaviest;
}

inline std::vector<int64_t> zoneWeights(const LinkList& list, const std::vector<int32_t>& zones, int32_t nparts) {
    const std::vector<int64_t> weights = balancedWeights(list);
    std::vector<int64_t> totals(static_cast<size_t>(nparts), 0);
    for (size_t v = 0; v < zones.size(); ++v) totals[static_cast<size_t>(zones[v])] += weights[v];
    return totals;
}

// Every invariant of a successful run.
inline void expectValidPartition(const LinkList& list, const RunParameters& parameters, const PartitionRun& run) {
    SCOPED_TRACE("algorithm " + std::to_string(parameters.algorithm) + ", " + std::to_string(parameters.nparts) +
                 " zones, asymmetry " + std::to_string(parameters.asymmetry));
    ASSERT_TRUE(run.status.ok()) << run.console;
    EXPECT_EQ(run.status.exit_status, ExitStatus::success);
    ASSERT_EQ(run.zones.size(), static_cast<size_t>(list.vertex_count));
    EXPECT_EQ(run.zones, run.part);
    for (int32_t zone : run.zones) {
        ASSERT_GE(zone, 0);
        ASSERT_LT(zone, parameters.nparts);
    }
    int64_t objective = 0;
    ASSERT_TRUE(reportedObjective(run.console, objective)) << run.console;
    const bool volume = parameters.algorithm < 1 || parameters.algorithm > 4;
    EXPECT_EQ(objective, volume ? recomputedVolume(list, run.zones) : recomputedEdgeCut(list, run.zones));
    if (parameters.algorithm == 3 || parameters.algorithm == 4) {
        const double allowed = allowedZoneWeight(list, parameters.algorithm, parameters.nparts,
                                                 static_cast<int32_t>(parameters.asymmetry));
        const std::vector<int64_t> totals = zoneWeights(list, run.zones, parameters.nparts);
        for (size_t zone = 0; zone < totals.size(); ++zone) {
            EXPECT_LE(static_cast<double>(totals[zone]), allowed) << "zone " << zone;
        }
    }
}

}  // namespace wdn::testing
