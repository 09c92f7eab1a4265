#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/zones/zone_runs.h"

namespace wdn {
namespace {

using testing::readFile;
using testing::runZones;
using testing::summaryValue;
using testing::TempDir;
namespace fs = std::filesystem;

// The number after "key": in a JSON object's text, as text.
std::string jsonValue(const std::string& object, const std::string& key) {
    const size_t at = object.find("\"" + key + "\":");
    if (at == std::string::npos) return "<missing " + key + ">";
    const size_t start = at + key.size() + 3;
    return object.substr(start, object.find_first_of(",}", start) - start);
}

// The zone objects of the summary, one line each.
std::vector<std::string> zoneObjects(const std::string& json) {
    std::vector<std::string> zones;
    for (size_t at = json.find("\n{\"zone\":"); at != std::string::npos; at = json.find("\n{\"zone\":", at + 1))
        zones.push_back(json.substr(at + 1, json.find('\n', at + 1) - at - 1));
    return zones;
}

// The lines of an .inp section, without the header and comment lines.
std::vector<std::string> sectionLines(const std::string& inp, const std::string& header) {
    std::vector<std::string> lines;
    std::istringstream in(inp);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == ';') continue;
        if (line[first] == '[') {
            inside = line.compare(first, header.size(), header) == 0;
            continue;
        }
        if (inside) lines.push_back(line.substr(first));
    }
    return lines;
}

// The whitespace-separated fields of a line.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The [TIMES] duration of a network in seconds, from "H", "H:MM" or "H:MM:SS".
long durationSeconds(const std::string& inp) {
    for (const std::string& line : sectionLines(inp, "[TIMES]")) {
        const std::vector<std::string> words = fields(line);
        if (words.size() < 2) continue;
        std::string key = words[0];
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::toupper(c); });
        if (key != "DURATION") continue;
        long seconds = 0;
        long unit = 3600;
        std::istringstream clock(words[1]);
        for (std::string part; std::getline(clock, part, ':'); unit /= 60) seconds += std::stol(part) * unit;
        return seconds;
    }
    return -1;
}

struct SharedCase {
    const char* network;
    int zones;
};

class DesignOnSharedNetworks : public ::testing::TestWithParam<SharedCase> {};

