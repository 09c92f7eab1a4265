#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/zones/zone_runs.h"

namespace wdn {
namespace {

using testing::filesIn;
using testing::fixturePath;
using testing::pipeSavedClosed;
using testing::runZones;
using testing::summaryValue;
using testing::ProcessResult;
using testing::readFile;
using testing::TempDir;
namespace fs = std::filesystem;

// The zone of every node in a node table (D#ID first, D#zone last).
std::map<std::string, std::string> zonesOf(const std::string& table) {
    std::map<std::string, std::string> zones;
    std::istringstream lines(table);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        const std::vector<std::string> fields = testing::splitTabs(line);
        if (fields.size() >= 7) zones[fields[0]] = fields[6];
    }
    return zones;
}

// Rows of the boundary table, split on commas (the fixtures' identifiers have none).
std::vector<std::vector<std::string>> csvRows(const std::string& table) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(table);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ',')) fields.push_back(cell);
        rows.push_back(fields);
    }
    return rows;
}

// The role of every boundary link by its id, from the boundary table.
std::map<std::string, std::string> boundaryRoles(const std::string& table) {
    std::map<std::string, std::string> roles;
    for (const auto& row : csvRows(table))
        if (row.size() >= 4 && row[0] != "id") roles[row[0]] = row[3];
    return roles;
}

// A node table of two zones: the nodes `first` in zone 1, `second` in zone 2.
void expectTwoZones(const fs::path& node_table, const std::vector<const char*>& first,
                    const std::vector<const char*>& second) {
    const std::map<std::string, std::string> zones = zonesOf(readFile(node_table));
    for (const char* node : first) EXPECT_EQ(zones.at(node), "1") << node;
    for (const char* node : second) EXPECT_EQ(zones.at(node), "2") << node;
}

// A second run of `design` with the output prefix "again" writes the same files as the first
// (prefix "net") did.
void expectSameDesignAgain(std::vector<std::string> design, const TempDir& dir) {
    design.insert(design.end(), {"--output", (dir / "again").string()});
    const ProcessResult again = runZones(design, dir.path());
    ASSERT_EQ(again.exit_status, 0) << again.standard_error;
    for (const char* suffix : {".nodes.txt", ".boundary.csv", ".zoned.inp", ".summary.json"})
        EXPECT_EQ(readFile(dir / (std::string("net") + suffix)), readFile(dir / (std::string("again") + suffix))) << suffix;
}

// The summary of a design of `zones` zones that all pass.
void expectPassingZones(const std::string& summary, const std::string& zones) {
    EXPECT_EQ(summaryValue(summary, "Zones designed"), zones);
    EXPECT_EQ(summaryValue(summary, "Zones worse off than unzoned"), "0");
    EXPECT_EQ(summaryValue(summary, "Demand junctions newly below the required pressure"), "0");
    EXPECT_EQ(summaryValue(summary, "Infeasible zones"), "none");
}

const std::vector<std::string> design_files = {
    "net.boundary.csv", "net.links.geojson", "net.nodes.geojson", "net.nodes.txt", "net.report.html",
    "net.summary.json", "net.zoned.inp",     "net.zones.csv",     "net.zones.gpkg"};

