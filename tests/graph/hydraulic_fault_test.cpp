/*
 * Drives the EPANET engine into a failed state, then checks that buildGraphArrays stops with the
 * toolkit error status and the engine's own message.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "graph/graph_phase.h"
#include "tests/graph/graph_reading.h"
#include "tests/support/test_support.h"
#include "toolkit/engine.h"
#include "toolkit/engine_testing.h"
#include "toolkit/epanet2.h"

// A fault inside the engine leaves it unusable for the rest of the process, hence a program
// of its own.
namespace wdn {
namespace {

namespace fs = std::filesystem;

TEST(HydraulicSampling, AFaultedEngineEndsTheRunWithItsMessage) {
    testing::TempDir folder;
    const fs::path input = testing::copyInto(testing::sharedNetworkPath("Net1.inp"), folder.path());
    GraphTables graph = testing::readGraph(input);
    ASSERT_EQ(ENopen(input.c_str(), (folder / "fault.rpt").c_str(), ""), 0);
    engine_testing::getLinkValueAt(1, EN_FLOW, 0xFFFFFFF0u);
    // Without a failed engine the checks below would describe an ordinary run, so the test stops
    // here.
    ASSERT_TRUE(engineFailed());

    RunParameters parameters;
    parameters.input_name = input.string();
    GraphArrays arrays;
    EngineSession session;
    RecordingConsole console;
    const Status status = buildGraphArrays(parameters, graph, arrays, session, console);
    // Joins the console text and the status message: the failure must be reported once between
    // them, whichever carries it, and with nothing else added.
    EXPECT_EQ(console.errors + status.message, engineFailureMessage());
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.exit_status, ExitStatus::toolkit_error);
    EXPECT_NE(engineFailureMessage().find("\nThe EPANET engine failed: "), std::string::npos);
}

}  // namespace
}  // namespace wdn