// Checked by invariants, not by a stored zoning: every zone one piece and reaching a
// source, the supply a tree, inlets within the bound, the imbalance as the zones give it,
// and the same bytes from a second run.
TEST_P(DesignOnSharedNetworks, ZonesAreWholeFedAsATreeAndRepeatable) {
    const SharedCase c = GetParam();
    const fs::path network = testing::sharedNetworkPath(c.network);
    if (!fs::exists(network)) GTEST_SKIP() << "no shared network " << network;
    TempDir dir;
    const std::vector<std::string> arguments = {"design", network.string(), "--zones", std::to_string(c.zones)};
    std::vector<std::string> first = arguments;
    first.insert(first.end(), {"--output", (dir / "a").string()});
    std::vector<std::string> second = arguments;
    second.insert(second.end(), {"--output", (dir / "b").string()});
    const testing::ProcessResult run = runZones(first, dir.path());
    ASSERT_EQ(run.exit_status, 0) << run.standard_error;
    ASSERT_EQ(runZones(second, dir.path()).exit_status, 0);
    for (const char* suffix : {".nodes.txt", ".boundary.csv", ".zoned.inp"})
        EXPECT_EQ(readFile(dir / (std::string("a") + suffix)), readFile(dir / (std::string("b") + suffix))) << suffix;

    // The saved network is the final design's: its meters open, its closable boundary pipes
    // closed, and the network's whole duration.
    const std::string zoned = readFile(dir / "a.zoned.inp");
    EXPECT_EQ(durationSeconds(zoned), durationSeconds(readFile(network)));
    std::map<std::string, bool> pipe_closed;
    for (const std::string& line : sectionLines(zoned, "[PIPES]")) {
        const std::vector<std::string> words = fields(line);
        if (!words.empty()) pipe_closed[words[0]] = words.size() >= 8 && words[7] == "CLOSED";
    }
    std::istringstream boundary(readFile(dir / "a.boundary.csv"));
    std::string row;
    std::getline(boundary, row);
    while (std::getline(boundary, row)) {
        const std::string id = row.substr(0, row.find(','));
        const std::string role = row.substr(row.find(',', row.find(',', id.size() + 1) + 1) + 1);
        const auto pipe = pipe_closed.find(id);
        if (pipe == pipe_closed.end()) continue;
        if (role.rfind("meter,", 0) == 0) {
            EXPECT_FALSE(pipe->second) << "meter " << id;
        } else if (role.rfind("valve,", 0) == 0) {
            EXPECT_TRUE(pipe->second) << "valve " << id;
        }
    }

    const std::vector<std::string> zones = zoneObjects(readFile(dir / "a.summary.json"));
    ASSERT_FALSE(zones.empty());
    EXPECT_EQ(summaryValue(run.standard_output, "Zones designed"), std::to_string(zones.size()));
    // The demand imbalance, recomputed: the largest zone's consumer demand over the mean of
    // the zones that hold a junction (a zone of a source alone asks for none).
    double largest = 0.0;
    double total = 0.0;
    int32_t districts = 0;
    for (const std::string& zone : zones) {
        if (std::stoi(jsonValue(zone, "junctions")) == 0) continue;
        const double demand = std::stod(jsonValue(zone, "consumer_demand"));
        largest = districts == 0 ? demand : std::max(largest, demand);
        total += demand;
        ++districts;
    }
    ASSERT_GT(districts, 0);
    const double imbalance = std::stod(summaryValue(run.standard_output, "Imbalance of demand"));
    EXPECT_NEAR(imbalance, largest * districts / total, 1e-4 * imbalance);
    std::map<std::string, std::string> fed_by;
    for (const std::string& zone : zones) {
        const std::string label = jsonValue(zone, "zone");
        EXPECT_EQ(jsonValue(zone, "pieces"), "1") << "zone " << label;
        EXPECT_EQ(jsonValue(zone, "cut_off"), "0") << "zone " << label;
        const std::string parent = jsonValue(zone, "fed_by");
        const size_t inlets_at = zone.find("\"inlets\":[");
        const std::string inlets = zone.substr(inlets_at + 10, zone.find(']', inlets_at) - inlets_at - 10);
        const size_t inlet_count = inlets.empty() ? 0 : 1 + std::count(inlets.begin(), inlets.end(), ',');
        EXPECT_LE(inlet_count, 2u) << "zone " << label;
        if (parent == "null") {
            EXPECT_EQ(jsonValue(zone, "own_source"), "true") << "a zone without a feeder holds a source: " << label;
        } else {
            EXPECT_GE(inlet_count, 1u) << "zone " << label;
            fed_by[label] = parent;
        }
    }
    // Following the feeders from any zone ends at a zone with a source: no loop.
    for (const auto& [zone, parent] : fed_by) {
        std::set<std::string> seen = {zone};
        std::string at = parent;
        while (fed_by.count(at)) {
            ASSERT_TRUE(seen.insert(at).second) << "zones feed each other from " << zone;
            at = fed_by[at];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shared, DesignOnSharedNetworks,
                         ::testing::Values(SharedCase{"Net3.inp", 4}, SharedCase{"Net3.inp", 8},
                                           SharedCase{"ky4.inp", 8}, SharedCase{"ky4.inp", 16},
                                           SharedCase{"Anytown.inp", 4}, SharedCase{"CTOWN.inp", 16},
                                           // At 32 zones, borders of its source zone are moved.
                                           SharedCase{"ky17.inp", 32}),
                         [](const auto& info) {
                             std::string name = info.param.network;
                             name = name.substr(0, name.find('.'));
                             return name + "_" + std::to_string(info.param.zones);
                         });

}  // namespace
}  // namespace wdn
