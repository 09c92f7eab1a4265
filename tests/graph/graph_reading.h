#pragma once

#include <filesystem>
#include <functional>

#include "graph/graph_phase.h"
#include "tests/network/reading_support.h"

// A network file through the reading phase and the graph tables, as a run does it.
namespace wdn::testing {

// `edit` may change the record tables before the graph is built from them; the reader's
// console lines are not what these tests look at.
inline GraphTables readGraph(const std::filesystem::path& path, const std::function<void(NetworkTables&)>& edit = {}) {
    ReadResult read = readPath(path);
    if (edit) edit(read.network);
    GraphTables graph;
    buildGraphTables(read.network, 1.0f, graph);
    buildAdjacencyLists(graph);
    return graph;
}

}  // namespace wdn::testing
