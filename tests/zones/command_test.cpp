#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <utility>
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

// wdnzones on a fixture network and node table, its outputs named `dir/name`.
ProcessResult runFixture(const std::string& network, const std::string& table, const TempDir& dir,
                         const std::string& name, const std::vector<std::string>& options = {}) {
    std::vector<std::string> arguments = {fixturePath(network).string(), fixturePath(table).string(), "--output",
                                          (dir / name).string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return runZones(arguments, dir.path());
}

// The line of the GeoJSON feature whose id is given (GDAL writes one feature a line).
std::string featureOf(const std::string& geojson, const std::string& id) {
    const size_t at = geojson.find("\"id\": \"" + id + "\"");
    if (at == std::string::npos) return "<no feature " + id + ">";
    const size_t begin = geojson.rfind('\n', at) + 1;
    return geojson.substr(begin, geojson.find('\n', at) - begin);
}

// The text of an HTML fragment without its tags, character references of the page resolved.
std::string cellText(const std::string& html) {
    std::string text;
    bool in_tag = false;
    for (const char c : html) {
        if (c == '<') in_tag = true;
        else if (c == '>') in_tag = false;
        else if (!in_tag) text += c;
    }
    for (const auto& [reference, character] :
         std::vector<std::pair<std::string, std::string>>{{"&#10003;", "\u2713"}, {"&#10007;", "\u2717"}, {"&amp;", "&"}})
        for (size_t at = text.find(reference); at != std::string::npos; at = text.find(reference))
            text.replace(at, reference.size(), character);
    return text;
}

// The cells of the zone table's row of zone `label`, by the column headers less their units.
std::map<std::string, std::string> zoneTableRow(const std::string& page, const std::string& label) {
    const size_t table = page.find("<table id=\"zone-table\">");
    const std::string head = page.substr(table, page.find("</thead>", table) - table);
    std::vector<std::string> headers;
    for (size_t at = head.find("<th>"); at != std::string::npos; at = head.find("<th>", at + 1)) {
        const std::string header = cellText(head.substr(at, head.find("</th>", at) - at));
        headers.push_back(header.substr(0, header.find(" (")));
    }
    const size_t body = page.find("<tbody>", table);
    const size_t end = page.find("</tbody>", body);
    for (size_t row = page.find("<tr", body); row < end; row = page.find("<tr", row + 1)) {
        std::vector<std::string> cells;
        const size_t row_end = page.find("</tr>", row);
        for (size_t at = page.find("<td", row); at < row_end; at = page.find("<td", at + 1))
            cells.push_back(cellText(page.substr(at, page.find("</td>", at) - at)));
        if (cells.empty() || cells[0] != label) continue;
        std::map<std::string, std::string> named;
        for (size_t i = 0; i < cells.size() && i < headers.size(); ++i) named[headers[i]] = cells[i];
        return named;
    }
    ADD_FAILURE() << "no row for zone " << label;
    return {};
}


TEST(ZonesCommand, TwoLoopsJoinedByOnePipe) {
    TempDir dir;
    // Beside the node table by default, named after it.
    const fs::path table = testing::copyInto(fixturePath("zones_two_loops.nodes.txt"), dir.path(), "net.inp.nodes.txt");
    const ProcessResult run = runZones({fixturePath("zones_two_loops.inp").string(), table.string()}, dir.path());
    ASSERT_EQ(run.exit_status, 0) << run.standard_error;
    const std::string& out = run.standard_output;
    EXPECT_EQ(summaryValue(out, "Zones"), "2");
    EXPECT_EQ(summaryValue(out, "Boundary links"), "1");
    EXPECT_EQ(summaryValue(out, "Boundary diameter sum"), "150");
    EXPECT_EQ(summaryValue(out, "Kept inlets"), "1");
    EXPECT_EQ(summaryValue(out, "Closed boundary links"), "0");
    EXPECT_EQ(summaryValue(out, "Zones reaching a source after closing"), "2 of 2");
    EXPECT_EQ(summaryValue(out, "Modularity"), "0.395");  // worked out in figures_test.cpp
    EXPECT_EQ(summaryValue(out, "Engine warnings after closing"), "none");
    EXPECT_EQ(summaryValue(out, "Required pressure"), "10 m (the default: 10 m of water; minimum pressure 0)");
    EXPECT_EQ(run.standard_error, "") << "progress only on a terminal";
    EXPECT_EQ(filesIn(dir.path()),
              (std::vector<std::string>{"net.inp.links.geojson", "net.inp.nodes.geojson", "net.inp.nodes.txt",
                                        "net.inp.report.html", "net.inp.summary.json", "net.inp.zoned.inp",
                                        "net.inp.zones.csv", "net.inp.zones.gpkg", "net.inp.zones.rpt"}));
    const std::string prefix = (dir / "net.inp").string();
    EXPECT_EQ(summaryValue(out, "Written"), prefix + ".report.html, " + prefix + ".summary.json, " + prefix +
                                                ".zones.csv, " + prefix + ".zones.gpkg, " + prefix + ".nodes.geojson, " +
                                                prefix + ".links.geojson, " + prefix + ".zoned.inp, " + prefix +
                                                ".zones.rpt");

    // Without a declared CRS the GeoJSON files keep the model's coordinates and say so.
    const std::string links = readFile(dir / "net.inp.links.geojson");
    const std::string nodes = readFile(dir / "net.inp.nodes.geojson");
    for (const std::string* geojson : {&links, &nodes})
        EXPECT_NE(geojson->find("\"wdnpart_crs\": \"model coordinates\""), std::string::npos);
    // The feed of zone 1 is the joining pipe, drawn through its vertex.
    const std::string joining = featureOf(links, "PJ");
    EXPECT_NE(joining.find("\"coordinates\": [ [ 20.0, 10.0 ], [ 30.0, 12.0 ], [ 40.0, 10.0 ] ]"), std::string::npos)
        << joining;
    EXPECT_NE(joining.find("\"zone\": null, \"start_zone\": 0, \"end_zone\": 1, \"diameter\": 150.0"), std::string::npos)
        << joining;
    EXPECT_NE(joining.find("\"boundary_role\": \"inlet\", \"inlet_zone\": 1"), std::string::npos) << joining;
    EXPECT_NE(featureOf(nodes, "J2").find("\"zone\": 0,"), std::string::npos);
    EXPECT_NE(featureOf(nodes, "J2").find("\"boundary_role\": \"boundary\""), std::string::npos);
    EXPECT_NE(featureOf(links, "P6").find("\"zone\": 1, \"start_zone\": 1, \"end_zone\": 1,"), std::string::npos);
    EXPECT_NE(featureOf(links, "P6").find("\"boundary_role\": \"inside\""), std::string::npos);
    EXPECT_FALSE(pipeSavedClosed(readFile(dir / "net.inp.zoned.inp"), "PJ"));

    const std::string page = readFile(dir / "net.inp.report.html");
    EXPECT_NE(page.find("<svg id=\"map\""), std::string::npos);
    // Self-contained: the map's namespace is the only address, nothing is loaded.
    EXPECT_EQ(page.find("http:", page.find("</svg>")), std::string::npos) << "no external resource";
    for (const char* loads : {" src=", " href=", "url(", "@import"})
        EXPECT_EQ(page.find(loads), std::string::npos) << loads;
    // 4 L/s by mass balance, as closely as the pressure-driven solution converges.
    const std::string row_start = "<td>PJ</td><td>pipe</td><td>0</td><td>1</td><td>150</td><td>";
    const size_t row = page.find(row_start);
    ASSERT_NE(row, std::string::npos);
    EXPECT_NEAR(std::atof(page.c_str() + row + row_start.size()), 4.0, 1e-3);
    EXPECT_NE(page.find("</td><td>open, inlet of zone 1</td>", row), std::string::npos);
}

// Zone 1 is loop B on PJ (4 L/s) and loop C on PK (8 L/s): two pieces. With one feed per
// zone PK stays open and PJ is closed, so loop B's four junctions have no source left.
TEST(ZonesCommand, ZoneInTwoPiecesLosesItsSourceWithOneFeed) {
    TempDir dir;
    const ProcessResult run = runFixture("zones_three_loops.inp", "zones_three_loops.nodes.txt", dir, "one");
    ASSERT_EQ(run.exit_status, 0) << run.standard_error;
    EXPECT_EQ(summaryValue(run.standard_output, "Kept inlets"), "1");
    EXPECT_EQ(summaryValue(run.standard_output, "Closed boundary links"), "1");
    EXPECT_EQ(summaryValue(run.standard_output, "Zones reaching a source after closing"), "1 of 2");
    EXPECT_EQ(summaryValue(run.standard_output, "Demand junctions below the required pressure after closing"), "4");
    const std::string page = readFile(dir / "one.report.html");
    const std::map<std::string, std::string> zone = zoneTableRow(page, "1");
    EXPECT_EQ(zone.at("Connected pieces"), "2");
    EXPECT_EQ(zone.at("Kept inlet links"), "PK");
    EXPECT_EQ(zone.at("Nodes cut off"), "4");
    EXPECT_EQ(zone.at("Unsupplied junctions"), "4");
    EXPECT_EQ(zone.at("Checks"), "\u2717 connected, supplied, pressure kept, delivered \u2265 99.9 %");
    EXPECT_NE(page.find("Works as DMAs: no: zone 1 (connected, supplied, pressure kept, delivered \u2265 99.9 %)"),
              std::string::npos);
    EXPECT_EQ(zoneTableRow(page, "0").at("Checks"), "\u2713 passes");
    const std::string zoned = readFile(dir / "one.zoned.inp");
    EXPECT_TRUE(pipeSavedClosed(zoned, "PJ"));
    EXPECT_FALSE(pipeSavedClosed(zoned, "PK"));
    EXPECT_NE(featureOf(readFile(dir / "one.links.geojson"), "PJ").find("\"boundary_role\": \"closed\""),
              std::string::npos);

    const ProcessResult two =
        runFixture("zones_three_loops.inp", "zones_three_loops.nodes.txt", dir, "two", {"--feeds", "2"});
    ASSERT_EQ(two.exit_status, 0) << two.standard_error;
    EXPECT_EQ(summaryValue(two.standard_output, "Kept inlets"), "2");
    EXPECT_EQ(summaryValue(two.standard_output, "Zones reaching a source after closing"), "2 of 2");
    EXPECT_EQ(summaryValue(two.standard_output, "Demand junctions below the required pressure after closing"), "0");
    EXPECT_FALSE(pipeSavedClosed(readFile(dir / "two.zoned.inp"), "PJ"));
}

// One reservoir (head 50 m) feeds one junction (elevation 0, 10 L/s) through 1000 m of
// 200 mm pipe with Hazen-Williams C = 100. Head loss by hand, SI form:
// hL = 10.67 L q^1.852 / (C^1.852 d^4.871)
//    = 10.67 * 1000 * 0.01^1.852 / (100^1.852 * 0.2^4.871) = 1.059 m, so h = 48.94 m.
// With a required pressure of 10 m, h* = 10 and Q = q:
// Ir = q (h - h*) / (Q H - q h*) = (48.94 - 10) / (50 - 10) = 0.9735.
TEST(ZonesCommand, TodiniIndexOfOnePipe) {
    TempDir dir;
    const ProcessResult run =
        runFixture("zones_one_pipe.inp", "zones_one_pipe.nodes.txt", dir, "p", {"--min-pressure", "10"});
    ASSERT_EQ(run.exit_status, 0) << run.standard_error;
    const double before = std::atof(summaryValue(run.standard_output, "Resilience index before closing").c_str());
    EXPECT_NEAR(before, 0.9735, 0.001);
    EXPECT_EQ(summaryValue(run.standard_output, "Loss of resilience"), "0");
    EXPECT_EQ(summaryValue(run.standard_output, "Boundary links"), "0");
    // Every pressure is far above 45 m but below 49 m: the junction gets a little less than
    // its demand, and the verdict fails the zone for it even though nothing was closed.
    const ProcessResult strict =
        runFixture("zones_one_pipe.inp", "zones_one_pipe.nodes.txt", dir, "q", {"--min-pressure", "49"});
    EXPECT_EQ(summaryValue(strict.standard_output, "Required pressure"), "49 m (minimum pressure 0)");
    EXPECT_EQ(summaryValue(strict.standard_output, "Demand junctions below the required pressure after closing"), "1");
    EXPECT_EQ(summaryValue(strict.standard_output, "Of them, meeting it before closing"), "0");
    const double delivered = std::atof(summaryValue(strict.standard_output, "Demand delivered after closing").c_str());
    EXPECT_LT(delivered, 100.0);
    EXPECT_GT(delivered, 95.0);
}

struct PressureUnitCase {
    const char* options;  // replaces the fixture's "Units LPS" line
    const char* required;
};

// The default required pressure is 10 m of water in whatever unit the network gives
// pressures; in each, the index of the one-pipe network is the same as with metres (the
// required pressure turned into head by the engine's own ratio).
TEST(ZonesCommand, DefaultRequiredPressureInTheNetworksUnits) {
    const std::vector<PressureUnitCase> cases = {
        {"Units LPS", "10 m"},
        {"Units LPS\nPressure KPA", "98 kPa"},
        {"Units LPS\nPressure BAR", "0.98 bar"},
        {"Units LPS\nPressure PSI", "14.2 psi"},
        {"Units GPM", "14.2 psi"},
        {"Units GPM\nPressure FEET", "32.8 ft"},
    };
    const std::string network = readFile(fixturePath("zones_one_pipe.inp"));
    const std::string units_line = "Units        LPS";
    ASSERT_NE(network.find(units_line), std::string::npos);
    for (const PressureUnitCase& c : cases) {
        TempDir dir;
        std::string variant = network;
        variant.replace(variant.find(units_line), units_line.size(), c.options);
        testing::writeFile(dir / "n.inp", variant);
        const ProcessResult run = runZones({"n.inp", fixturePath("zones_one_pipe.nodes.txt").string()}, dir.path());
        ASSERT_EQ(run.exit_status, 0) << c.options << run.standard_error;
        EXPECT_EQ(summaryValue(run.standard_output, "Required pressure"),
                  std::string(c.required) + " (the default: 10 m of water; minimum pressure 0)")
            << c.options;
        // With litres the heads are in metres: h* = 10 m, Ir = (48.94 - 10) / (50 - 10).
        if (std::string(c.options).find("LPS") == std::string::npos) continue;
        EXPECT_NEAR(std::atof(summaryValue(run.standard_output, "Resilience index before closing").c_str()), 0.9735, 0.001)
            << c.options;
    }
}

struct ClosingCase {
    const char* network;
    const char* closed;
    const char* refused;
    const char* reopened;
    bool saved_closed;
};

// With no feeds every boundary link is to be closed; the engine cannot close a check valve,
// and a control may open a closed link again during the run.
TEST(ZonesCommand, LinksThatDoNotStayClosed) {
    const std::vector<ClosingCase> cases = {
        {"zones_two_loops.inp", "1", "0", "0", true},
        {"zones_check_valve_boundary.inp", "0", "1", "0", false},
        {"zones_control_reopens_boundary.inp", "1", "0", "1", true},
    };
    for (const ClosingCase& c : cases) {
        TempDir dir;
        const ProcessResult run = runZones({fixturePath(c.network).string(), fixturePath("zones_two_loops.nodes.txt").string(),
                                            "--feeds", "0", "--output", (dir / "z").string()},
                                           dir.path());
        ASSERT_EQ(run.exit_status, 0) << c.network << run.standard_error;
        EXPECT_EQ(summaryValue(run.standard_output, "Kept inlets"), "0") << c.network;
        EXPECT_EQ(summaryValue(run.standard_output, "Closed boundary links"), c.closed) << c.network;
        EXPECT_EQ(summaryValue(run.standard_output, "Boundary links the engine cannot close"), c.refused) << c.network;
        EXPECT_EQ(summaryValue(run.standard_output, "Closed links reopened by controls"), c.reopened) << c.network;
        EXPECT_EQ(pipeSavedClosed(readFile(dir / "z.zoned.inp"), "PJ"), c.saved_closed) << c.network;
    }
}

// Every number written anywhere in `text` that is below `floor`; a starved node's head in
// a demand-driven run reads like -3e7.
std::vector<std::string> numbersBelow(const std::string& text, double floor) {
    std::vector<std::string> found;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '-' || at + 1 >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at + 1]))) continue;
        char* end = nullptr;
        const double value = std::strtod(text.c_str() + at, &end);
        if (value < floor) found.push_back(text.substr(at, static_cast<size_t>(end - text.c_str()) - at));
    }
    return found;
}

