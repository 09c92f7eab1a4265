// Our translated engine against the same EPANET 2.3.5 engine under Node.js (epanet-js):
// for every shared network the time steps, link flows and junction demands must be
// bit-identical at every step. Both sides write the same dump; engine_oracle.mjs is the
// Node side and writeDump below mirrors it line by line through the classic interface.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/network_generator.h"
#include "tests/support/test_support.h"
#include "toolkit/engine.h"
#include "toolkit/engine_testing.h"
#include "toolkit/epanet2.h"

namespace wdn {
namespace {

// Appends " " and the bits of `value` in hexadecimal.
void appendFloatHex(std::string& line, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char text[10];
    std::snprintf(text, sizeof text, " %08x", bits);
    line.append(text, 9);
}

void writeDump(const std::filesystem::path& input, const std::filesystem::path& report,
               const std::filesystem::path& dump_path) {
    std::ofstream dump(dump_path, std::ios::binary);
    int open_code = ENopen(input.c_str(), report.c_str(), "");
    dump << "open " << open_code << "\n";
    if (open_code <= 100) {
        int links = 0, nodes = 0;
        ENgetcount(EN_LINKCOUNT, &links);
        ENgetcount(EN_NODECOUNT, &nodes);
        dump << "links " << links << " nodes " << nodes << "\n";
        std::vector<int> junctions;
        for (int i = 1; i <= nodes; ++i) {
            int type = -1;
            ENgetnodetype(i, &type);
            if (type == EN_JUNCTION) junctions.push_back(i);
        }
        int open_h = ENopenH();
        dump << "coefficients " << engine_testing::coefficientCount() << "\n";
        int init_h = ENinitH(0);
        dump << "openH " << open_h << " initH " << init_h << "\n";
        std::string line;
        std::vector<float> flows(static_cast<size_t>(links > 0 ? links : 0));
        std::vector<float> demands(static_cast<size_t>(nodes > 0 ? nodes : 0));
        for (;;) {
            long time = 0;
            int run_code = ENrunH(&time);
            dump << "run " << run_code << " " << time << "\n";
            if (run_code > 100) break;
            // The whole-array reads, as the tool makes them between the steps.
            line.clear();
            line.push_back('F');
            ENgetlinkvalues(EN_FLOW, flows.data());
            for (float flow : flows) appendFloatHex(line, flow);
            dump << line << "\n";
            line.clear();
            line.push_back('D');
            ENgetnodevalues(EN_DEMAND, demands.data());
            for (int i : junctions) appendFloatHex(line, demands[static_cast<size_t>(i) - 1]);
            dump << line << "\n";
            long step = 0;
            int next_code = ENnextH(&step);
            dump << "next " << next_code << " " << step << "\n";
            if (next_code > 100 || step <= 0) break;
        }
    }
    dump << "close " << ENclose() << "\n";
}

// The engine's linear solution chosen for as long as it lives (engine_testing::useLinearSolution).
class LinearSolutionChoice {
public:
    explicit LinearSolutionChoice(int threads) { engine_testing::useLinearSolution(threads); }
    ~LinearSolutionChoice() { engine_testing::useLinearSolution(-1); }
    LinearSolutionChoice(const LinearSolutionChoice&) = delete;
    LinearSolutionChoice& operator=(const LinearSolutionChoice&) = delete;
};

// The first line where the dumps part, shortened, for the failure message.
std::string firstDifference(const std::string& ours, const std::string& node) {
    size_t line_start = 0;
    int line = 1;
    size_t i = 0;
    while (i < ours.size() && i < node.size() && ours[i] == node[i]) {
        if (ours[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
        ++i;
    }
    auto excerpt = [&](const std::string& text) {
        size_t from = i > line_start + 60 ? i - 60 : line_start;
        return text.substr(from, 120);
    };
    return "line " + std::to_string(line) + ", column " + std::to_string(i - line_start + 1) +
           "\n  ours: " + excerpt(ours) + "\n  node: " + excerpt(node);
}

// Writes both dumps for `input` and compares them.
void expectSameAsNode(const std::filesystem::path& input, const std::filesystem::path& folder) {
    ASSERT_STRNE(WDNPART_NODE, "") << "Node.js was not found when the build was configured: install the "
                                      "Debian package nodejs and configure again";
    writeDump(input, folder / "ours.rpt", folder / "ours.dump");
    ASSERT_FALSE(engineFailed()) << engineFailureMessage();

    auto node = testing::runProgram(WDNPART_NODE, {WDNPART_NODE, WDNPART_ENGINE_ORACLE, input.string(),
                                                   (folder / "node.dump").string()});
    ASSERT_EQ(node.exit_status, 0) << node.standard_error;

    std::string ours = testing::readFile(folder / "ours.dump");
    std::string theirs = testing::readFile(folder / "node.dump");
    ASSERT_GT(theirs.size(), 0u);
    // A run that stopped at once would compare equal too: every network here runs.
    EXPECT_NE(ours.find("\nF "), std::string::npos);
    if (ours != theirs) FAIL() << "the dumps differ at " << firstDifference(ours, theirs);
}

class EngineComparison : public ::testing::TestWithParam<std::string> {};

TEST_P(EngineComparison, StepsFlowsAndDemandsMatchNodeBitForBit) {
    testing::TempDir folder;
    expectSameAsNode(testing::sharedNetworkPath(GetParam()), folder.path());
}

// Street grids with every loop laid: the factorisation creates many fill-ins, and its
// coefficient count and every flow must still be those of the engine as published.
struct Grid {
    int64_t links;
    bool single_period;
    int solution_threads = -1;  // as engine_testing::useLinearSolution takes them
};

void PrintTo(const Grid& grid, std::ostream* out) {
    *out << grid.links << " links" << (grid.single_period ? ", one period" : ", 24 hours");
    if (grid.solution_threads > 0) *out << ", solved on the host with " << grid.solution_threads << " threads";
}

class GridComparison : public ::testing::TestWithParam<Grid> {};

TEST_P(GridComparison, CoefficientsFlowsAndDemandsMatchNodeBitForBit) {
    testing::TempDir folder;
    GeneratorParameters parameters;
    parameters.links = GetParam().links;
    parameters.loop_share = 1.0;
    parameters.seed = 7;
    parameters.single_period = GetParam().single_period;
    testing::writeFile(folder / "grid.inp", generateNetwork(parameters).text);
    const LinearSolutionChoice choice(GetParam().solution_threads);
    expectSameAsNode(folder / "grid.inp", folder.path());
}

// The host's linear solution of the trials against the guest's own loop on the same runs: the
// same steps, flows and demands bit for bit with one, two and four threads, on networks with
// tanks, pumps, valves and controls and on a dense grid (whose factor has fill-ins and columns
// split among the threads).
TEST(LinearSolution, HostGivesTheGuestLoopsBitsOnAnyNumberOfThreads) {
    testing::TempDir folder;
    GeneratorParameters grid;
    grid.links = 3000;
    grid.loop_share = 1.0;
    grid.seed = 3;
    testing::writeFile(folder / "grid.inp", generateNetwork(grid).text);
    const std::filesystem::path networks[] = {folder / "grid.inp", testing::sharedNetworkPath("Net3.inp"),
                                              testing::sharedNetworkPath("CTOWN.inp")};
    for (const std::filesystem::path& network : networks) {
        {
            const LinearSolutionChoice guest_loop(0);
            writeDump(network, folder / "guest.rpt", folder / "guest.dump");
        }
        ASSERT_FALSE(engineFailed()) << engineFailureMessage();
        const std::string guest = testing::readFile(folder / "guest.dump");
        EXPECT_NE(guest.find("\nF "), std::string::npos) << network;
        for (int threads : {1, 2, 4}) {
            {
                const LinearSolutionChoice host(threads);
                writeDump(network, folder / "host.rpt", folder / "host.dump");
            }
            ASSERT_FALSE(engineFailed()) << engineFailureMessage();
            const std::string host = testing::readFile(folder / "host.dump");
            if (host != guest) {
                ADD_FAILURE() << network << ", " << threads << " threads: the dumps differ at "
                              << firstDifference(host, guest);
            }
        }
    }
}

// A loop closed off from every source: the factorisation meets a pivot that is not positive,
// and the host must stop at the same column as the guest's loop, so that EPANET names the same
// node and ends the hydraulics the same way.
TEST(LinearSolution, AClosedOffLoopStopsAtTheSameNodeOnTheHostAsInTheGuestLoop) {
    testing::TempDir folder;
    const std::filesystem::path input = testing::fixturePath("ill_conditioned_closed_off_loop.inp");
    for (int threads : {0, 1, 2, 4}) {
        {
            const LinearSolutionChoice choice(threads);
            writeDump(input, folder / "run.rpt", folder / "run.dump");
        }
        ASSERT_FALSE(engineFailed()) << engineFailureMessage();
        const std::string dump = testing::readFile(folder / "run.dump");
        const std::string report = testing::readFile(folder / "run.rpt");
        EXPECT_NE(dump.find("\nrun 110 0\n"), std::string::npos) << threads << " threads:\n" << dump;
        EXPECT_NE(report.find("System ill-conditioned at node J5"), std::string::npos) << threads << " threads:\n"
                                                                                      << report;
    }
}

INSTANTIATE_TEST_SUITE_P(DenseGrids, GridComparison,
                         ::testing::Values(Grid{10000, false}, Grid{10000, false, 2}, Grid{100000, true}),
                         [](const ::testing::TestParamInfo<Grid>& info) {
                             return std::to_string(info.param.links) + "Links" +
                                    (info.param.solution_threads > 0 ? "OnTheHost" : "");
                         });

INSTANTIATE_TEST_SUITE_P(SharedNetworks, EngineComparison, ::testing::ValuesIn(testing::sharedNetworkNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return testing::parameterName(info.param);
                         });

}  // namespace
}  // namespace wdn
