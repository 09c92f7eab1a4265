// Arbitrary bytes as a network file: the reading phase, coordinate completion, the
// rewritten network file and graph assembly up to the partitioner's arrays.

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/console_sink.h"
#include "graph/graph_phase.h"
#include "graph/graph_steps.h"
#include "network/network_input.h"
#include "network/reading_phase.h"
#include "output/writers.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string copy_name = wdn::fuzzing::scratchPath(".out.inp");
    wdn::QuietConsole console;

    wdn::NetworkInput input;
    input.bytes.assign(reinterpret_cast<const char*>(data), size);
    wdn::NetworkTables network;
    wdn::buildSectionKeywords(network);
    wdn::readNetworkSections(input, network, console);
    wdn::writeNetworkCopy(copy_name, network);
    std::remove(copy_name.c_str());

    wdn::GraphTables graph;
    wdn::buildGraphTables(network, 1.5f, graph);
    wdn::buildAdjacencyLists(graph);
    for (int32_t weight_type = 0; weight_type <= 2; ++weight_type) {
        wdn::GraphArrays arrays;
        wdn::buildArrayForms(graph, weight_type % 2, arrays);
        wdn::setVertexWeights(graph, weight_type, arrays);
    }
    return 0;
}
