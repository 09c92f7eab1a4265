/*
 * Carries out one partitioning run, from the console lines that announce it to a zone on every
 * vertex. The algorithm code becomes a Choice, which decides the lines printed, the arrays checked
 * and the routine called. The announcement comes first, so it appears even when the arrays or
 * parameters are then refused. Results pass through arrays.part and a local objective, and reach
 * the console and the vertex table only after the routine succeeds. A failure at any step returns
 * its status at once.
 */
#include "partition/partitioner.h"

#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>

#include "partition/messages.h"
#include "partition/routines.h"

namespace wdn {

namespace {

namespace text = partition_messages;

// fallback runs the same routine as volume, but is kept apart because its console lines differ.
enum class Choice { volume, recursive, kway, hmetis_recursive, hmetis_kway, fallback };

// Codes outside 0 to 4, negative ones included, are not rejected but end in fallback.
Choice chooseRoutine(int32_t algorithm) {
    switch (algorithm) {
        case 0:
            return Choice::volume;
        case 1:
            return Choice::recursive;
        case 2:
            return Choice::kway;
        case 3:
            return Choice::hmetis_recursive;
        case 4:
            return Choice::hmetis_kway;
        default:
            return Choice::fallback;
    }
}

// Only reports the weight types: the routines take their weights from the arrays, whatever is
// printed here. Unknown codes are reported as unit weights.
void printWeightLines(Console& console, const RunParameters& parameters) {
    switch (parameters.node_weight_type) {
        case 1:
            printHighlighted(console, text::node_weight_length);
            break;
        case 2:
            printHighlighted(console, text::node_weight_demand);
            break;
        default:
            printHighlighted(console, text::node_weight_unit);
            break;
    }
    printHighlighted(console, parameters.edge_weight_type == 1 ? text::edge_weight_diameter : text::edge_weight_unit);
}

// Shows the asymmetry as given, to two decimals, while the routine receives it truncated: 5.75 is
// printed as 5.75 but partitions with 5.
std::string unbalanceLine(float asymmetry) {
    std::ostringstream line;
    line << text::unbalance_before << std::fixed << std::setprecision(2) << static_cast<double>(asymmetry)
         << text::unbalance_after;
    return line.str();
}

void printAlgorithmLines(Console& console, Choice choice, float asymmetry) {
    switch (choice) {
        case Choice::volume:
            printHighlighted(console, text::volume_title);
            printHighlighted(console, text::volume_routine);
            break;
        case Choice::recursive:
            printHighlighted(console, text::recursive_title);
            printHighlighted(console, text::recursive_routine);
            break;
        case Choice::kway:
            printHighlighted(console, text::kway_title);
            printHighlighted(console, text::kway_routine);
            break;
        case Choice::hmetis_recursive:
            printHighlighted(console, text::hmetis_title);
            printHighlighted(console, text::hmetis_recursive_routine);
            printHighlighted(console, unbalanceLine(asymmetry));
            break;
        // Unlike the recursive case, this one prints no routine line between the title and the
        // unbalance.
        case Choice::hmetis_kway:
            printHighlighted(console, text::hmetis_title);
            printHighlighted(console, unbalanceLine(asymmetry));
            break;
        case Choice::fallback:
            printHighlighted(console, text::fallback_routine);
            break;
    }
}

// The asymmetry with its fractional part dropped, when that is a 32-bit integer.
bool truncatedAsymmetry(float asymmetry, int32_t& ubfactor) {
    const double value = asymmetry;
    // The range is tested before the cast, since converting NaN, an infinity or an out-of-range
    // value to an integer is undefined. The bounds are exclusive and lie one beyond the type's
    // lower end because truncation goes toward zero: -2147483648.5 still becomes -2147483648. On
    // false, ubfactor keeps its value.
    if (!std::isfinite(value) || value <= -2147483649.0 || value >= 2147483648.0) return false;
    ubfactor = static_cast<int32_t>(value);
    return true;
}

// True when offsets split `entries` items into `count` consecutive ranges. With count 2 and
// entries 3, {0, 2, 3} passes, while {0, 4, 3} fails for running backwards.
bool isOffsetArray(const std::vector<int32_t>& offsets, size_t count, size_t entries) {
    // The size test must come first: it guarantees at least one element for front() and back(). A
    // negative last offset turns into a huge size_t and so fails the comparison.
    if (offsets.size() != count + 1 || offsets.front() != 0 || static_cast<size_t>(offsets.back()) != entries) {
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        if (offsets[i] > offsets[i + 1]) return false;
    }
    return true;
}

// The arrays the chosen routine reads, checked against the vertex table so that no routine
// reads past an array.
bool arraysFit(const GraphArrays& arrays, size_t vertex_count, bool hypergraph) {
    // Vertex numbers are 32-bit in the routines, so this bound is also what makes the caller's
    // cast of vertex_count lossless.
    if (vertex_count > 0x7fffffff || arrays.vwgt.size() != vertex_count) return false;
    // Only the family of arrays that will be read is checked; the other may be empty or stale. The
    // number of hyperedges is taken from netwgt.
    if (hypergraph) return isOffsetArray(arrays.netptr, arrays.netwgt.size(), arrays.netind.size());
    return arrays.adjwgt.size() == arrays.adjncy.size() &&
           isOffsetArray(arrays.xadj, vertex_count, arrays.adjncy.size());
}

// Writes zones to arrays.part, which must already hold vertex_count entries. `objective` is
// meaningful only when the returned status is ok.
Status runChosenRoutine(Choice choice, const RunParameters& parameters, GraphArrays& arrays, int32_t vertex_count,
                        int64_t& objective, PartitionerConsole& console) {
    const auto metis = [&](MetisRoutine routine) {
        return partitionWithMetis(routine, vertex_count, arrays.xadj.data(), arrays.adjncy.data(), arrays.vwgt.data(),
                                  arrays.adjwgt.data(), parameters.nparts, &objective, arrays.part.data(), console);
    };
    if (choice == Choice::recursive) return metis(MetisRoutine::part_graph_recursive);
    if (choice == Choice::kway) return metis(MetisRoutine::part_graph_kway);
    if (choice == Choice::volume || choice == Choice::fallback) return metis(MetisRoutine::part_graph_vkway);

    // The earlier returns leave only the two hMETIS choices here.
    const HmetisRoutine routine =
        choice == Choice::hmetis_recursive ? HmetisRoutine::part_recursive : HmetisRoutine::part_kway;
    int32_t ubfactor = 0;
    // No integer exists to pass on in this case, so the complaint is made here with the float's
    // own text. Integers outside the routine's range are rejected by the routine itself.
    if (!truncatedAsymmetry(parameters.asymmetry, ubfactor)) {
        std::ostringstream shown;
        shown << parameters.asymmetry;
        return rejectedUbfactor(routine, shown.str());
    }
    const int32_t options[1] = {0};
    const auto hyperedges = static_cast<int32_t>(arrays.netwgt.size());
    // Both functions share one signature, so the choice is a plain function pointer and the
    // argument list is written once.
    const auto call = routine == HmetisRoutine::part_recursive ? HMETIS_PartRecursive : HMETIS_PartKway;
    return call(vertex_count, hyperedges, arrays.vwgt.data(), arrays.netptr.data(), arrays.netind.data(),
                arrays.netwgt.data(), parameters.nparts, ubfactor, options, arrays.part.data(), &objective, console);
}

}  // namespace

Status runPartitioner(const RunParameters& parameters, GraphArrays& arrays, GraphTables& graph, Console& console) {
    printWeightLines(console, parameters);
    const Choice choice = chooseRoutine(parameters.algorithm);
    printAlgorithmLines(console, choice, parameters.asymmetry);

    const size_t vertex_count = graph.vertices.size();
    const bool hypergraph = choice == Choice::hmetis_recursive || choice == Choice::hmetis_kway;
    if (!arraysFit(arrays, vertex_count, hypergraph)) {
        return partitionFailure(std::string(text::arrays_inconsistent));
    }
    // The routines write through a raw pointer and cannot grow the vector, so it gets its full
    // size here.
    arrays.part.assign(vertex_count, 0);
    PartitionerConsole partitioner_console(console);
    int64_t objective = 0;
    const Status status = runChosenRoutine(choice, parameters, arrays, static_cast<int32_t>(vertex_count), objective,
                                           partitioner_console);
    // Returning here leaves the vertices with the zones they had before the run, and no objective
    // line is printed.
    if (!status.ok()) return status;

    if (partitioner_console.warned()) console.error(text::after_warnings);
    console.error(std::string(text::objective_label) + std::to_string(objective) + std::string(text::objective_end));
    // Position v means the same vertex in both tables.
    for (size_t v = 0; v < vertex_count; ++v) graph.vertices[v].zone = arrays.part[v];
    return {};
}

}  // namespace wdn