// The value in column `column` of row `row` (0 the first after the header) of a CSV text
// without quoted fields.
std::string csvField(const std::string& csv, const std::string& column, size_t row) {
    std::vector<std::vector<std::string>> rows;
    std::stringstream lines(csv);
    std::string line;
    while (std::getline(lines, line)) {
        rows.emplace_back();
        std::stringstream fields(line);
        std::string field;
        while (std::getline(fields, field, ',')) rows.back().push_back(field);
        if (!line.empty() && line.back() == ',') rows.back().emplace_back();
    }
    const auto at = std::find(rows.at(0).begin(), rows.at(0).end(), column);
    if (at == rows[0].end()) return "<no column " + column + ">";
    return rows.at(row + 1).at(static_cast<size_t>(at - rows[0].begin()));
}

struct VerdictCase {
    const char* network;
    const char* table;
    const char* feeds;
    const char* verdict;
};

// The verdict names each failing zone with its failed checks; the exit status stays 0
// unless --check asks for 4 when the verdict is no.
TEST(ZonesVerdict, NamesFailingZonesAndChecksAndSetsTheExitStatusUnderCheck) {
    const std::vector<VerdictCase> cases = {
        {"zones_two_loops.inp", "zones_two_loops.nodes.txt", "1", "yes"},
        // PJ, the only inlet of zone 1, closed: nothing reaches its junctions.
        {"zones_two_loops.inp", "zones_two_loops.nodes.txt", "0", "no: zone 1 (supplied, pressure kept, delivered \u2265 99.9 %)"},
        // Zone 1 is two loops, each with its inlet.
        {"zones_three_loops.inp", "zones_three_loops.nodes.txt", "2", "no: zone 1 (connected)"},
        {"zones_three_loops.inp", "zones_three_loops.nodes.txt", "1",
         "no: zone 1 (connected, supplied, pressure kept, delivered \u2265 99.9 %)"},
    };
    for (const VerdictCase& c : cases) {
        const std::string label = std::string(c.network) + " --feeds " + c.feeds;
        for (const bool check : {false, true}) {
            TempDir dir;
            std::vector<std::string> arguments = {fixturePath(c.network).string(), fixturePath(c.table).string(), "--feeds",
                                                  c.feeds, "--output", (dir / "z").string()};
            if (check) arguments.push_back("--check");
            const ProcessResult run = runZones(arguments, dir.path());
            const bool works = std::string(c.verdict) == "yes";
            EXPECT_EQ(run.exit_status, check && !works ? 4 : 0) << label << run.standard_error;
            EXPECT_EQ(summaryValue(run.standard_output, "Works as DMAs"), c.verdict) << label;
            EXPECT_NE(readFile(dir / "z.report.html").find("<tr><th>Works as DMAs</th><td>" + std::string(c.verdict)),
                      std::string::npos)
                << label;
            EXPECT_NE(readFile(dir / "z.summary.json").find("\"works_as_dmas\":" + std::string(works ? "true" : "false")),
                      std::string::npos)
                << label;
        }
    }
}