TEST(DesignCommand, TwoLoopedDistrictsGiveTwoZonesOneInletAndOneValve) {
    TempDir dir;
    const fs::path network = testing::copyInto(fixturePath("design_two_districts.inp"), dir.path(), "net");
    const ProcessResult run = runZones({"design", network.string(), "--zones", "2"}, dir.path());
    ASSERT_EQ(run.exit_status, 0) << run.standard_error;
    EXPECT_EQ(run.standard_error, "");
    std::vector<std::string> expected = design_files;
    expected.push_back("net");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filesIn(dir.path()), expected) << "beside the network, nothing partial left";

    const std::map<std::string, std::string> zones = zonesOf(readFile(dir / "net.nodes.txt"));
    ASSERT_EQ(zones.size(), 9u);
    for (const char* left : {"J1", "J2", "J3", "J4", "R1"}) EXPECT_EQ(zones.at(left), "1") << left;
    for (const char* right : {"J5", "J6", "J7", "J8"}) EXPECT_EQ(zones.at(right), "2") << right;

    // PA (150 mm) carries more water into the right district than PB (100 mm): PA is the meter.
    const auto rows = csvRows(readFile(dir / "net.boundary.csv"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"id", "from_zone", "to_zone", "role", "mean_flow", "diameter"}));
    EXPECT_EQ(rows[1][0], "PA");
    EXPECT_EQ(rows[1][1] + rows[1][2] + rows[1][3], "12meter");
    EXPECT_EQ(rows[2][0], "PB");
    EXPECT_EQ(rows[2][3], "valve");
    // All of the right district's demand (4 x 1 L/s) comes in through the two pipes.
    EXPECT_NEAR(std::stod(rows[1][4]) + std::stod(rows[2][4]), 4.0, 1e-3);

    EXPECT_EQ(summaryValue(run.standard_output, "Zones designed"), "2");
    EXPECT_EQ(summaryValue(run.standard_output, "Metered inlets"), "1");
    EXPECT_EQ(summaryValue(run.standard_output, "Closed valves"), "1");
    EXPECT_EQ(summaryValue(run.standard_output, "Check rounds"), "1");
    EXPECT_EQ(summaryValue(run.standard_output, "Zones reaching a source after closing"), "2 of 2");
    EXPECT_EQ(summaryValue(run.standard_output, "Demand delivered after zoning"), "100.00 %");

    // The saved network has the valve closed and the meter open.
    const std::string inp = readFile(dir / "net.zoned.inp");
    EXPECT_TRUE(pipeSavedClosed(inp, "PB"));
    EXPECT_FALSE(pipeSavedClosed(inp, "PA"));

    // The node table is one that the assessment reads, also under its explicit name.
    const ProcessResult assessed = runZones({"assess", network.string(), (dir / "net.nodes.txt").string(), "--output",
                                            (dir / "again").string()},
                                           dir.path());
    ASSERT_EQ(assessed.exit_status, 0) << assessed.standard_error;
    EXPECT_EQ(summaryValue(assessed.standard_output, "Boundary links"), "2");
    EXPECT_EQ(summaryValue(assessed.standard_output, "Zones reaching a source after closing"), "2 of 2");
}

// The boundary table and the summary load with the defaults of pandas.read_csv and json.load.
TEST(DesignCommand, BoundaryTableAndSummaryLoadInPython) {
    TempDir dir;
    testing::copyInto(fixturePath("design_two_districts.inp"), dir.path(), "net");
    const ProcessResult run = runZones({"design", (dir / "net").string(), "--zones", "2"}, dir.path());
    ASSERT_EQ(run.exit_status, 0) << run.standard_error;
    const std::string script =
        "import json, sys, pandas\n"
        "table = pandas.read_csv(sys.argv[1])\n"
        "with open(sys.argv[2]) as f: summary = json.load(f)\n"
        "print(list(table.columns))\n"
        "print(list(table['id']), list(table['role']), table['mean_flow'].dtype, list(table['diameter']))\n"
        "print([(z['zone'], z['fed_by'], z['inlets'], z['passes']) for z in summary['zones']])\n";
    const ProcessResult python = testing::runPython(dir.path(), script, {"net.boundary.csv", "net.summary.json"});
    ASSERT_EQ(python.exit_status, 0) << WDNPART_PYTHON3 << ": " << python.standard_error;
    EXPECT_EQ(python.standard_output,
              "['id', 'from_zone', 'to_zone', 'role', 'mean_flow', 'diameter']\n"
              "['PA', 'PB'] ['meter', 'valve'] float64 [150, 100]\n"
              "[(1, None, [], True), (2, 1, ['PA'], True)]\n");
}

