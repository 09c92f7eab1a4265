#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>
#include <map>
#include <string>
#include <vector>

#include "network/messages.h"
#include "network/network_input.h"
#include "network/reading_phase.h"
#include "base/text_output.h"
#include "output/writers.h"
#include "tests/network/reading_support.h"
#include "tests/support/test_support.h"
#include "toolkit/epanet2.h"

namespace wdn {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The networks every round trip runs on; the fixture lacks optional fields on many lines.
std::vector<fs::path> roundTripNetworks() {
    std::vector<fs::path> paths{testing::examplePath(), testing::fixturePath("short_lines_for_the_engine.inp")};
    for (const std::string& name : testing::sharedNetworkNames()) paths.push_back(testing::sharedNetworkPath(name));
    return paths;
}

NetworkTables readQuietly(const fs::path& path) { return testing::readPath(path).network; }

// A number as the rewritten file holds it: the copy can only keep what it writes.
std::string general(double value) {
    if (std::isnan(value)) return "missing";
    std::string text;
    appendGeneral(text, value);
    return text;
}

std::string fixed(double value) {
    if (std::isnan(value)) return "missing";
    std::string text;
    appendFixed(text, value);
    return text;
}

template <typename Record, typename Describe>
void expectSameRecords(const std::vector<Record>& input, const std::vector<Record>& copy, Describe describe,
                       const char* table) {
    ASSERT_EQ(input.size(), copy.size()) << table;
    for (size_t i = 0; i < input.size(); ++i) {
        ASSERT_EQ(describe(input[i]), describe(copy[i])) << table << " record " << i;
    }
}

// Each entry's lines between the keyword's prefix and the suffix.
std::string capturedLines(const std::string& body) {
    namespace text = network_messages;
    const size_t begin = body.find(text::captured_prefix);
    if (body.empty() || begin == std::string::npos) return {};
    const size_t from = begin + text::captured_prefix.size();
    return body.substr(from, body.size() - text::captured_suffix.size() - from);
}

void expectSameNetwork(const NetworkTables& input, const NetworkTables& copy) {
    expectSameRecords(input.junctions, copy.junctions, [](const Junction& r) {
        return r.id + "|" + general(r.elevation) + "|" + general(r.demand) + "|" + r.pattern;
    }, "junctions");
    expectSameRecords(input.reservoirs, copy.reservoirs, [](const Reservoir& r) {
        return r.id + "|" + general(r.head) + "|" + r.pattern;
    }, "reservoirs");
    expectSameRecords(input.tanks, copy.tanks, [](const Tank& r) {
        return r.id + "|" + general(r.elevation) + "|" + general(r.initial_level) + "|" + general(r.min_level) + "|" +
               general(r.max_level) + "|" + general(r.diameter) + "|" + general(r.min_volume) + "|" + r.volume_curve;
    }, "tanks");
    expectSameRecords(input.pipes, copy.pipes, [](const Pipe& r) {
        return r.id + "|" + r.start_id + "|" + r.end_id + "|" + general(r.length) + "|" + general(r.diameter) + "|" +
               general(r.roughness) + "|" + general(r.minor_loss) + "|" + r.status;
    }, "pipes");
    expectSameRecords(input.pumps, copy.pumps, [](const Pump& r) {
        return r.id + "|" + r.start_id + "|" + r.end_id + "|" + r.parameters;
    }, "pumps");
    expectSameRecords(input.valves, copy.valves, [](const Valve& r) {
        return r.id + "|" + r.start_id + "|" + r.end_id + "|" + general(r.diameter) + "|" + r.parameters;
    }, "valves");
    // Every node of the copy has its coordinates in the file.
    expectSameRecords(input.coordinates, copy.coordinates, [](const Coordinate& r) {
        return r.id + "|" + fixed(r.x) + "|" + fixed(r.y);
    }, "coordinates");
    for (const Coordinate& coordinate : copy.coordinates) ASSERT_TRUE(coordinate.has_coordinates) << coordinate.id;

    // Every captured line comes back, in order, between the copy's own prefix and suffix.
    ASSERT_EQ(input.sections.size(), copy.sections.size());
    std::map<std::string, std::string> sent, received;
    for (size_t i = 0; i < input.sections.size(); ++i) {
        const std::string& keyword = input.sections[i].keyword;
        if (!input.sections[i].body.empty()) sent[keyword] += ";\n;\n" + capturedLines(input.sections[i].body) + ";\n;\n";
        std::string lines = capturedLines(copy.sections[i].body);
        // The copy writes its [END] line twice; after the first, the second is a line of the section.
        if (keyword == network_messages::end_header) lines.erase(0, lines.starts_with(keyword + "\n") ? keyword.size() + 1 : 0);
        received[keyword] += lines;
    }
    for (const auto& [keyword, lines] : sent) EXPECT_EQ(received[keyword], lines) << keyword;
}

class NetworkCopyRoundTrip : public ::testing::TestWithParam<fs::path> {};

TEST_P(NetworkCopyRoundTrip, TheCopyReadsBackAsTheSameNetwork) {
    const fs::path& path = GetParam();
    const NetworkTables input = readQuietly(path);
    TempDir folder;
    const fs::path copy_path = folder / "copy.inp";
    ASSERT_TRUE(writeNetworkCopy(copy_path.string(), input).ok());
    const NetworkTables copy = readQuietly(copy_path);
    expectSameNetwork(input, copy);
    EXPECT_FALSE(input.pipes.empty());
}

// Flows of every link by identifier at every regular hydraulic step (a multiple of the
// hydraulic time step); the copy lists its links in another order than most inputs.
struct HydraulicTrace {
    int open_code = -1;
    std::vector<long> times;
    std::vector<std::map<std::string, float>> flows;
};

HydraulicTrace runHydraulics(const fs::path& input, const fs::path& report) {
    HydraulicTrace trace;
    trace.open_code = ENopen(input.c_str(), report.c_str(), "");
    if (trace.open_code >= 100) {
        ENclose();
        return trace;
    }
    int links = 0;
    ENgetcount(EN_LINKCOUNT, &links);
    std::vector<std::string> ids(static_cast<size_t>(links) + 1);
    for (int i = 1; i <= links; ++i) {
        char id[EN_MAXID + 1] = {};
        ENgetlinkid(i, id);
        ids[static_cast<size_t>(i)] = id;
    }
    long hydraulic_step = 0;
    ENgettimeparam(EN_HYDSTEP, &hydraulic_step);
    EXPECT_EQ(ENopenH(), 0);
    EXPECT_EQ(ENinitH(0), 0);
    long step = 0;
    do {
        long time = 0;
        if (ENrunH(&time) >= 100) break;
        if (hydraulic_step > 0 && time % hydraulic_step == 0) {
            trace.times.push_back(time);
            std::map<std::string, float>& flows = trace.flows.emplace_back();
            for (int i = 1; i <= links; ++i) ENgetlinkvalue(i, EN_FLOW, &flows[ids[static_cast<size_t>(i)]]);
        }
        if (ENnextH(&step) >= 100) break;
    } while (step > 0);
    ENcloseH();
    ENclose();
    return trace;
}

// The same network with the solver's stopping tolerance made tight: EPANET stops iterating
// once the flows change by less than its Accuracy (0.001 of the total flow in most files),
// so the mere order of the sections in the copy (links written pumps, valves, pipes)
// moves results by up to that much. The Accuracy line is replaced alike in both files.
std::string withTightAccuracy(const std::string& bytes) {
    std::string result;
    size_t replaced = 0;
    size_t begin = 0;
    while (begin < bytes.size()) {
        size_t end = bytes.find('\n', begin);
        end = end == std::string::npos ? bytes.size() : end + 1;
        const std::string line = bytes.substr(begin, end - begin);
        const size_t first = line.find_first_not_of(" \t");
        auto starts = [&](const char* word) {
            const std::string_view w(word);
            return first != std::string::npos && line.size() > first + w.size() &&
                   std::equal(w.begin(), w.end(), line.begin() + static_cast<std::ptrdiff_t>(first),
                              [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                          std::tolower(static_cast<unsigned char>(b)); });
        };
        if (starts("accuracy ") || starts("accuracy\t")) {
            result += " Accuracy 1e-6\n";
            ++replaced;
        } else {
            result += line;
        }
        begin = end;
    }
    EXPECT_EQ(replaced, 1u);
    return result;
}

// The copy keeps every number the tool reads exactly (all its digits) and orders its
// sections its own way; with a tight solver tolerance the flows then agree within 1e-4 of
// the largest flow of the run (measured worst: 3.1e-5 Anytown, from the order alone; below
// 1e-5 on the others), while a lost or changed element moves them far more.
TEST_P(NetworkCopyRoundTrip, TheCopyBehavesLikeItsInputInTheEngine) {
    const fs::path& path = GetParam();
    TempDir folder;
    const fs::path input_path = folder / "input.inp";
    testing::writeFile(input_path, withTightAccuracy(testing::readFile(path)));
    const fs::path copy_path = folder / "copy.inp";
    ASSERT_TRUE(writeNetworkCopy(copy_path.string(), readQuietly(input_path)).ok());

    const HydraulicTrace input = runHydraulics(input_path, folder / "input.rpt");
    const HydraulicTrace copy = runHydraulics(copy_path, folder / "copy.rpt");
    ASSERT_LT(input.open_code, 100);
    ASSERT_LT(copy.open_code, 100);
    ASSERT_FALSE(input.times.empty());
    ASSERT_EQ(input.times, copy.times);
    float largest = 0.0f;
    for (const auto& step : input.flows) {
        for (const auto& [id, flow] : step) largest = std::max(largest, std::fabs(flow));
    }
    double worst = 0.0;
    for (size_t s = 0; s < input.flows.size(); ++s) {
        ASSERT_EQ(input.flows[s].size(), copy.flows[s].size());
        for (const auto& [id, flow] : input.flows[s]) {
            const auto found = copy.flows[s].find(id);
            ASSERT_NE(found, copy.flows[s].end()) << id;
            worst = std::max(worst, static_cast<double>(std::fabs(flow - found->second)));
        }
    }
    EXPECT_LE(worst, 1e-4 * largest) << "largest flow " << largest;
}

std::string networkName(const ::testing::TestParamInfo<fs::path>& info) {
    std::string name = info.param.stem().string();
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Networks, NetworkCopyRoundTrip, ::testing::ValuesIn(roundTripNetworks()), networkName);

}  // namespace
}  // namespace wdn
