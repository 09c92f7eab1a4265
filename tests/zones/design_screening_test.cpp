#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/console_sink.h"
#include "tests/support/test_support.h"
#include "zones/design_options.h"
#include "zones/design_run.h"

namespace wdn {
namespace {

using testing::readFile;
using testing::TempDir;
namespace fs = std::filesystem;

struct ScreeningCase {
    const char* name;
    fs::path network;
    int zones;
    // Whether some round is decided by the run's first part, and whether the whole run
    // fails a design whose first part passed.
    bool decided_by_first_part;
    bool first_part_passed_whole_failed;
};

struct DesignRun {
    ExitStatus status;
    std::string output;  // the console's standard output
};

DesignRun design(const fs::path& network, int zones, const fs::path& prefix, bool screening) {
    DesignOptions options;
    options.network_name = network.string();
    options.zones = zones;
    options.output_prefix = prefix.string();
    options.screening = screening;
    RecordingConsole console;
    const ExitStatus status = runDesign(options, console);
    return {status, console.outputs};
}

// Rounds checked first over the run's first part end with the zones, inlets and valves that
// whole runs give: the final verdict is always a whole run's, and a zone that fails in the
// first part fails in the whole run. The far district of the fixture peaks after the whole
// network does, so its first part passes and only the whole run finds the zone short of
// pressure, which still gets its second inlet.
TEST(DesignScreening, EndsWithTheDesignOfWholeRuns) {
    const ScreeningCase cases[] = {
        {"far district peaking later", testing::fixturePath("design_far_district_peaks_later.inp"), 2, false, true},
        {"Net3 at 8", testing::sharedNetworkPath("Net3.inp"), 8, true, false},
        {"CTOWN at 8", testing::sharedNetworkPath("CTOWN.inp"), 8, true, false},
    };
    for (const ScreeningCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!fs::exists(c.network)) continue;  // a shared network absent from this machine
        TempDir dir;
        const DesignRun screened = design(c.network, c.zones, dir / "screened", true);
        const DesignRun whole = design(c.network, c.zones, dir / "whole", false);
        ASSERT_EQ(screened.status, ExitStatus::success) << screened.output;
        ASSERT_EQ(whole.status, ExitStatus::success) << whole.output;
        for (const char* suffix : {".nodes.txt", ".boundary.csv", ".zoned.inp"})
            EXPECT_EQ(readFile(dir / (std::string("screened") + suffix)), readFile(dir / (std::string("whole") + suffix)))
                << suffix;
        EXPECT_EQ(whole.output.find("in the run up to "), std::string::npos) << whole.output;
        EXPECT_EQ(screened.output.find("in the run up to ") != std::string::npos, c.decided_by_first_part)
            << screened.output;
        const size_t last_round = screened.output.rfind("Check round: ");
        ASSERT_NE(last_round, std::string::npos);
        EXPECT_NE(screened.output.find("every zone passes", last_round), std::string::npos) << screened.output;
        if (c.first_part_passed_whole_failed) {
            EXPECT_NE(screened.output.find("Check round: 1: failing zones 2; zone 2 gets inlet PB\n"), std::string::npos)
                << screened.output;
            EXPECT_NE(screened.output.find("Metered inlets: 2\n"), std::string::npos) << screened.output;
        }
    }
}

}  // namespace
}  // namespace wdn
