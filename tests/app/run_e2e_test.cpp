#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/tool_runs.h"

namespace wdn {
namespace {

namespace fs = std::filesystem;
using testing::copyInto;
using testing::fixturePath;
using testing::ProcessResult;
using testing::readFile;
using testing::TempDir;

using testing::application_error;
using testing::expectOutputs;

ProcessResult runTool(const fs::path& folder, const std::vector<std::string>& values) {
    return testing::runWdnpart(folder, values);
}

ProcessResult runFourZones(const fs::path& folder, const std::string& input) {
    return runTool(folder, {input, "4", "1", "1", "1.0", "0", "5"});
}

TEST(RunDriver, FewerThanSevenArgumentsShowTheUsageScreen) {
    TempDir folder;
    const fs::path input = copyInto(testing::examplePath(), folder.path());
    const ProcessResult result = runTool(folder.path(), {input.string(), "4", "1", "1", "1.0", "0"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.standard_output, "");
    EXPECT_EQ(result.standard_error.rfind(std::string("Usage: ") + WDNPART_BINARY + " <filename.inp>", 0), 0u);
    EXPECT_EQ(std::count(result.standard_error.begin(), result.standard_error.end(), '\n'), 16);
    expectOutputs(input.string(), false);
}

TEST(RunDriver, AMissingInputFileEndsWithExitStatusTwoAndNoOutput) {
    TempDir folder;
    const fs::path input = folder / "absent.inp";
    const ProcessResult result = runFourZones(folder.path(), input.string());
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.standard_error,
              "\nCould not open the file :" + input.string() + "\n(Fatal Error!)" + application_error);
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST(RunDriver, TheExampleNetworkRunsToTheEnd) {
    TempDir folder;
    const fs::path input = copyInto(testing::examplePath(), folder.path());
    const ProcessResult result = runFourZones(folder.path(), input.string());
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    EXPECT_EQ(result.standard_error.find(application_error), std::string::npos) << result.standard_error;
    EXPECT_NE(result.standard_error.find("Edgecut:"), std::string::npos) << result.standard_error;
    expectOutputs(input.string(), true);
    EXPECT_TRUE(fs::is_regular_file(input.string() + "rpt"));
}

// Where the process cannot have another thread (here: every thread stack would have to be
// as large as a stack limit far beyond memory), the work meant to run beside the engine runs
// in turn: the same console text, the same files.
TEST(RunDriver, WithoutThreadsTheRunIsTheSame) {
    TempDir folder;
    const fs::path input = copyInto(testing::examplePath(), folder.path());
    const std::vector<std::string> values = {input.string(), "4", "1", "1", "1.0", "0", "5"};
    const ProcessResult free_run = runTool(folder.path(), values);
    ASSERT_EQ(free_run.exit_status, 0) << free_run.standard_error;
    std::vector<std::string> outputs;
    for (const char* suffix : testing::output_suffixes) outputs.push_back(readFile(input.string() + suffix));

    std::vector<std::string> limited = {"/bin/sh", "-c", "ulimit -s 100000000 && exec \"$0\" \"$@\"", WDNPART_BINARY};
    limited.insert(limited.end(), values.begin(), values.end());
    const ProcessResult limited_run = testing::runProgram("/bin/sh", limited, folder.path());
    EXPECT_EQ(limited_run.signal, 0);
    EXPECT_EQ(limited_run.exit_status, 0) << limited_run.standard_error;
    EXPECT_EQ(limited_run.standard_output, free_run.standard_output);
    EXPECT_EQ(limited_run.standard_error, free_run.standard_error);
    for (size_t i = 0; i < outputs.size(); ++i) {
        EXPECT_EQ(readFile(input.string() + testing::output_suffixes[i]), outputs[i]) << testing::output_suffixes[i];
    }
}

// Missing section headers are failures of the reading phase, but the network is whole:
// every file is written and the run still succeeds.
TEST(RunDriver, MissingSectionHeadersAreReportedButEveryFileIsWritten) {
    for (const char* fixture : {"no_pumps_header.inp", "no_pumps_no_valves_headers.inp"}) {
        TempDir folder;
        const fs::path input = copyInto(fixturePath(fixture), folder.path());
        const ProcessResult result = runFourZones(folder.path(), input.string());
        EXPECT_EQ(result.exit_status, 0) << fixture << result.standard_error;
        EXPECT_TRUE(result.standard_error.ends_with(application_error)) << fixture << result.standard_error;
        expectOutputs(input.string(), true);
    }
}

// One missing header and one output file that cannot be written must not cancel out.
TEST(RunDriver, FailuresOfDifferentPhasesDoNotCancel) {
    TempDir folder;
    const fs::path input = copyInto(fixturePath("no_pumps_header.inp"), folder.path());
    const std::string copy_name = input.string() + ".out.inp";
    fs::create_directory(copy_name);  // the rewritten network file cannot be created
    const ProcessResult result = runFourZones(folder.path(), input.string());
    EXPECT_EQ(result.exit_status, 2) << result.standard_error;
    EXPECT_NE(result.standard_error.find("\nCould not open the file :" + copy_name + "\n(Fatal Error!)"),
              std::string::npos)
        << result.standard_error;
    EXPECT_TRUE(result.standard_error.ends_with(application_error)) << result.standard_error;
    EXPECT_TRUE(fs::is_regular_file(input.string() + ".pipes.txt"));
    EXPECT_TRUE(fs::is_regular_file(input.string() + ".nodes.txt"));
}

TEST(RunDriver, AnOutputFileThatCannotBeWrittenAloneFailsTheRun) {
    TempDir folder;
    const fs::path input = copyInto(testing::examplePath(), folder.path());
    fs::create_directory(input.string() + ".nodes.txt");
    const ProcessResult result = runFourZones(folder.path(), input.string());
    EXPECT_EQ(result.exit_status, 2) << result.standard_error;
    EXPECT_TRUE(result.standard_error.ends_with(application_error)) << result.standard_error;
    EXPECT_TRUE(fs::is_regular_file(input.string() + ".out.inp"));
    EXPECT_TRUE(fs::is_regular_file(input.string() + ".pipes.txt"));
}

// The engine's own message is the only place where the user learns why it refused the
// network, so its report file must be complete even though the run ends early.
TEST(RunDriver, ANetworkTheEngineRejectsEndsWithExitStatusFive) {
    TempDir folder;
    const fs::path input = copyInto(fixturePath("undefined_node_in_pipes.inp"), folder.path());
    const ProcessResult result = runFourZones(folder.path(), input.string());
    EXPECT_EQ(result.exit_status, 5) << result.standard_error;
    EXPECT_NE(result.standard_error.find("\nCould not open the file :" + input.string() + "\n(Fatal Error!)"),
              std::string::npos)
        << result.standard_error;
    EXPECT_EQ(result.standard_error.find(application_error), std::string::npos);
    expectOutputs(input.string(), false);
    // The network copy, formatted into its temporary beside the engine, is not left behind.
    const std::string name = input.filename().string();
    EXPECT_EQ(testing::unexpectedNames(folder.path(), {name, name + "rpt"}), std::vector<std::string>{});
    EXPECT_NE(readFile(input.string() + "rpt").find("Error 203: undefined node J4"), std::string::npos);
}

}  // namespace
}  // namespace wdn
