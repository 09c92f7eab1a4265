// The engine session: who may call it, the handover to the work beside the caller, and the
// statuses that its opens give.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "bench/network_generator.h"
#include "session/engine_session.h"
#include "session/hydraulic_runs.h"
#include "tests/support/test_support.h"

namespace wdn {
namespace {

namespace fs = std::filesystem;

// 0 when there is no file.
ino_t inodeOf(const std::string& name) {
    struct stat status {};
    return stat(name.c_str(), &status) == 0 ? status.st_ino : 0;
}

// The totals of the whole hydraulic run for the identifiers given.
Status sampleAll(EngineSession& session, const std::vector<std::string>& links, const std::vector<std::string>& nodes,
                 const StepSeen& step_seen, SampledTotals& totals) {
    return session.sampleTotals(
        links.size(), [&links](size_t i) -> const std::string& { return links[i]; }, nodes.size(),
        [&nodes](size_t i) -> const std::string& { return nodes[i]; }, step_seen, totals);
}

constexpr const char* wrong_thread = "called from a thread that does not hold its session";

// Death tests fork while other threads may exist: the child runs the test from the start.
class EngineSessionDeath : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(EngineSessionDeath, EveryMisuseAbortsTheProcess) {
    const fs::path input = testing::sharedNetworkPath("Net1.inp");
    struct Case {
        const char* label;
        std::function<void(EngineSession&)> misuse;
    };
    const std::vector<Case> cases = {
        {"another thread calls",
         [](EngineSession& session) { std::thread([&session] { session.failed(); }).join(); }},
        {"the caller calls while the open runs beside it",
         [&input](EngineSession& session) {
             session.startOpening(input.string(), std::launch::deferred);
             session.failed();
         }},
        {"another thread waits for the reopening",
         [&input](EngineSession& session) {
             session.startReopening(input.string(), std::launch::deferred);
             std::thread([&session] { session.reopened(); }).join();
         }},
        {"a thread takes over a session that is held",
         [](EngineSession& session) { std::thread([&session] { session.takeOver(); }).join(); }},
        {"a second session is made", [](EngineSession&) { EngineSession second; }},
    };
    for (const Case& c : cases) {
        EXPECT_DEATH(
            {
                EngineSession session;
                c.misuse(session);
            },
            "EngineSession")
            << c.label;
    }
    EXPECT_DEATH(
        {
            EngineSession session;
            std::thread([&session] { session.checkThread(); }).join();
        },
        wrong_thread);
}

TEST(EngineSession, TheWaitsHandTheSessionBackToTheCaller) {
    testing::TempDir folder;
    const fs::path input = testing::copyInto(testing::sharedNetworkPath("Net1.inp"), folder.path());
    for (const std::launch launch : {std::launch::async, std::launch::deferred}) {
        EngineSession session;
        session.startOpening(input.string(), launch);
        ASSERT_TRUE(session.opened(input.string()).ok());
        SampledTotals totals;
        ASSERT_TRUE(session
                        .sampleTotals(
                            0, [](size_t) -> const std::string& { std::abort(); }, 0,
                            [](size_t) -> const std::string& { std::abort(); }, {}, totals)
                        .ok());
        EXPECT_TRUE(totals.completed);
        session.startReopening(input.string(), launch);
        EXPECT_TRUE(session.reopened().ok());
        EXPECT_FALSE(session.failed());
        // A session made on one thread and given up there serves another thread.
        session.release();
        std::thread([&session] {
            session.takeOver();
            EXPECT_FALSE(session.failed());
            session.release();
        }).join();
        session.takeOver();
    }
    EXPECT_TRUE(shutdownEngine().ok());  // puts the reopenings' reports in place
    EXPECT_TRUE(fs::is_regular_file(reportFileName(input.string())));
}

// The reopening that the opening starts runs on an engine of its own while the session's
// engine runs the simulation. Its report replaces the simulation's at the shutdown once its
// outcome was taken, as a reopening after the simulation would; one whose outcome is never
// taken leaves the simulation's report and nothing of its own.
TEST(EngineSession, TheReopeningRunsBesideTheSimulation) {
    const auto none = [](size_t) -> const std::string& { std::abort(); };
    const fs::path previous = fs::current_path();
    for (const std::launch launch : {std::launch::async, std::launch::deferred}) {
        for (const bool taken : {true, false}) {
            SCOPED_TRACE(::testing::Message() << (launch == std::launch::async ? "async" : "deferred")
                                            << (taken ? ", taken" : ", never taken"));
            testing::TempDir folder;
            fs::current_path(folder.path());  // EPANET's temporary files go here
            const fs::path input = testing::copyInto(testing::sharedNetworkPath("Net1.inp"), folder.path());
            const std::string report = reportFileName(input.string());
            ino_t simulation_report = 0;
            {
                EngineSession session;
                session.startOpening(input.string(), launch, true);
                ASSERT_TRUE(session.opened(input.string()).ok());
                SampledTotals totals;
                ASSERT_TRUE(session.sampleTotals(0, none, 0, none, {}, totals).ok());
                EXPECT_TRUE(totals.completed);
                simulation_report = inodeOf(report);
                ASSERT_NE(simulation_report, 0u);
                if (taken) {
                    EXPECT_TRUE(session.reopened().ok());
                    EXPECT_FALSE(session.failed());
                }
                EXPECT_TRUE(shutdownEngine().ok());
            }
            EXPECT_EQ(inodeOf(report) != simulation_report, taken);
            std::set<std::string> names;
            for (const auto& entry : fs::directory_iterator(folder.path())) names.insert(entry.path().filename().string());
            EXPECT_EQ(names, (std::set<std::string>{"Net1.inp", "Net1.inprpt"}));
            fs::current_path(previous);
        }
    }
}

// On a network large enough that each step's values are added to the totals beside the
// engine's next step (each step into one of two sets of values in turn), the totals are bit
// for bit those of adding every step in turn on the caller's thread.
TEST(EngineSession, TotalsAddedBesideTheStepsAreThoseAddedInTurn) {
    testing::TempDir folder;
    const fs::path previous = fs::current_path();
    fs::current_path(folder.path());  // EPANET's temporary files go here
    GeneratorParameters parameters;
    parameters.links = 70000;
    parameters.loop_share = 0.1;
    parameters.seed = 7;
    const GeneratedNetwork network = generateNetwork(parameters);
    const fs::path input = folder / "grid.inp";
    testing::writeFile(input, network.text);
    // The generator names its pipes P1, P2, ... and its junctions J1, J2, ...
    std::vector<std::string> links;
    for (int64_t i = 1; i <= network.pipes; ++i) links.push_back("P" + std::to_string(i));
    std::vector<std::string> nodes;
    for (int64_t i = 1; i <= network.junctions; ++i) nodes.push_back("J" + std::to_string(i));
    ASSERT_GE(links.size(), size_t{1} << 16);

    std::vector<SampledTotals> runs;
    for (const std::launch launch : {std::launch::async, std::launch::deferred}) {
        EngineSession session;
        session.startOpening(input.string(), launch);
        ASSERT_TRUE(session.opened(input.string()).ok());
        SampledTotals totals;
        ASSERT_TRUE(sampleAll(session, links, nodes, {}, totals).ok());
        ASSERT_TRUE(totals.completed);
        runs.push_back(std::move(totals));
    }
    EXPECT_TRUE(shutdownEngine().ok());
    fs::current_path(previous);
    const SampledTotals& beside = runs[0];
    const SampledTotals& in_turn = runs[1];
    ASSERT_EQ(beside.link_flow.size(), in_turn.link_flow.size());
    ASSERT_EQ(beside.node_demand.size(), in_turn.node_demand.size());
    EXPECT_EQ(std::memcmp(beside.link_flow.data(), in_turn.link_flow.data(), beside.link_flow.size() * sizeof(double)),
              0);
    EXPECT_EQ(std::memcmp(beside.node_demand.data(), in_turn.node_demand.data(),
                          beside.node_demand.size() * sizeof(float)),
              0);
    // Every pipe of the generated network carries water at some step.
    EXPECT_EQ(std::count(beside.link_flow.begin(), beside.link_flow.end(), 0.0), 0);
}

// Totals per identifier in the order asked, whatever the engine's order: repeated and unknown
// identifiers, and nodes that are not junctions.
TEST(EngineSession, SampledTotalsFollowTheIdentifiersAsked) {
    testing::TempDir folder;
    const fs::path input = testing::copyInto(testing::sharedNetworkPath("Net1.inp"), folder.path());
    const std::vector<std::string> links = {"12", "10", "no such link", "10"};
    const std::vector<std::string> nodes = {"9", "2", "22", "no such node", "22"};
    const std::vector<std::string> known_links = {"12", "10"};
    const std::vector<std::string> known_nodes = {"9", "2", "22"};
    EngineSession session;
    ASSERT_TRUE(session.opened(input.string()).ok());
    SampledTotals totals;
    int steps = 0;
    const StepSeen step_seen = [&steps](long, long duration) {
        ++steps;
        EXPECT_EQ(duration, 24 * 3600);
    };
    ASSERT_TRUE(sampleAll(session, links, nodes, step_seen, totals).ok());
    ASSERT_EQ(totals.link_flow.size(), links.size());
    ASSERT_EQ(totals.node_demand.size(), nodes.size());
    EXPECT_GT(steps, 24);
    EXPECT_GT(totals.link_flow[0], 0.0);
    EXPECT_GT(totals.link_flow[1], totals.link_flow[0]);  // the reservoir's pump line carries more
    EXPECT_EQ(totals.link_flow[2], 0.0);
    EXPECT_EQ(totals.link_flow[3], totals.link_flow[1]);
    EXPECT_EQ(totals.node_demand[0], 0.0f);  // the reservoir
    EXPECT_EQ(totals.node_demand[1], 0.0f);  // the tank
    EXPECT_GT(totals.node_demand[2], 0.0f);
    EXPECT_EQ(totals.node_demand[3], 0.0f);
    EXPECT_EQ(totals.node_demand[4], totals.node_demand[2]);
    EXPECT_TRUE(totals.warnings);  // the engine's lookups of the unknown identifiers failed

    // Known identifiers only: no warning, and the same totals again.
    ASSERT_TRUE(session.opened(input.string()).ok());
    SampledTotals known;
    ASSERT_TRUE(sampleAll(session, known_links, known_nodes, {}, known).ok());
    EXPECT_FALSE(known.warnings);
    EXPECT_EQ(known.link_flow, std::vector<double>(totals.link_flow.begin(), totals.link_flow.begin() + 2));
    EXPECT_EQ(known.node_demand, std::vector<float>(totals.node_demand.begin(), totals.node_demand.begin() + 3));
}

// What each open says: success, the network's fault (5), the report's (2 for the zone runs),
// and a failed engine, which comes last since the engine is then never entered again.
TEST(EngineSession, OpensGiveTheEnginesText) {
    testing::TempDir folder;
    const fs::path good = testing::copyInto(testing::sharedNetworkPath("Net1.inp"), folder.path());
    const fs::path undefined_node = testing::copyInto(testing::fixturePath("undefined_node_in_pipes.inp"), folder.path());
    const fs::path faulting =
        testing::copyInto(testing::fixturePath("engine_faults_on_bad_reservoir_line.inp"), folder.path());
    const auto none = [](size_t) -> const std::string& { std::abort(); };
    struct Case {
        const char* label;
        std::function<Status(EngineSession&)> open;
        ExitStatus exit_status;
        const char* message_part;
        bool failed;
    };
    const std::vector<Case> cases = {
        {"open", [&](EngineSession& s) { return s.opened(good.string()); }, ExitStatus::success, "", false},
        {"reopen", [&](EngineSession& s) {
             s.startReopening(good.string());
             return s.reopened();
         },
         ExitStatus::success, "", false},
        {"zone open", [&](EngineSession& s) {
             EngineView view;
             return openZoneEngine(s, good.string(), (folder / "zones.rpt").string(), 0, none, 0, none, view);
         },
         ExitStatus::success, "", false},
        {"missing file", [&](EngineSession& s) { return s.opened((folder / "missing.inp").string()); },
         ExitStatus::toolkit_error, "Error 302", false},
        {"undefined node", [&](EngineSession& s) { return s.opened(undefined_node.string()); },
         ExitStatus::toolkit_error, "input file", false},
        {"undefined node reopened", [&](EngineSession& s) {
             s.startReopening(undefined_node.string());
             return s.reopened();
         },
         ExitStatus::toolkit_error, "input file", false},
        {"zone report in a missing folder", [&](EngineSession& s) {
             EngineView view;
             return openZoneEngine(s, good.string(), (folder / "missing" / "zones.rpt").string(), 0, none, 0, none,
                                   view);
         },
         ExitStatus::file_error, "report file", false},
        // The reopening's engine is its own: its fault leaves the session's engine working.
        {"engine fault reopened", [&](EngineSession& s) {
             s.startReopening(faulting.string());
             return s.reopened();
         },
         ExitStatus::toolkit_error, "\nThe EPANET engine failed: ", true},
        {"open after the reopening's fault", [&](EngineSession& s) { return s.opened(good.string()); },
         ExitStatus::success, "", false},
        {"engine fault", [&](EngineSession& s) { return s.opened(faulting.string()); }, ExitStatus::toolkit_error,
         "\nThe EPANET engine failed: ", true},
        {"after the fault", [&](EngineSession& s) { return s.opened(good.string()); }, ExitStatus::toolkit_error,
         "\nThe EPANET engine failed: ", true},
    };
    for (const Case& c : cases) {
        EngineSession session;
        const Status status = c.open(session);
        EXPECT_EQ(status.exit_status, c.exit_status) << c.label << ": " << status.message;
        EXPECT_NE(status.message.find(c.message_part), std::string::npos) << c.label << ": " << status.message;
        EXPECT_EQ(session.failed(), c.failed) << c.label;
    }
    shutdownEngine();  // the reopenings' reports, while their folder is there
}

}  // namespace
}  // namespace wdn
