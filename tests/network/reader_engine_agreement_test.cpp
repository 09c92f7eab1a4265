// The reader and the EPANET engine read the same file: they find the same elements, and a
// number a line leaves out is the engine's own value for it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/network/reading_support.h"
#include "tests/support/engine_counts.h"
#include "tests/support/test_support.h"
#include "toolkit/engine.h"
#include "toolkit/engine_testing.h"
#include "toolkit/epanet2.h"

namespace wdn {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr int link_roughness = 2;  // EN_ROUGHNESS

std::vector<fs::path> networkFiles() {
    std::vector<fs::path> paths{testing::examplePath()};
    for (const auto& folder : {fs::path(WDNPART_FIXTURES), fs::path(WDNPART_SOURCE_DIR) / "tests/fuzz/regressions/agreement"}) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() == ".inp") paths.push_back(entry.path());
        }
    }
    for (const std::string& name : testing::sharedNetworkNames()) paths.push_back(testing::sharedNetworkPath(name));
    return paths;
}

// Every file the engine opens has the elements the reader finds; the small fuzzing corpus
// of the differences once found must all open.
TEST(ReaderAndEngine, FindTheSameElementsInEveryFileTheEngineOpens) {
    TempDir folder;
    for (const fs::path& path : networkFiles()) {
        const std::string report = (folder / "report.rpt").string();
        const int code = ENopen(path.c_str(), report.c_str(), "");
        if (path.parent_path().filename() == "agreement") {
            EXPECT_LT(code, 100) << path;
        }
        if (code < 100) {
            const testing::ElementCounts engine = testing::engineCounts();
            const testing::ElementCounts reader = testing::readerCounts(testing::readPath(path).network);
            EXPECT_EQ(reader.text(), engine.text()) << path;
        }
        ENclose();
        // One fixture makes the engine itself fault; the next file gets a fresh one.
        if (engineFailed()) engine_testing::restartEngine();
    }
}

// A pipe line of its ends only, and a junction line of its identifier only: the reader's
// values are those the engine reports, in the units of the file, whatever the flow units
// and head loss formula and where the [OPTIONS] stand.
TEST(ReaderAndEngine, MissingNumbersAreTheEnginesOwn) {
    const std::string network =
        "[JUNCTIONS]\nJ1\nJ2 5\n[RESERVOIRS]\nR1 50\n[PIPES]\nP1 R1 J1\nP2 J1 J2 100 150 120 CV\n";
    const std::string options_after = network + "[OPTIONS]\n";
    const std::vector<std::string> cases = {
        network,
        "[OPTIONS]\nUnits LPS\n" + network,
        "[OPTIONS]\nUnits CMD\nHeadloss D-W\n" + network,
        "[OPTIONS]\nHeadloss C-M\n" + network,
        "[options]\n unitsX mldx\n headloss c-m\n" + network,
        options_after + "Units LPS\nHeadloss D-W\n",
        options_after + "Units GPM\n",
        "[OPTIONS]\nUnits LPS\n[PIPES]\n[OPTIONS]\nUnits CFS\n" + network,
    };
    TempDir folder;
    for (const std::string& text : cases) {
        const fs::path path = folder / "net.inp";
        testing::writeFile(path, text);
        const NetworkTables tables = testing::readPath(path).network;
        ASSERT_LT(ENopen(path.c_str(), (folder / "net.rpt").c_str(), ""), 100) << text;
        int index = 0;
        ASSERT_EQ(ENgetlinkindex("P1", &index), 0);
        float length = 0, diameter = 0, roughness = 0;
        ENgetlinkvalue(index, EN_LENGTH, &length);
        ENgetlinkvalue(index, EN_DIAMETER, &diameter);
        ENgetlinkvalue(index, link_roughness, &roughness);
        ASSERT_FALSE(tables.pipes.empty()) << text;
        EXPECT_FLOAT_EQ(static_cast<float>(tables.pipes[0].length), length) << text;
        EXPECT_FLOAT_EQ(static_cast<float>(tables.pipes[0].diameter), diameter) << text;
        EXPECT_FLOAT_EQ(static_cast<float>(tables.pipes[0].roughness), roughness) << text;
        int type = -1;
        ENgetlinkindex("P2", &index);
        ENgetlinktype(index, &type);
        EXPECT_EQ(type, EN_CVPIPE);
        EXPECT_EQ(tables.pipes[1].status, "CV") << text;
        EXPECT_EQ(tables.pipes[1].minor_loss, 0.0) << text;
        float elevation = -1;
        ENgetnodeindex("J1", &index);
        ENgetnodevalue(index, EN_ELEVATION, &elevation);
        EXPECT_EQ(tables.junctions[0].elevation, elevation) << text;
        EXPECT_EQ(tables.junctions[0].demand, 0.0) << text;
        ENclose();
    }
}

}  // namespace
}  // namespace wdn
