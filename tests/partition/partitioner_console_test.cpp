// The console lines of the partitioner, exactly, and the rejected parameters with their
// messages and exit status.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tests/partition/partition_checks.h"

namespace wdn {
namespace {

using testing::buildGraph;
using testing::grid;
using testing::parametersFor;
using testing::runPartition;

std::string highlighted(const std::string& text) { return "<font color=\"green\"><b>" + text + "</b></font>\n"; }

// Runs every combination, 4 * 3 * 9 = 108 in all, on one graph. Node type 3, edge type 2 and
// algorithm codes 7 and -1 cover the fallbacks for values without a meaning of their own.
TEST(PartitionerConsole, LinesOfEveryWeightTypeAndAlgorithmCode) {
    const struct {
        int32_t node_weight_type;
        std::string node_line;
    } node_types[] = {
        {1, "Using Node equivalent pipe length as node weight"},
        {2, "Using base demand as node weight"},
        {0, "Using 1 as node weight"},
        {3, "Using 1 as node weight"},
    };
    const struct {
        int32_t edge_weight_type;
        std::string edge_line;
    } edge_types[] = {
        {1, "Using DIAMETER as edge weight"}, {0, "Using 1 as edge weight"}, {2, "Using 1 as edge weight"}};
    // The asymmetries with a fraction, 5.9 and 7.5, show that the line prints two decimals of the
    // given value and not the truncated number.
    const struct {
        int32_t algorithm;
        float asymmetry;
        std::string lines;
    } algorithms[] = {
        {0, 5.0f, highlighted("Using Flow volume minimization") + highlighted("\t(PartGraphVKway algorithm) ")},
        {1, 5.0f,
         highlighted("Using edge cut minimization ") +
             highlighted("\t(METIS_PartGraphRecursive algorithm, better for nzones less than 8) ")},
        {2, 5.0f,
         highlighted("Using edge cut minimization") +
             highlighted("\t(METIS_PartGraphKway algorithm, better for nzones greater than 8) ")},
        {3, 5.9f,
         highlighted("Using hmetis") +
             highlighted("\t(HMETIS_PartRecursive algorithm, better for nzones less than 8) ") +
             highlighted("\t(With ubfactor=5.90)")},
        {3, 5.0f,
         highlighted("Using hmetis") +
             highlighted("\t(HMETIS_PartRecursive algorithm, better for nzones less than 8) ") +
             highlighted("\t(With ubfactor=5.00)")},
        {4, 2.5f + 5.0f, highlighted("Using hmetis") + highlighted("\t(With ubfactor=7.50)")},
        {4, 30.0f, highlighted("Using hmetis") + highlighted("\t(With ubfactor=30.00)")},
        {7, 5.0f, highlighted("Using METIS_PartGraphVKway algorithm")},
        {-1, 5.0f, highlighted("Using METIS_PartGraphVKway algorithm")},
    };
    // The weights are already in the arrays when the partitioner runs, so here the weight types
    // change only the console lines; the objective is recomputed from the same list in every case.
    const testing::LinkList list = grid(6, 5, true);
    for (const auto& node : node_types) {
        for (const auto& edge : edge_types) {
            for (const auto& algorithm : algorithms) {
                const RunParameters parameters = parametersFor(algorithm.algorithm, 3, algorithm.asymmetry,
                                                               edge.edge_weight_type, node.node_weight_type);
                const testing::PartitionRun run = runPartition(parameters, buildGraph(list));
                // Codes outside 1 to 4, here 0, 7 and -1, minimise the volume, so the number after
                // "Edgecut:" is then a volume.
                const bool volume = algorithm.algorithm < 1 || algorithm.algorithm > 4;
                const int64_t objective =
                    volume ? testing::recomputedVolume(list, run.zones) : testing::recomputedEdgeCut(list, run.zones);
                // Compares the complete console, so one additional line, such as a warning, fails
                // the test. The objective is computed from the zones of this very run, which
                // leaves the partitioner free in its choice of zones.
                EXPECT_EQ(run.console, highlighted(node.node_line) + highlighted(edge.edge_line) + algorithm.lines +
                                           "Edgecut:" + std::to_string(objective) + "\n");
            }
        }
    }
}

// Every rejection ends the run with exit status 3 after the complaint, with no objective
// line and no zone stored.
TEST(PartitionerConsole, RejectedParameters) {
    const float infinity = std::numeric_limits<float>::infinity();
    // The cases also fix the order and form of the complaints. With algorithms 3 and 4 the number
    // of zones is judged by the routine's own limit of 2, even for 0 and -3. An asymmetry is named
    // after truncation, so 0.9 appears as 0 and 4.99 as 4; infinities, NaN and 3e9, which no
    // int32_t can hold, appear as the float itself. The smallest int32_t is written as a
    // difference because 2147483648 does not fit an int.
    const struct {
        int32_t algorithm;
        int32_t nparts;
        float asymmetry;
        std::string complaint;
    } cases[] = {
        {3, 1, 5.0f, "\nHMETIS_PartRecursive rejects nparts 1: it accepts 2 or more"},
        {4, 1, 5.0f, "\nHMETIS_PartKway rejects nparts 1: it accepts 2 or more"},
        {3, 0, 5.0f, "\nHMETIS_PartRecursive rejects nparts 0: it accepts 2 or more"},
        {4, -3, 50.0f, "\nHMETIS_PartKway rejects nparts -3: it accepts 2 or more"},
        {3, 4, 0.0f, "\nHMETIS_PartRecursive rejects ubfactor 0: it accepts 1 to 49"},
        {3, 4, 0.9f, "\nHMETIS_PartRecursive rejects ubfactor 0: it accepts 1 to 49"},
        {3, 4, 50.0f, "\nHMETIS_PartRecursive rejects ubfactor 50: it accepts 1 to 49"},
        {3, 4, -2.0f, "\nHMETIS_PartRecursive rejects ubfactor -2: it accepts 1 to 49"},
        {4, 4, 4.0f, "\nHMETIS_PartKway rejects ubfactor 4: it accepts 5 or more"},
        {4, 4, 4.99f, "\nHMETIS_PartKway rejects ubfactor 4: it accepts 5 or more"},
        {3, 4, infinity, "\nHMETIS_PartRecursive rejects ubfactor inf: it accepts 1 to 49"},
        {4, 4, -infinity, "\nHMETIS_PartKway rejects ubfactor -inf: it accepts 5 or more"},
        {4, 4, std::nanf(""), "\nHMETIS_PartKway rejects ubfactor nan: it accepts 5 or more"},
        {4, 4, 3e9f, "\nHMETIS_PartKway rejects ubfactor 3e+09: it accepts 5 or more"},
        {0, 0, 5.0f, "\nThe number of zones must be at least 1"},
        {0, -3, 5.0f, "\nThe number of zones must be at least 1"},
        {1, 0, 5.0f, "\nThe number of zones must be at least 1"},
        {2, -2147483647 - 1, 5.0f, "\nThe number of zones must be at least 1"},
        {9, 0, 5.0f, "\nThe number of zones must be at least 1"},
    };
    const testing::LinkList list = grid(4, 4, false);
    for (const auto& c : cases) {
        SCOPED_TRACE("algorithm " + std::to_string(c.algorithm) + ", nparts " + std::to_string(c.nparts));
        // Built anew for each case, because the partitioner receives the arrays and tables by
        // reference and could change them.
        testing::BuiltGraph built = buildGraph(list);
        // A mark that cannot be a real zone here, where at most 4 zones are asked for, so any zone
        // stored before the rejection would show up in the check at the end.
        for (Vertex& vertex : built.tables.vertices) vertex.zone = 77;
        RecordingConsole recorded;
        const Status status =
            runPartitioner(parametersFor(c.algorithm, c.nparts, c.asymmetry), built.arrays, built.tables, recorded);
        // Joined in this order because the message of a failed status is shown after everything
        // already written to the console.
        const std::string console = recorded.errors + status.message;
        EXPECT_FALSE(status.ok());
        EXPECT_EQ(status.exit_status, ExitStatus::partition_error);
        // Guards the subtraction in the next line: with a console shorter than the complaint the
        // unsigned difference would wrap around and substr would throw.
        ASSERT_GE(console.size(), c.complaint.size());
        EXPECT_EQ(console.substr(console.size() - c.complaint.size()), c.complaint) << console;
        EXPECT_EQ(console.find("Edgecut:"), std::string::npos);
        for (const Vertex& vertex : built.tables.vertices) EXPECT_EQ(vertex.zone, 77);
    }
}

// The unbalance line shows the asymmetry; the routine gets it with its fraction dropped.
TEST(PartitionerConsole, AsymmetryIsShownWholeAndTruncatedForTheRoutine) {
    const testing::LinkList list = grid(4, 4, false);
    // 49 is the largest value the routine accepts. Rounding 49.9 would hand over 50 and be
    // rejected, so success proves that the fraction is dropped.
    const testing::PartitionRun accepted = runPartition(parametersFor(3, 2, 49.9f), buildGraph(list));
    EXPECT_NE(accepted.console.find("\t(With ubfactor=49.90)"), std::string::npos);
    EXPECT_TRUE(accepted.status.ok()) << "49.9 hands 49 to the routine";
    // The counterpart at the lower limit of 5: rounding 4.9 would give an accepted 5, while
    // truncation gives 4. The unbalance line is still expected, since it is written before the
    // routine rejects the value.
    const testing::PartitionRun rejected = runPartition(parametersFor(4, 2, 4.9f), buildGraph(list));
    EXPECT_NE(rejected.console.find("\t(With ubfactor=4.90)"), std::string::npos);
    EXPECT_FALSE(rejected.status.ok()) << "4.9 hands 4 to the routine";
}

TEST(PartitionerConsole, ArraysThatDoNotFitTheVertexTableEndTheRun) {
    testing::BuiltGraph built = buildGraph(grid(3, 3, false));
    // Leaves 8 vertex weights for the 9 vertices of the 3 x 3 grid, while the adjacency and the
    // vertex table still describe 9. The mismatch has to come back as a partition error status.
    built.arrays.vwgt.pop_back();
    RecordingConsole recorded;
    const Status status = runPartitioner(parametersFor(1, 2), built.arrays, built.tables, recorded);
    const std::string console = recorded.errors + status.message;
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.exit_status, ExitStatus::partition_error);
    // Searched for anywhere in the text, so the test does not depend on which lines were written
    // before the arrays were checked.
    EXPECT_NE(console.find("\nPartitioning failed: the graph arrays do not describe a graph of the vertex table"),
              std::string::npos);
}

}  // namespace
}  // namespace wdn
