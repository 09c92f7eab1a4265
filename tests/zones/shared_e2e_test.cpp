#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "toolkit/epanet2.h"

namespace wdn {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::readFile;
using testing::splitTabs;
using testing::TempDir;

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
    return text;
}

// Links of a pipe table whose two ends carry different zones.
std::set<std::string> boundaryOfPipeTable(const std::string& table) {
    std::stringstream lines(table);
    std::string line;
    std::getline(lines, line);
    std::map<std::string, size_t> column;
    const std::vector<std::string> header = splitTabs(line);
    for (size_t i = 0; i < header.size(); ++i) column[trimmed(header[i])] = i;
    std::set<std::string> boundary;
    while (std::getline(lines, line)) {
        const std::vector<std::string> fields = splitTabs(line);
        if (fields.size() < header.size()) continue;
        if (fields[column.at("D#start_zone")] != fields[column.at("D#end_zone")]) boundary.insert(fields[column.at("D#ID")]);
    }
    return boundary;
}

// Features of the links' GeoJSON file, one a line as GDAL writes them: the ids whose
// boundary role is one of `roles`.
std::set<std::string> linksWith(const std::string& geojson, const std::set<std::string>& roles) {
    std::set<std::string> ids;
    std::stringstream lines(geojson);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("\"LineString\"") == std::string::npos) continue;
        const std::string role_key = "\"boundary_role\": \"";
        const size_t role = line.find(role_key) + role_key.size();
        if (roles.count(line.substr(role, line.find('"', role) - role)) == 0) continue;
        const size_t at = line.find("\"id\": \"") + 7;
        ids.insert(line.substr(at, line.find('"', at) - at));
    }
    return ids;
}

int summaryNumber(const std::string& summary, const std::string& label) {
    const size_t at = summary.find("\n" + label + ": ");
    return at == std::string::npos ? -1 : std::stoi(summary.substr(at + label.size() + 3));
}

// Links closed in the network file as the engine reads it; empty with `opened` false when
// the engine rejects the file.
std::set<std::string> closedLinks(const fs::path& network, bool& opened) {
    std::set<std::string> closed;
    const std::string report = network.string() + ".test.rpt";
    opened = ENopen(network.c_str(), report.c_str(), "") < 100;
    int count = 0;
    if (opened) ENgetcount(EN_LINKCOUNT, &count);
    for (int i = 1; i <= count; ++i) {
        float status = 1;
        char id[EN_MAXID + 1] = {};
        ENgetlinkvalue(i, EN_INITSTATUS, &status);
        ENgetlinkid(i, id);
        if (status == 0) closed.insert(id);
    }
    ENclose();
    return closed;
}

class SharedNetworkZones : public ::testing::TestWithParam<std::string> {};

// wdnpart divides the network, wdnzones assesses its tables: every boundary link of the
// pipe table is found, and the zoned network is the original one with exactly the closed
// boundary links added to its closed links.
TEST_P(SharedNetworkZones, AssessesTheZoningOfWdnpart) {
    TempDir dir;
    const fs::path network = testing::copyInto(testing::sharedNetworkPath(GetParam()), dir.path(), "net.inp");
    const ProcessResult part = testing::runProgram(WDNPART_BINARY, {WDNPART_BINARY, "net.inp", "5", "1", "1", "1.0", "0", "5"},
                                                   dir.path());
    ASSERT_EQ(part.exit_status, 0) << part.standard_error;
    const ProcessResult run = testing::runProgram(WDNZONES_BINARY, {WDNZONES_BINARY, "net.inp", "net.inp.nodes.txt"}, dir.path());
    ASSERT_EQ(run.exit_status, 0) << run.standard_error;

    const std::set<std::string> table_boundary = boundaryOfPipeTable(readFile(dir / "net.inp.pipes.txt"));
    const std::string geojson = readFile(dir / "net.inp.links.geojson");
    EXPECT_EQ(linksWith(geojson, {"inlet", "closed", "open, cannot be closed"}), table_boundary);
    const std::string summary = "\n" + run.standard_output;
    EXPECT_EQ(summaryNumber(summary, "Boundary links"), int(table_boundary.size()));
    // Pressures only where a source reaches, at every step: no head of a cut-off node.
    const std::string json = readFile(dir / "net.inp.summary.json");
    for (size_t at = json.find("\"min_pressure_after\":"); at != std::string::npos;
         at = json.find("\"min_pressure_after\":", at + 1)) {
        const std::string value = json.substr(at + 21, json.find_first_of(",}", at) - at - 21);
        if (value == "null") continue;
        EXPECT_GT(std::stod(value), -1e3) << GetParam();
    }

    const std::set<std::string> inlets = linksWith(geojson, {"inlet"});
    const std::set<std::string> closed_now = linksWith(geojson, {"closed"});
    const int refused = summaryNumber(summary, "Boundary links the engine cannot close");
    EXPECT_EQ(summaryNumber(summary, "Kept inlets"), int(inlets.size()));
    EXPECT_EQ(closed_now.size(), table_boundary.size() - inlets.size() - refused);

    bool opened = false;
    std::set<std::string> expected = closedLinks(network, opened);
    ASSERT_TRUE(opened);
    expected.insert(closed_now.begin(), closed_now.end());
    const std::set<std::string> zoned = closedLinks(dir / "net.inp.zoned.inp", opened);
    ASSERT_TRUE(opened) << "the engine rejects the zoned network";
    EXPECT_EQ(zoned, expected);
}