// Zone 1 loses its only inlet. In a demand-driven run its junctions would get heads of
// -1e7 m and more; pressure-driven, they get no water, no pressure figure and the mark.
TEST(ZonesVerdict, StarvedZoneIsUnsuppliedWithoutAPressureFigure) {
    TempDir dir;
    const ProcessResult run = runFixture("zones_two_loops.inp", "zones_two_loops.nodes.txt", dir, "z", {"--feeds", "0"});
    ASSERT_EQ(run.exit_status, 0) << run.standard_error;
    const std::string& out = run.standard_output;
    // Four junctions of 1 L/s on each side.
    EXPECT_NEAR(std::atof(summaryValue(out, "Demand delivered after closing").c_str()), 50.0, 0.01);
    EXPECT_EQ(summaryValue(out, "Demand delivered before closing"), "100 %");
    EXPECT_EQ(summaryValue(out, "Demand junctions unsupplied after closing"), "4");
    EXPECT_EQ(summaryValue(out, "Of them, meeting it before closing"), "4");
    const std::string csv = readFile(dir / "z.zones.csv");
    EXPECT_EQ(csvField(csv, "supplied", 1), "false");
    EXPECT_EQ(csvField(csv, "unsupplied_junctions", 1), "4");
    EXPECT_EQ(csvField(csv, "min_pressure_after", 1), "") << "no pressure figure for a starved zone";
    EXPECT_LT(std::atof(csvField(csv, "delivered_share_after", 1).c_str()), 1e-3);
    EXPECT_EQ(csvField(csv, "works", 0), "true");
    const std::map<std::string, std::string> zone = zoneTableRow(readFile(dir / "z.report.html"), "1");
    EXPECT_EQ(zone.at("Lowest pressure after closing"), "n/a");
    EXPECT_EQ(zone.at("Unsupplied junctions"), "4");
    EXPECT_EQ(zone.at("Checks"), "\u2717 supplied, pressure kept, delivered \u2265 99.9 %");
    EXPECT_EQ(summaryValue(out, "Minimum pressure after closing").substr(0, 4), "59.9") << "zone 0's";
    for (const std::string& name : filesIn(dir.path())) {
        if (name.ends_with(".gpkg")) continue;  // binary; its layers are those of the GeoJSON files
        EXPECT_EQ(numbersBelow(readFile(dir / name), -1e3), std::vector<std::string>{}) << name;
    }
    EXPECT_EQ(numbersBelow(out, -1e3), std::vector<std::string>{});
}