TEST(DesignCommand, TrunkMainsStayOutsideTheZonesAndFeedThem) {
    // P0 (300 mm) from the reservoir is the only link of 300 mm or more: R1, J1 and P0 form
    // the trunk, zone 0. The left district less J1 is fed from it, the right one from the left.
    TempDir dir;
    const fs::path network = testing::copyInto(fixturePath("design_two_districts.inp"), dir.path(), "net");
    const ProcessResult run = runZones({"design", network.string(), "--zones", "2", "--trunk-diameter", "300"}, dir.path());
    ASSERT_EQ(run.exit_status, 0) << run.standard_error;
    EXPECT_EQ(summaryValue(run.standard_output, "Trunk links"), "1");
    EXPECT_EQ(summaryValue(run.standard_output, "Zones designed"), "2");
    const std::map<std::string, std::string> zones = zonesOf(readFile(dir / "net.nodes.txt"));
    for (const char* trunk : {"R1", "J1"}) EXPECT_EQ(zones.at(trunk), "0") << trunk;
    for (const char* left : {"J2", "J3", "J4"}) EXPECT_EQ(zones.at(left), "1") << left;
    for (const char* right : {"J5", "J6", "J7", "J8"}) EXPECT_EQ(zones.at(right), "2") << right;
    std::map<std::string, std::string> roles;
    for (const auto& row : csvRows(readFile(dir / "net.boundary.csv")))
        if (row.size() >= 4) roles[row[0]] = row[1] + ">" + row[2] + " " + row[3];
    // P1 brings more water from J1 into the left district than P4 does.
    EXPECT_EQ(roles["P1"], "0>1 meter");
    EXPECT_EQ(roles["P4"], "1>0 valve");
    EXPECT_EQ(roles["PA"], "1>2 meter");
    EXPECT_EQ(roles["PB"], "1>2 valve");
}

TEST(DesignCommand, AZoneWhoseOnlyInletCannotHoldPressureGetsASecondOne) {
    TempDir dir;
    const fs::path network = testing::copyInto(fixturePath("design_second_inlet.inp"), dir.path(), "net");
    const ProcessResult run = runZones({"design", network.string(), "--zones", "2"}, dir.path());
    ASSERT_EQ(run.exit_status, 0) << run.standard_error;
    const std::string& out = run.standard_output;
    EXPECT_EQ(summaryValue(out, "Required pressure"), "10") << "the default for metres";
    EXPECT_EQ(summaryValue(out, "Check rounds"), "2");
    EXPECT_NE(out.find("Check round: 1: failing zones 2; zone 2 gets inlet PB\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Check round: 2: every zone passes\n"), std::string::npos) << out;
    EXPECT_EQ(summaryValue(out, "Metered inlets"), "2");
    EXPECT_EQ(summaryValue(out, "Demand junctions newly below the required pressure"), "0");
    const auto rows = csvRows(readFile(dir / "net.boundary.csv"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][3] + rows[2][3], "metermeter");

    // With one inlet allowed, the far zone merges into the zone that feeds it; split again, the
    // halves of equal demand fail, and a third beside two thirds holds on one inlet.
    const ProcessResult one = runZones({"design", network.string(), "--zones", "2", "--max-inlets", "1", "--output",
                                        (dir / "one").string()},
                                       dir.path());
    ASSERT_EQ(one.exit_status, 0) << one.standard_error;
    EXPECT_NE(one.standard_output.find("zone 2 merged into zone 1"), std::string::npos) << one.standard_output;
    EXPECT_EQ(summaryValue(one.standard_output, "Zones designed"), "2");
    EXPECT_EQ(summaryValue(one.standard_output, "Metered inlets"), "1");
    EXPECT_EQ(summaryValue(one.standard_output, "Works as DMAs"), "yes");
    EXPECT_EQ(summaryValue(one.standard_output, "Infeasible zones"), "none");
}

