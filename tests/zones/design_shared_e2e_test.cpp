#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <map>
#include <set>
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