// wdnpart lists [COORDINATES] identifiers that are not nodes as rows of type 0; wdnzones
// skips them with one warning that counts them, and assesses the zoning as without them.
TEST(ZonesOfWdnpart, RowsOfType0AreSkippedWithOneWarning) {
    TempDir dir;
    std::string network = readFile(testing::examplePath());
    network.insert(network.find("[COORDINATES]\n") + 14, " label1\t1\t2\n label2\t3\t4\n label3\t5\t6\n");
    testing::writeFile(dir / "net.inp", network);
    const ProcessResult part = testing::runProgram(WDNPART_BINARY, {WDNPART_BINARY, "net.inp", "3", "1", "1", "1.0", "0", "5"},
                                                   dir.path());
    ASSERT_EQ(part.exit_status, 0) << part.standard_error;
    const std::string table = readFile(dir / "net.inp.nodes.txt");
    ASSERT_NE(table.find("\nlabel2\t"), std::string::npos);
    const ProcessResult run = testing::runProgram(WDNZONES_BINARY, {WDNZONES_BINARY, "net.inp", "net.inp.nodes.txt"}, dir.path());
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    EXPECT_EQ(run.standard_error,
              "wdnzones: warning: net.inp.nodes.txt: skipped 3 rows of type 0 (not a junction, reservoir or tank)\n");

    // The same zoning without those rows gives the same figures.
    std::string without;
    std::stringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("label", 0) != 0) without += line + "\n";
    }
    testing::writeFile(dir / "plain.nodes.txt", without);
    const ProcessResult plain = testing::runProgram(WDNZONES_BINARY, {WDNZONES_BINARY, "net.inp", "plain.nodes.txt"}, dir.path());
    EXPECT_EQ(plain.exit_status, 0) << plain.standard_error;
    EXPECT_EQ(plain.standard_error, "");
    // All but the last line, which names the outputs after the table.
    const auto figures = [](const std::string& summary) { return summary.substr(0, summary.rfind("\nWritten: ")); };
    EXPECT_EQ(figures(plain.standard_output), figures(run.standard_output));
}

// The network with every pipe's Hazen-Williams coefficient multiplied by `factor`.
std::string scaledRoughness(const std::string& network, double factor) {
    std::stringstream lines(network);
    std::string line, result, section;
    while (std::getline(lines, line)) {
        const size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line[first] == '[') section = line.substr(first, line.find(']') - first + 1);
        std::stringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) words.push_back(word);
        if (section == "[PIPES]" && words.size() >= 6 && words[0][0] != ';' && words[0][0] != '[') {
            words[5] = std::to_string(std::stod(words[5]) * factor);
            line.clear();
            for (const std::string& word : words) line += word + "\t";
        }
        result += line + "\n";
    }
    return result;
}

struct TodiniCase {
    const char* network;
    double epanet;     // by an independent Newton solution with EPANET's coefficient 10.667
    double published;  // Todini (2000), Fig. 2
};

// Todini's two-loop designs, one zone, required pressure 30 m. EPANET's Hazen-Williams
// head loss is 10.667 L Q^1.852 / (C^1.852 D^4.871) in SI units; the two-loop literature
// commonly uses 10.5088, which loses less head. Solving the eight pipes exactly with either
// coefficient gives 0.2103 and 0.3959 (EPANET's) or 0.2220 and 0.4048 (10.5088), so the
// published 0.41 is met within 0.01 only with the literature's head losses. Multiplying C
// by (10.667 / 10.5088)^(1 / 1.852) makes EPANET lose the literature's head.
TEST(TodiniPublishedValues, TwoLoopDesignsOfFigure2) {
    const double literature_factor = std::pow(10.667 / 10.5088, 1.0 / 1.852);
    for (const TodiniCase& c : {TodiniCase{"Todini_Fig2_optCost_CMH.inp", 0.2103, 0.22},
                                TodiniCase{"Todini_Fig2_solA_CMH.inp", 0.3959, 0.41}}) {
        TempDir dir;
        const std::string network = readFile(testing::sharedNetworkPath(c.network));
        testing::writeFile(dir / "epanet.inp", network);
        testing::writeFile(dir / "literature.inp", scaledRoughness(network, literature_factor));
        testing::writeFile(dir / "t.nodes.txt", "D#ID\tD#zone\n1\t0\n2\t0\n3\t0\n4\t0\n5\t0\n6\t0\n7\t0\n");
        std::map<std::string, double> index;
        for (const char* name : {"epanet", "literature"}) {
            const ProcessResult run = testing::runProgram(
                WDNZONES_BINARY,
                {WDNZONES_BINARY, std::string(name) + ".inp", "t.nodes.txt", "--min-pressure", "30", "--output", name},
                dir.path());
            ASSERT_EQ(run.exit_status, 0) << run.standard_error;
            const std::string key = "\nResilience index before closing: ";
            const size_t at = ("\n" + run.standard_output).find(key);
            ASSERT_NE(at, std::string::npos) << run.standard_output;
            index[name] = std::atof(run.standard_output.c_str() + at + key.size() - 1);
            // Every junction has at least 30 m: the pressure-driven run delivers all demand.
            EXPECT_NE(run.standard_output.find("\nDemand delivered before closing: 100 %\n"), std::string::npos) << name;
        }
        EXPECT_NEAR(index["epanet"], c.epanet, 0.001) << c.network;
        EXPECT_NEAR(index["literature"], c.published, 0.01) << c.network;
    }
}

INSTANTIATE_TEST_SUITE_P(Shared, SharedNetworkZones, ::testing::ValuesIn(testing::sharedNetworkNames()),
                         [](const auto& info) {
                             std::string name = info.param.substr(0, info.param.find('.'));
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
}  // namespace wdn
