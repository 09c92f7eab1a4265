#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace wdn {
namespace {

using testing::fixturePath;
using testing::ProcessResult;
using testing::readFile;
using testing::TempDir;
namespace fs = std::filesystem;

ProcessResult runZones(const std::vector<std::string>& arguments, const fs::path& folder) {
    std::vector<std::string> argv = {WDNZONES_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return testing::runProgram(WDNZONES_BINARY, argv, folder);
}

// The value of the summary line "label: value".
std::string summaryValue(const std::string& summary, const std::string& label) {
    const std::string key = "\n" + label + ": ";
    const size_t at = ("\n" + summary).find(key);
    if (at == std::string::npos) return "<missing " + label + ">";
    const size_t start = at + key.size() - 1;
    return summary.substr(start, summary.find('\n', start) - start);
}

std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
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

// The Status column of a pipe in the saved network's [PIPES] section.
bool pipeSavedClosed(const std::string& inp, const std::string& pipe) {
    const size_t section = inp.find("[PIPES]");
    const size_t at = inp.find("\n " + pipe + " ", section);
    return at != std::string::npos && inp.substr(at, inp.find('\n', at + 1) - at).find("CLOSED") != std::string::npos;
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
    EXPECT_EQ(run.standard_error, "") << "progress only on a terminal";
    EXPECT_EQ(filesIn(dir.path()),
              (std::vector<std::string>{"net.inp.links.geojson", "net.inp.nodes.geojson", "net.inp.nodes.txt",
                                        "net.inp.report.html", "net.inp.zoned.inp", "net.inp.zones.gpkg",
                                        "net.inp.zones.rpt"}));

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
    EXPECT_NE(page.find("<td>PJ</td><td>pipe</td><td>0</td><td>1</td><td>150</td><td>4</td><td>open, inlet of zone 1</td>"),
              std::string::npos);
}

// Zone 1 is loop B on PJ (4 L/s) and loop C on PK (8 L/s): two pieces. With one feed per
// zone PK stays open and PJ is closed, so loop B's four junctions have no source left.
TEST(ZonesCommand, ZoneInTwoPiecesLosesItsSourceWithOneFeed) {
    TempDir dir;
    const ProcessResult run = runZones({fixturePath("zones_three_loops.inp").string(),
                                        fixturePath("zones_three_loops.nodes.txt").string(), "--output",
                                        (dir / "one").string()},
                                       dir.path());
    ASSERT_EQ(run.exit_status, 0) << run.standard_error;
    EXPECT_EQ(summaryValue(run.standard_output, "Kept inlets"), "1");
    EXPECT_EQ(summaryValue(run.standard_output, "Closed boundary links"), "1");
    EXPECT_EQ(summaryValue(run.standard_output, "Zones reaching a source after closing"), "1 of 2");
    EXPECT_EQ(summaryValue(run.standard_output, "Demand junctions below the minimum pressure"), "4");
    const std::string page = readFile(dir / "one.report.html");
    const std::map<std::string, std::string> zone = zoneTableRow(page, "1");
    EXPECT_EQ(zone.at("Connected pieces"), "2");
    EXPECT_EQ(zone.at("Kept inlets"), "PK");
    EXPECT_EQ(zone.at("Nodes cut off"), "4");
    EXPECT_EQ(zone.at("Checks"), "\u2717 not connected, nodes cut off from every source");
    EXPECT_NE(page.find("Zones failing a check: 1 of 2: 1."), std::string::npos);
    EXPECT_EQ(zoneTableRow(page, "0").at("Checks"), "\u2713 passes");
    const std::string zoned = readFile(dir / "one.zoned.inp");
    EXPECT_TRUE(pipeSavedClosed(zoned, "PJ"));
    EXPECT_FALSE(pipeSavedClosed(zoned, "PK"));
    EXPECT_NE(featureOf(readFile(dir / "one.links.geojson"), "PJ").find("\"boundary_role\": \"closed\""),
              std::string::npos);

    const ProcessResult two = runZones({fixturePath("zones_three_loops.inp").string(),
                                        fixturePath("zones_three_loops.nodes.txt").string(), "--output",
                                        (dir / "two").string(), "--feeds", "2"},
                                       dir.path());
    ASSERT_EQ(two.exit_status, 0) << two.standard_error;
    EXPECT_EQ(summaryValue(two.standard_output, "Kept inlets"), "2");
    EXPECT_EQ(summaryValue(two.standard_output, "Zones reaching a source after closing"), "2 of 2");
    EXPECT_EQ(summaryValue(two.standard_output, "Demand junctions below the minimum pressure"), "0");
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
    const ProcessResult run = runZones({fixturePath("zones_one_pipe.inp").string(),
                                        fixturePath("zones_one_pipe.nodes.txt").string(), "--min-pressure", "10",
                                        "--output", (dir / "p").string()},
                                       dir.path());
    ASSERT_EQ(run.exit_status, 0) << run.standard_error;
    const double before = std::atof(summaryValue(run.standard_output, "Resilience index before closing").c_str());
    EXPECT_NEAR(before, 0.9735, 0.001);
    EXPECT_EQ(summaryValue(run.standard_output, "Loss of resilience"), "0");
    EXPECT_EQ(summaryValue(run.standard_output, "Boundary links"), "0");
    // Every pressure is far above 45 m but below 49 m.
    const ProcessResult strict = runZones({fixturePath("zones_one_pipe.inp").string(),
                                           fixturePath("zones_one_pipe.nodes.txt").string(), "--min-pressure", "49",
                                           "--output", (dir / "q").string()},
                                          dir.path());
    EXPECT_EQ(summaryValue(strict.standard_output, "Demand junctions below the minimum pressure"), "1");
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
    EXPECT_EQ(run.standard_error.rfind("wdnzones: cannot write " + (dir / "missing" / "p.zones.rpt").string(), 0), 0u)
        << run.standard_error;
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
