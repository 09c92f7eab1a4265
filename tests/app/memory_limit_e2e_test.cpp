// The tool under a limit on its address space too small for the engine's guard pages (which
// reserve 8 GiB): the engine runs on its checked copy instead, and every file is the same.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/app/tool_runs.h"

namespace wdn {
namespace {

namespace fs = std::filesystem;
using testing::copyInto;
using testing::ProcessResult;
using testing::readFile;
using testing::TempDir;

// The engine's report is named by adding "rpt" without a dot, as in net.inprpt; it is compared
// here along with the tool's three outputs.
const char* const all_outputs[] = {".out.inp", ".pipes.txt", ".nodes.txt", "rpt"};

// EPANET's report carries the time of its run.
std::string withoutDates(const std::string& text) {
    // Matches weekday, month, day, time and year; the class [ 0-9] admits a one-digit day padded
    // with a blank.
    static const std::regex date(R"([A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4})");
    return std::regex_replace(text, date, "DATE");
}

class MemoryLimit : public ::testing::TestWithParam<std::string> {};

// Runs one network twice, without and with the limit, in separate folders so that neither run
// overwrites the other's files. The console texts are compared unmasked, so they must not depend
// on the folder.
TEST_P(MemoryLimit, SharedNetworkGivesTheSameFilesAsWithoutTheLimit) {
#if WDNPART_SANITIZED
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit under the limit";
#endif
    TempDir free_folder, limited_folder;
    const fs::path free_input = copyInto(testing::sharedNetworkPath(GetParam()), free_folder.path());
    const fs::path limited_input = copyInto(testing::sharedNetworkPath(GetParam()), limited_folder.path());
    const std::vector<std::string> values = {"4", "1", "1", "1.0", "0", "5"};

    std::vector<std::string> free_values = {free_input.string()};
    free_values.insert(free_values.end(), values.begin(), values.end());
    const ProcessResult free_run = testing::runWdnpart(free_folder.path(), free_values);

    // The shell takes the word after the script as $0, here the tool, and the rest as "$@". The
    // limit is in KiB, so 4000000 is just under 4 GiB, and it survives exec, which makes the exit
    // status the tool's own.
    std::vector<std::string> limited = {"/bin/sh", "-c", "ulimit -v 4000000 && exec \"$0\" \"$@\"", WDNPART_BINARY,
                                        limited_input.string()};
    limited.insert(limited.end(), values.begin(), values.end());
    const ProcessResult limited_run = testing::runProgram("/bin/sh", limited, limited_folder.path());

    // The free run is the reference, so the test stops here if it failed.
    ASSERT_EQ(free_run.exit_status, 0) << free_run.standard_error;
    EXPECT_EQ(limited_run.exit_status, 0) << limited_run.standard_error;
    EXPECT_EQ(limited_run.standard_output, free_run.standard_output);
    EXPECT_EQ(limited_run.standard_error, free_run.standard_error);
    for (const char* suffix : all_outputs) {
        const std::string free_file = readFile(free_input.string() + suffix);
        const std::string limited_file = readFile(limited_input.string() + suffix);
        // Two empty texts would compare equal, so the reference must have content.
        EXPECT_FALSE(free_file.empty()) << suffix;
        // Comparing inside EXPECT_TRUE keeps whole files out of the failure message.
        EXPECT_TRUE(withoutDates(limited_file) == withoutDates(free_file)) << suffix << " differs";
    }
}

INSTANTIATE_TEST_SUITE_P(SharedNetworks, MemoryLimit, ::testing::ValuesIn(testing::sharedNetworkNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names.
                             return testing::parameterName(info.param);
                         });

}  // namespace
}  // namespace wdn