// J2 takes water in and has nowhere to send it: the engine stops both runs with error 110.
// Nothing from those runs may read as valid, and the verdict is no.
TEST(ZonesVerdict, RunTheEngineStopsIsReportedAsFailed) {
    TempDir dir;
    testing::writeFile(dir / "t.nodes.txt", "D#ID\tD#zone\nR1\t0\nJ1\t0\nJ2\t1\nJ3\t1\n");
    ProcessResult run = runZones({fixturePath("zones_engine_cannot_solve.inp").string(), "t.nodes.txt"}, dir.path());
    ASSERT_EQ(run.exit_status, 0) << run.standard_error;
    const std::string& out = run.standard_output;
    const std::string failed = "failed at time 0:00:00: Error 110: cannot solve network hydraulic equations";
    EXPECT_EQ(summaryValue(out, "Hydraulic run before closing"), failed);
    EXPECT_EQ(summaryValue(out, "Hydraulic run after closing"), failed);
    EXPECT_EQ(summaryValue(out, "Works as DMAs").rfind("no: hydraulic run before closing " + failed +
                                                           "; hydraulic run after closing " + failed + "; zone 0 (",
                                                       0),
              0u)
        << summaryValue(out, "Works as DMAs");
    EXPECT_EQ(out.find("completed"), std::string::npos) << out;
    for (const char* figure : {"Resilience index before closing", "Resilience index after closing",
                               "Demand delivered before closing", "Demand delivered after closing",
                               "Minimum pressure after closing", "Demand junctions below the required pressure after closing",
                               "Demand junctions unsupplied after closing", "Imbalance of demand"})
        EXPECT_EQ(summaryValue(out, figure), "n/a (the run failed)") << figure;
    const std::string summary = readFile(dir / "t.summary.json");
    EXPECT_NE(summary.find("\"before_closing\":{\"completed\":false,\"status\":\"" + failed + "\",\"error_code\":110,"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("\"resilience\":null,\"resilience_missing_because\":\"run_failed\""), std::string::npos);
    EXPECT_EQ(readFile(dir / "t.report.html").find("<td>completed</td>"), std::string::npos);

    run = runZones({fixturePath("zones_engine_cannot_solve.inp").string(), "t.nodes.txt", "--check"}, dir.path());
    EXPECT_EQ(run.exit_status, 4);
}

// The hydraulic steps last 0:15, 0:45, 1:00 and 0:00 (the fixture's title): the means are
// weighted by those lengths, 20 L/s, where a plain mean of the four steps would give 15.
TEST(ZonesFigures, MeansAreWeightedByTheLengthOfTheSteps) {
    TempDir dir;
    const ProcessResult run = runFixture("zones_unequal_steps.inp", "zones_unequal_steps.nodes.txt", dir, "z");
    ASSERT_EQ(run.exit_status, 0) << run.standard_error;
    const std::string csv = readFile(dir / "z.zones.csv");
    EXPECT_NEAR(std::atof(csvField(csv, "mean_demand", 1).c_str()), 20.0, 1e-3);
    EXPECT_NEAR(std::atof(csvField(csv, "demand_volume", 1).c_str()), 40.0, 1e-3);  // L/s x hours
    EXPECT_NEAR(std::atof(csvField(csv, "delivered_share_after", 1).c_str()), 1.0, 1e-6);
    const std::string summary = readFile(dir / "z.summary.json");
    const size_t link = summary.find("{\"id\":\"PB\"");
    ASSERT_NE(link, std::string::npos);
    const std::string flow_key = "\"mean_flow_before\":";
    EXPECT_NEAR(std::atof(summary.c_str() + summary.find(flow_key, link) + flow_key.size()), 20.0, 1e-3);
    EXPECT_NE(summary.find("\"steps\":4"), std::string::npos);
}

// The demand imbalance is of the demand the zones ask for: each fixture's two zones ask for
// 10 L/s. A junction with a negative demand is an inflow, a source of its zone, not less demand
// (zone 1's mean demand, the sum with the inflow, is 5 L/s); and where the pressures deliver
// less than asked (60 %, the far zone least), the zones still ask for the same.
TEST(ZonesFigures, ImbalanceOfDemandIsOfTheDemandAskedFor) {
    const struct {
        const char* network;
        const char* table;
    } cases[] = {{"zones_inflow_junction.inp", "zones_inflow_junction.nodes.txt"},
                 {"zones_demand_not_delivered.inp", "zones_demand_not_delivered.nodes.txt"}};
    for (const auto& c : cases) {
        TempDir dir;
        const ProcessResult run = runFixture(c.network, c.table, dir, "z");
        ASSERT_EQ(run.exit_status, 0) << c.network << run.standard_error;
        EXPECT_NEAR(std::atof(summaryValue(run.standard_output, "Imbalance of demand").c_str()), 1.0, 1e-6) << c.network;
    }
    TempDir dir;
    ASSERT_EQ(runFixture("zones_inflow_junction.inp", "zones_inflow_junction.nodes.txt", dir, "z").exit_status, 0);
    EXPECT_NEAR(std::atof(csvField(readFile(dir / "z.zones.csv"), "mean_demand", 1).c_str()), 5.0, 1e-3);
}

// Both files load with the defaults of pandas.read_csv and json.load, and they agree.
TEST(ZonesFigures, MachineReadableResultsLoadInPython) {
    TempDir dir;
    const ProcessResult run = runFixture("zones_three_loops.inp", "zones_three_loops.nodes.txt", dir, "z");
    ASSERT_EQ(run.exit_status, 0) << run.standard_error;
    const std::string script =
        "import json, sys, pandas\n"
        "zones = pandas.read_csv(sys.argv[1])\n"
        "with open(sys.argv[2]) as f: summary = json.load(f)\n"
        "print(len(zones), list(zones['zone']), [z['zone'] for z in summary['zones']])\n"
        "print(zones['works'].dtype, zones['components'].dtype, zones['delivered_share_after'].dtype)\n"
        "print(list(zones['works']), [z['works'] for z in summary['zones']], summary['verdict']['failing_zones'])\n"
        "print(list(zones['inlet_links'].fillna('')), sorted((b['id'], b['role']) for b in summary['boundary_links']))\n"
        "print(summary['settings']['required_pressure'], summary['settings']['pressure_unit'],\n"
        "      summary['runs']['after_closing']['completed'], summary['global']['unsupplied_junctions'])\n";
    const ProcessResult python = testing::runPython(dir.path(), script, {"z.zones.csv", "z.summary.json"});
    ASSERT_EQ(python.exit_status, 0) << WDNPART_PYTHON3 << ": " << python.standard_error;
    EXPECT_EQ(python.standard_output,
              "2 [0, 1] [0, 1]\n"
              "bool int64 float64\n"
              "[True, False] [True, False] [1]\n"
              "['', 'PK'] [('PJ', 'closed'), ('PK', 'inlet')]\n"
              "10 m True 4\n");
}

// Counts stand where a count is named, codes where a code is.
TEST(ZonesFigures, EngineWarningsAreCountedWithTheirCodes) {
    TempDir dir;
    testing::writeFile(dir / "t.nodes.txt", "D#ID\tD#zone\nR1\t0\nJ1\t0\nJ2\t0\nJ3\t1\nJ4\t1\n");
    const ProcessResult run = runZones({fixturePath("hydraulics_do_not_converge.inp").string(), "t.nodes.txt"}, dir.path());
    ASSERT_EQ(run.exit_status, 0) << run.standard_error;
    EXPECT_EQ(summaryValue(run.standard_output, "Engine warnings before closing"),
              "1 (code 1: System hydraulically unbalanced, 1 time, first at 0:00:00)");
}

struct BadTable {
    const char* name;
    std::string contents;
    const char* message;
};

TEST(ZonesCommand, BadNodeTablesEndWithStatus2AndNoOutput) {
    const std::string header = "D#ID\tC#elevation\tC#base_demand\tC#xx\tC#yy\tD#type\tD#zone\n";
    const std::string good = readFile(fixturePath("zones_one_pipe.nodes.txt"));
    const std::vector<BadTable> cases = {
        {"missing node", header + "R1\t0\t0\t0\t0\t202\t0\t\n\n\n",
         "t.nodes.txt: 1 nodes of the network are missing from the node table: \"J1\"\n"},
        {"unknown node", good + "J9\t0\t0\t0\t0\t201\t0\t\n",
         "t.nodes.txt: 1 rows of the node table name no node of the network: \"J9\"\n"},
        {"non-integer zone", header + "R1\t0\t0\t0\t0\t202\t0\t\nJ1\t0\t0\t0\t0\t201\t0.5\t\n",
         "t.nodes.txt: line 3: the zone \"0.5\" is not an integer\n"},
        {"empty table", "", "t.nodes.txt: the node table holds no node\n"},
    };
    for (const BadTable& c : cases) {
        TempDir dir;
        testing::writeFile(dir / "t.nodes.txt", c.contents);
        const ProcessResult run = runZones({fixturePath("zones_one_pipe.inp").string(), "t.nodes.txt"}, dir.path());
        EXPECT_EQ(run.exit_status, 2) << c.name;
        EXPECT_EQ(run.standard_error, "wdnzones: " + std::string(c.message)) << c.name;
        EXPECT_EQ(run.standard_output, "") << c.name;
        EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"t.nodes.txt"}) << c.name;
    }
}

