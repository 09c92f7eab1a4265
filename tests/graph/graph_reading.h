#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "graph/graph_phase.h"
#include "network/reading_phase.h"

// A network file through the reading phase and the graph tables, as a run does it.
namespace wdn::testing {

// `edit` may change the record tables before the graph is built from them.
inline GraphTables readGraph(const std::filesystem::path& path, const std::function<void(NetworkTables&)>& edit = {}) {
    NetworkInput input;
    EXPECT_TRUE(loadNetworkInput(path.string(), input)) << path;
    NetworkTables network;
    buildSectionKeywords(network);
    // The reader's console lines are not what these tests look at.
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    readNetworkSections(input, network);
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::GetCapturedStdout();
    if (edit) edit(network);
    GraphTables graph;
    buildGraphTables(network, 1.0f, graph);
    buildAdjacencyLists(graph);
    return graph;
}

}  // namespace wdn::testing
