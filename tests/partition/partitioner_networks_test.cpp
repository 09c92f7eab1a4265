// The invariants of the partitions of the shared networks and the example, for every
// algorithm code, weight type, zone count and unbalance factor: the graph of each network
// is built and sampled once, then partitioned under every combination.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/graph_steps.h"
#include "tests/graph/graph_reading.h"
#include "tests/partition/partition_checks.h"
#include "tests/support/test_support.h"

namespace wdn {
namespace {

using testing::BuiltGraph;
using testing::linkListOf;
using testing::parametersFor;
using testing::runPartition;

// Starts with the example, so the list holds at least one path even when there are no shared
// names. GoogleTest calls this while it registers the suite, before the first test body runs.
std::vector<std::filesystem::path> networks() {
    std::vector<std::filesystem::path> paths{testing::examplePath()};
    for (const std::string& name : testing::sharedNetworkNames()) paths.push_back(testing::sharedNetworkPath(name));
    return paths;
}

class NetworkPartitions : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(NetworkPartitions, HoldTheInvariantsUnderEveryChoice) {
    BuiltGraph built;
    built.tables = testing::readGraph(GetParam());
    EngineSession session;
    QuietConsole console;
    // Sampling comes before the loops because the array forms below are built from these tables;
    // one sampling serves all 126 partitions of a network (2 link weight types, 3 node weight
    // types, 7 choices, 3 zone counts). The assertion ends the test here if it fails, before
    // anything is partitioned.
    const Status sampled = sampleHydraulics(GetParam().string(), built.tables, session, console);
    ASSERT_TRUE(sampled.ok());

    struct Choice {
        int32_t algorithm;
        float asymmetry;
    };
    const Choice choices[] = {{0, 5.0f}, {1, 5.0f}, {2, 5.0f}, {3, 5.0f}, {3, 30.0f}, {4, 5.0f}, {4, 30.0f}};
    for (int32_t edge_weight_type : {0, 1}) {
        for (int32_t node_weight_type : {0, 1, 2}) {
            // Both steps write into the same arrays, so they are redone for each pair of weight
            // types. The link list is taken only after them, so that the checks measure a
            // partition against the weights it was made with.
            buildArrayForms(built.tables, edge_weight_type, built.arrays);
            setVertexWeights(built.tables, node_weight_type, built.arrays);
            const testing::LinkList list = linkListOf(built.arrays);
            for (const Choice& choice : choices) {
                for (int32_t nparts : {2, 5, 16}) {
                    const RunParameters parameters =
                        parametersFor(choice.algorithm, nparts, choice.asymmetry, edge_weight_type, node_weight_type);
                    SCOPED_TRACE("edge weights " + std::to_string(edge_weight_type) + ", node weights " +
                                 std::to_string(node_weight_type));
                    testing::expectValidPartition(list, parameters, runPartition(parameters, built));
                }
            }
        }
    }
}

// One choice per algorithm code twice over: the same zones.
TEST_P(NetworkPartitions, AreTheSameOnTheSameInput) {
    BuiltGraph built;
    // No hydraulics are sampled here: the two runs are compared only with each other, so any fixed
    // weights will do.
    built.tables = testing::readGraph(GetParam());
    buildArrayForms(built.tables, 1, built.arrays);
    setVertexWeights(built.tables, 1, built.arrays);
    for (int32_t algorithm = 0; algorithm <= 4; ++algorithm) {
        const RunParameters parameters = parametersFor(algorithm, 5, 10.0f);
        EXPECT_EQ(runPartition(parameters, built).zones, runPartition(parameters, built).zones)
            << "algorithm " << algorithm;
    }
}

INSTANTIATE_TEST_SUITE_P(Shared, NetworkPartitions, ::testing::ValuesIn(networks()),
                         [](const ::testing::TestParamInfo<std::filesystem::path>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them to be unique: "a-b.inp" becomes "a_b", and
                             // would clash with "a_b.inp".
                             std::string name = info.param.stem().string();
                             for (char& c : name) {
                                 // The cast matters for bytes above 127: std::isalnum is undefined
                                 // for a negative char.
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace wdn