TEST(ZonesCommand, UnreadableInputsAndNetworksTheEngineRejects) {
    TempDir dir;
    const std::string table = fixturePath("zones_one_pipe.nodes.txt").string();
    ProcessResult run = runZones({"absent.inp", table}, dir.path());
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.standard_error, "wdnzones: cannot open the network file absent.inp\n");
    run = runZones({fixturePath("zones_one_pipe.inp").string(), "absent.nodes.txt"}, dir.path());
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.standard_error, "wdnzones: cannot open the node table absent.nodes.txt\n");

    // A NUL byte on line 2: refused before the engine reads the network; nothing is written.
    std::string network = readFile(fixturePath("zones_one_pipe.inp"));
    network.insert(network.find('\n') + 2, 1, '\0');
    testing::writeFile(dir / "nul.inp", network);
    run = runZones({"nul.inp", table}, dir.path());
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.standard_error, "wdnzones: the network file holds a NUL byte on line 2: nul.inp\n");
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"nul.inp"});

    // Output that cannot be written: the folder is missing, or a folder stands where the page goes.
    run = runZones({fixturePath("zones_one_pipe.inp").string(), table, "--output", (dir / "missing" / "p").string()},
                   dir.path());
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.standard_error,
              "wdnzones: cannot write the outputs " + (dir / "missing" / "p").string() + ".*: No such file or directory\n");
    EXPECT_EQ(run.standard_output, "");
    fs::create_directory(dir / "p.report.html");
    run = runZones({fixturePath("zones_one_pipe.inp").string(), table, "--output", (dir / "p").string()}, dir.path());
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_NE(run.standard_error.find("wdnzones: cannot write " + (dir / "p.report.html").string() + "\n"),
              std::string::npos)
        << run.standard_error;
    EXPECT_EQ(run.standard_output.find("Written: "), std::string::npos);

    // J3 is linked to nothing: the reader takes the network, the engine does not.
    testing::writeFile(dir / "u.nodes.txt", "D#ID\tD#zone\nJ1\t0\nJ2\t0\nJ3\t1\nR1\t0\n");
    run = runZones({fixturePath("engine_rejects_unconnected_node.inp").string(), "u.nodes.txt"}, dir.path());
    EXPECT_EQ(run.exit_status, 5);
    EXPECT_EQ(run.standard_error.rfind("wdnzones: the EPANET engine cannot open ", 0), 0u) << run.standard_error;
    EXPECT_EQ(run.standard_output, "");
}