TEST(DesignCommand, ASourceZoneFedOverALoopThroughItsNeighbourGivesItTheCutOffJunction) {
    // Unzoned, the far junction F of the reservoir's zone takes most of its water over the
    // short rung PBF from the next district. With PBF closed, the 20 km main PZF alone leaves
    // F below 10 m, and the reservoir's zone has no neighbour that it does not feed. F moves
    // into the district, whose inlet PM then feeds it over PBF: two zones that pass.
    TempDir dir;
    const fs::path network = testing::copyInto(fixturePath("design_source_zone_loop.inp"), dir.path(), "net");
    const std::vector<std::string> design = {"design", network.string(), "--zones", "2"};
    const ProcessResult run = runZones(design, dir.path());
    ASSERT_EQ(run.exit_status, 0) << run.standard_error;
    const std::string& out = run.standard_output;
    EXPECT_NE(out.find("Check round: 1: failing zones 1; zone 1 gives zone 2 the nodes its water reached over link "
                       "PBF: 1\n"),
              std::string::npos)
        << out;
    expectPassingZones(out, "2");
    EXPECT_EQ(summaryValue(out, "Zones reaching a source after closing"), "2 of 2");

    expectTwoZones(dir / "net.nodes.txt", {"R1", "Z1", "Z2", "Z3", "Z4"}, {"F", "B1", "B2", "B3", "B4"});
    EXPECT_EQ(boundaryRoles(readFile(dir / "net.boundary.csv")),
              (std::map<std::string, std::string>{{"PM", "meter"}, {"PZF", "valve"}}));
    const auto rows = csvRows(readFile(dir / "net.boundary.csv"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2][0] + " " + rows[2][1] + ">" + rows[2][2], "PM 1>2") << "fed from the reservoir's zone";

    // The balancing then moves a node, which the check fails; undone, the design is the one
    // that passed, whose run stands for it: no fourth round, and the saved network has the
    // design's valve closed, not the balanced border's.
    EXPECT_NE(out.find("Check round: 3: failing zones 1; the moves toward the balance undone; the design as it "
                       "passed round 2\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(summaryValue(out, "Check rounds"), "3");
    const std::string zoned = readFile(dir / "net.zoned.inp");
    for (const std::string pipe : {"P0", "P1", "P2", "P3", "P4", "PZF", "PM", "Q1", "Q2", "Q3", "Q4", "PBF"})
        EXPECT_EQ(pipeSavedClosed(zoned, pipe), pipe == "PZF") << pipe;
    expectSameDesignAgain(design, dir);
}

TEST(DesignCommand, AMergedZoneIsSplitAgainWhereTheSplitHolds) {
    // Zoned across the two thin rungs S1 and S4, the district B1..B4 cannot hold 10 m on one
    // of them and merges into the main's zone. Split again across the middle, each half holds
    // a reservoir and the closed border (M2, C2, C2B) carries almost nothing: two zones that pass.
    TempDir dir;
    const fs::path network = testing::copyInto(fixturePath("design_split_after_merge.inp"), dir.path(), "net");
    const std::vector<std::string> design = {"design", network.string(), "--zones", "2", "--max-inlets", "1"};
    const ProcessResult run = runZones(design, dir.path());
    ASSERT_EQ(run.exit_status, 0) << run.standard_error;
    const std::string& out = run.standard_output;
    EXPECT_NE(out.find("zone 2 merged into zone 1"), std::string::npos) << out;
    EXPECT_NE(out.find("every zone passes; zone 1 split again into zones 1 and 2\n"), std::string::npos) << out;
    expectPassingZones(out, "2");
    EXPECT_EQ(summaryValue(out, "Imbalance of demand"), "1");

    expectTwoZones(dir / "net.nodes.txt", {"R1", "A1", "A2", "B1", "B2"}, {"R2", "A3", "A4", "B3", "B4"});
    EXPECT_EQ(boundaryRoles(readFile(dir / "net.boundary.csv")),
              (std::map<std::string, std::string>{{"C2", "valve"}, {"C2B", "valve"}, {"M2", "valve"}}));
    expectSameDesignAgain(design, dir);
}

TEST(DesignCommand, ASplitPartWhoseOnlySourceIsATankIsFedFromTheReservoirsPart) {
    // The district B1..B4, with the tank T2 at its far end, fails on its rungs and merges into
    // the main's zone. Split again, the part with T2 and no reservoir, fed by the tank alone,
    // would empty it within hours; fed from the reservoir's part through its link of most
    // inflow, it keeps the tank filled. Where that part cannot hold the required pressure
    // either, both borders fail and the design is exactly the merged zone that passed.
    struct Case {
        const char* what;
        std::vector<std::string> options;
        const char* zones;
    };
    const std::vector<Case> cases = {
        {"the tank's part holds", {}, "2"},
        {"the tank's part fails at 14 m", {"--min-pressure", "14"}, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path network =
            testing::copyInto(fixturePath("design_split_part_with_only_a_tank.inp"), dir.path(), "net");
        std::vector<std::string> design = {"design", network.string(), "--zones", "2", "--max-inlets", "1"};
        design.insert(design.end(), c.options.begin(), c.options.end());
        const ProcessResult run = runZones(design, dir.path());
        ASSERT_EQ(run.exit_status, 0) << run.standard_error;
        const std::string& out = run.standard_output;
        EXPECT_NE(out.find("zone 2 merged into zone 1\n"), std::string::npos) << out;
        EXPECT_NE(out.find("every zone passes; zone 1 split again into zones 1 and 2\n"), std::string::npos) << out;
        expectPassingZones(out, c.zones);
        EXPECT_EQ(summaryValue(out, "Zones reaching a source after closing"), std::string(c.zones) + " of " + c.zones);
        EXPECT_EQ(summaryValue(out, "Imbalance of demand"), "1");
        const std::map<std::string, std::string> zones = zonesOf(readFile(dir / "net.nodes.txt"));
        const std::vector<std::vector<std::string>> boundary = csvRows(readFile(dir / "net.boundary.csv"));
        const std::string zoned = readFile(dir / "net.zoned.inp");
        if (std::string(c.zones) == "2") {
            EXPECT_EQ(out.find("the split did not hold"), std::string::npos) << out;
            EXPECT_EQ(zones.at("R1"), "1");
            EXPECT_EQ(zones.at("T2"), "2");
            // One meter, from the reservoir's zone into the tank's; every other boundary link closed.
            int32_t meters = 0;
            for (const auto& row : boundary) {
                if (row.size() < 4 || row[0] == "id") continue;
                EXPECT_EQ(pipeSavedClosed(zoned, row[0]), row[3] != "meter") << row[0];
                if (row[3] != "meter") continue;
                ++meters;
                EXPECT_EQ(row[1] + ">" + row[2], "1>2") << row[0];
            }
            EXPECT_EQ(meters, 1);
        } else {
            // Both borders tried and merged back, each time to the design that passed round 3:
            // one zone, no boundary link, no pipe closed.
            for (const char* round : {"Check round: 4: failing zones 2; zone 2 merged back into zone 1 (the split did "
                                      "not hold); the design as it passed round 3; zone 1 split again into zones 1 "
                                      "and 2\n",
                                      "Check round: 5: failing zones 2 in the run up to 18:51:31; zone 2 merged back "
                                      "into zone 1 (the split did not hold); the design as it passed round 3\n"})
                EXPECT_NE(out.find(round), std::string::npos) << out;
            for (const auto& [node, zone] : zones) EXPECT_EQ(zone, "1") << node;
            EXPECT_EQ(boundary.size(), 1u) << "the header alone";
            for (const char* pipe : {"M0", "M1", "M2", "M3", "C1", "C2", "C2B", "C3", "C4", "S1", "S4"})
                EXPECT_FALSE(pipeSavedClosed(zoned, pipe)) << pipe;
        }
        expectSameDesignAgain(design, dir);
    }
}

TEST(DesignCommand, ATrimThatFailsItsCheckLeavesTheDesignThatPassedByteForByte) {
    // The branch X1 - X2 hangs off J4 over one wide pipe and touches the right district over
    // two long thin ones, which the zoning cuts as the cheaper border. Moved right for one
    // boundary link fewer, it is fed over those thin pipes alone and falls below 10 m: the
    // trim is undone, and the design that passed stands with its run.
    TempDir dir;
    const fs::path network = testing::copyInto(fixturePath("design_trim_undone.inp"), dir.path(), "net");
    const std::vector<std::string> design = {"design", network.string(), "--zones", "2"};
    const ProcessResult run = runZones(design, dir.path());
    ASSERT_EQ(run.exit_status, 0) << run.standard_error;
    const std::string& out = run.standard_output;
    EXPECT_NE(out.find("Check round: 1: every zone passes; nodes moved across zone borders for fewer boundary "
                       "links: 2, links fewer: 1\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Check round: 2: failing zones 2; the moves for fewer boundary links undone; the design as it "
                       "passed round 1\n"),
              std::string::npos)
        << out;
    expectPassingZones(out, "2");
    expectTwoZones(dir / "net.nodes.txt", {"R1", "J1", "J2", "J3", "J4", "X1", "X2"}, {"J5", "J6", "J7", "J8"});

    // The same network with a closed pipe J4 - X2 gives the same zones and runs, but the branch
    // has two links towards J4 and nothing to trim: its files are those of the design that passed.
    std::string text = readFile(network);
    const std::string last_pipe = "PX3  X2     J7     3000    25        100        0          Open\n";
    const size_t at = text.find(last_pipe);
    ASSERT_NE(at, std::string::npos);
    text.insert(at + last_pipe.size(), "PXC  J4     X2     100     100       100        0          Closed\n");
    testing::writeFile(dir / "untrimmed", text);
    const ProcessResult untrimmed = runZones(
        {"design", (dir / "untrimmed").string(), "--zones", "2", "--output", (dir / "same").string()}, dir.path());
    ASSERT_EQ(untrimmed.exit_status, 0) << untrimmed.standard_error;
    EXPECT_EQ(summaryValue(untrimmed.standard_output, "Check rounds"), "1");
    for (const char* suffix : {".nodes.txt", ".boundary.csv"})
        EXPECT_EQ(readFile(dir / (std::string("net") + suffix)), readFile(dir / (std::string("same") + suffix)))
            << suffix;
    const std::string trimmed_summary = readFile(dir / "net.summary.json");
    const std::string same_summary = readFile(dir / "same.summary.json");
    const auto zones_part = [](const std::string& json) { return json.substr(json.find("\"zones\":[")); };
    EXPECT_EQ(zones_part(trimmed_summary), zones_part(same_summary));
    for (const char* figure : {"Minimum pressure after closing", "Demand delivered after closing",
                               "Resilience index after closing", "Closed valves", "Boundary links"})
        EXPECT_EQ(summaryValue(out, figure), summaryValue(untrimmed.standard_output, figure)) << figure;
    expectSameDesignAgain(design, dir);
}

TEST(DesignCommand, BadRequestsWriteNothing) {
    struct Case {
        const char* name;
        const char* fixture;
        std::vector<std::string> options;
        int exit_status;
        const char* message;
        const char* copy_as = "net";  // the network's name in the folder
    };
    const std::vector<Case> cases = {
        {"K below 1", "design_two_districts.inp", {"--zones", "0"}, 1, "invalid number of zones"},
        {"K above the demand junctions", "design_two_districts.inp", {"--zones", "9"}, 2,
         "9 zones requested, but the network has only 8 demand junctions"},
        {"MIN above MAX", "design_two_districts.inp", {"--zone-size", "5:3"}, 1, "invalid zone size"},
        {"impossible size range", "design_two_districts.inp", {"--zone-size", "3:3"}, 2,
         "no number of zones gives 8 demand junctions zones of 3:3 each"},
        {"no source", "design_no_source.inp", {"--zones", "2"}, 2, "the network has no source"},
        {"engine failure", "engine_rejects_duplicate_id.inp", {"--zones", "1"}, 5, "the EPANET engine cannot open"},
        {"missing network", "", {"--zones", "1"}, 2, "cannot open the network file"},
        // PREFIX.zoned.inp would be the network itself.
        {"output onto the network", "design_two_districts.inp", {"--zones", "2", "--output", "net"}, 2,
         "an output would replace the network file", "net.zoned.inp"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string network =
            *c.fixture ? testing::copyInto(fixturePath(c.fixture), dir.path(), c.copy_as).string() : (dir / "net").string();
        std::vector<std::string> arguments = {"design", network};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ProcessResult run = runZones(arguments, dir.path());
        EXPECT_EQ(run.exit_status, c.exit_status) << c.name << ": " << run.standard_error;
        EXPECT_NE(run.standard_error.find(c.message), std::string::npos) << c.name << ": " << run.standard_error;
        EXPECT_EQ(run.standard_output, "") << c.name;
        EXPECT_EQ(filesIn(dir.path()), *c.fixture ? std::vector<std::string>{c.copy_as} : std::vector<std::string>{})
            << c.name;
    }
}

}  // namespace
}  // namespace wdn