// Whatever cannot be read or written, every line on standard error names the program: the
// messages of wdnpart's phases that wdnzones reuses must not reach its console.
TEST(ZonesCommand, EveryErrorLineStartsWithTheProgramName) {
    struct Case {
        const char* name;
        std::string network;
        std::string table;
        std::vector<std::string> folders;  // made in the working folder before the run
        int exit_status;
    };
    const std::string network = fixturePath("zones_one_pipe.inp").string();
    const std::string table = fixturePath("zones_one_pipe.nodes.txt").string();
    const std::vector<Case> cases = {
        {"network is a folder", "folder.inp", table, {"folder.inp"}, 2},
        {"node table is a folder", network, "folder.nodes.txt", {"folder.nodes.txt"}, 2},
        {"report is a folder", network, table, {"p.report.html"}, 2},
        {"node layer is a folder", network, table, {"p.nodes.geojson"}, 2},
        {"report and GeoPackage are folders", network, table, {"p.report.html", "p.zones.gpkg"}, 2},
    };
    for (const Case& c : cases) {
        TempDir dir;
        for (const std::string& folder : c.folders) fs::create_directory(dir / folder);
        const ProcessResult run = runZones({c.network, c.table, "--output", (dir / "p").string()}, dir.path());
        EXPECT_EQ(run.exit_status, c.exit_status) << c.name;
        ASSERT_FALSE(run.standard_error.empty()) << c.name;
        EXPECT_EQ(run.standard_error.back(), '\n') << c.name;
        size_t line = 0;
        while (line < run.standard_error.size()) {
            const size_t end = run.standard_error.find('\n', line);
            EXPECT_EQ(run.standard_error.compare(line, 10, "wdnzones: "), 0)
                << c.name << ": " << run.standard_error.substr(line, end - line);
            line = end == std::string::npos ? run.standard_error.size() : end + 1;
        }
    }
}

TEST(ZonesCommand, HelpVersionAndMisuse) {
    TempDir dir;
    ProcessResult run = runZones({"--help"}, dir.path());
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.standard_output.rfind("Usage: wdnzones NETWORK.inp NODE_TABLE", 0), 0u);
    EXPECT_NE(run.standard_output.find("--min-pressure P"), std::string::npos);
    EXPECT_EQ(run.standard_error, "");
    run = runZones({"--version"}, dir.path());
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.standard_output.rfind("wdnzones (wdnpart) ", 0), 0u);
    run = runZones({"net.inp", "t", "--feeds"}, dir.path());
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.standard_output, "");
    EXPECT_NE(run.standard_error.find("wdnzones: option requires an argument -- '--feeds'\n"), std::string::npos);
    EXPECT_NE(run.standard_error.find("Try 'wdnzones --help' for more information.\n"), std::string::npos);
    EXPECT_TRUE(filesIn(dir.path()).empty());
}

}  // namespace
}  // namespace wdn
