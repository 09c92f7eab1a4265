// The tool on the example and every shared network, once per algorithm code with the zone
// counts, asymmetries and weight types taking turns: exit status 0, the partitioner's
// console lines, zones in range in both tables, and the printed objective recomputed from
// the tables alone. Then the rejected parameters, which end the run before any output.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace wdn {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::runProgram;
using testing::TempDir;

// The rows of a table without its header and the two empty lines at the end.
std::vector<std::vector<std::string>> rows(const fs::path& table) {
    std::istringstream text(readFile(table));
    std::vector<std::vector<std::string>> result;
    std::string line;
    // Reads the header and drops it; the loop below then skips empty lines wherever they stand,
    // which removes the two at the end.
    std::getline(text, line);
    while (std::getline(text, line)) {
        if (!line.empty()) result.push_back(testing::splitTabs(line));
    }
    return result;
}

// A sorted set makes the comparison independent of the order in which the directory is listed, and
// shows both missing and surplus files.
std::set<std::string> entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

std::string highlighted(const std::string& text) { return "<font color=\"green\"><b>" + text + "</b></font>\n"; }

// Builds the exact text expected on standard error: node weight line, edge weight line, then the
// lines of the algorithm. node_weight_type indexes a table of three, so it must be 0 to 2. The
// asymmetry comes in as it is printed, for example "5.00", and appears only for algorithms 3 and
// 4. Blanks before a closing tag are part of the expected text, and algorithms 1 and 2 differ in
// one of them.
std::string partitionerLines(int algorithm, int edge_weight_type, int node_weight_type,
                             const std::string& shown_asymmetry) {
    const char* node_lines[] = {"Using 1 as node weight", "Using Node equivalent pipe length as node weight",
                                "Using base demand as node weight"};
    std::string lines = highlighted(node_lines[node_weight_type]) +
                        highlighted(edge_weight_type == 1 ? "Using DIAMETER as edge weight" : "Using 1 as edge weight");
    const std::string unbalance = highlighted("\t(With ubfactor=" + shown_asymmetry + ")");
    switch (algorithm) {
        case 0:
            return lines + highlighted("Using Flow volume minimization") + highlighted("\t(PartGraphVKway algorithm) ");
        case 1:
            return lines + highlighted("Using edge cut minimization ") +
                   highlighted("\t(METIS_PartGraphRecursive algorithm, better for nzones less than 8) ");
        case 2:
            return lines + highlighted("Using edge cut minimization") +
                   highlighted("\t(METIS_PartGraphKway algorithm, better for nzones greater than 8) ");
        case 3:
            return lines + highlighted("Using hmetis") +
                   highlighted("\t(HMETIS_PartRecursive algorithm, better for nzones less than 8) ") + unbalance;
        default:
            return lines + highlighted("Using hmetis") + unbalance;
    }
}

// The test parameter is an index into this list, which is built anew on each call, so the order
// must be the same every time. The example is index 0.
std::vector<fs::path> networks() {
    std::vector<fs::path> paths{testing::examplePath()};
    for (const std::string& name : testing::sharedNetworkNames()) paths.push_back(testing::sharedNetworkPath(name));
    return paths;
}

// The objective from the written tables: zones of the link ends from the pipe table,
// neighbours by node identifier, weights by the edge weight rule from the diameters.
int64_t objectiveFromTables(const fs::path& pipes, const fs::path& nodes, int algorithm, int edge_weight_type,
                            int nparts) {
    // Both objectives are gathered in one pass over the pipes. Later rows with an identifier
    // already present are ignored, because emplace does not overwrite.
    std::map<std::string, int> zone_of;  // the first row of an identifier
    for (const auto& row : rows(nodes)) {
        EXPECT_EQ(row.size(), 7u);
        const int zone = std::stoi(row[6]);
        EXPECT_GE(zone, 0);
        EXPECT_LT(zone, nparts);
        zone_of.emplace(row[0], zone);
    }
    int64_t cut = 0;
    std::map<std::string, std::set<int>> other_zones;
    for (const auto& row : rows(pipes)) {
        EXPECT_EQ(row.size(), 13u);
        const int start_zone = std::stoi(row[7]);
        const int end_zone = std::stoi(row[8]);
        // The pipe table repeats the zones of its end nodes, so both tables must agree. An
        // identifier that is missing from the node table makes at() throw, which fails the test.
        EXPECT_EQ(start_zone, zone_of.at(row[5]));
        EXPECT_EQ(end_zone, zone_of.at(row[6]));
        if (start_zone == end_zone) continue;
        // The weight is the diameter with its fraction dropped, so a pipe of 304.8 between two
        // zones adds 304 to the cut; under the other weight type each such pipe adds 1.
        cut += edge_weight_type == 1 ? static_cast<int64_t>(std::trunc(std::stod(row[2]))) : 1;
        // Sets count a foreign zone once per node however many pipes lead there: a node with
        // neighbours in zones 1, 1 and 2, itself in zone 0, adds 2 to the volume.
        other_zones[row[5]].insert(end_zone);
        other_zones[row[6]].insert(start_zone);
    }
    int64_t volume = 0;
    for (const auto& [node, zones] : other_zones) volume += static_cast<int64_t>(zones.size());
    return algorithm == 0 ? volume : cut;
}

class ToolOnNetwork : public ::testing::TestWithParam<size_t> {};

TEST_P(ToolOnNetwork, EveryAlgorithmCode) {
    const fs::path network = networks()[GetParam()];
    const int zone_counts[] = {2, 5, 16};
    const char* asymmetries[] = {"5", "30"};
    for (int algorithm = 0; algorithm <= 4; ++algorithm) {
        // Numbers the runs through all networks, so that the options rotate. As 5 is no multiple
        // of 2 or 3, one algorithm meets other options on the next network: algorithm 0 has turns
        // 0, 5 and 10, hence 2, 16 and 5 zones and asymmetries 5, 30 and 5.
        const size_t turn = GetParam() * 5 + static_cast<size_t>(algorithm);
        const int nparts = zone_counts[turn % 3];
        const std::string asymmetry = asymmetries[turn % 2];
        const int edge_weight_type = static_cast<int>(turn / 2 % 2);
        // With turn % 3 alone, 2 zones would only ever meet weight type 0. Dividing first gives
        // the 2-zone turns 0, 3 and 6 the types 0, 1 and 2.
        const int node_weight_type = static_cast<int>(turn % 3 == 0 ? turn / 3 % 3 : turn % 3);
        SCOPED_TRACE(network.filename().string() + " " + std::to_string(nparts) + " " +
                     std::to_string(edge_weight_type) + " " + std::to_string(node_weight_type) + " 1.0 " +
                     std::to_string(algorithm) + " " + asymmetry);
        // A fresh folder for each run, which is also the program's working directory, so the
        // listing at the end shows exactly what this run left behind.
        TempDir folder;
        const fs::path input = testing::copyInto(network, folder.path());
        const std::string name = input.filename().string();
        const testing::ProcessResult result =
            runProgram(WDNPART_BINARY,
                       {WDNPART_BINARY, name, std::to_string(nparts), std::to_string(edge_weight_type),
                        std::to_string(node_weight_type), "1.0", std::to_string(algorithm), asymmetry},
                       folder.path());
        ASSERT_EQ(result.exit_status, 0) << result.standard_error;

        // The program prints the asymmetry with two decimals, so the argument "30" is expected as
        // "30.00".
        const std::string lines = partitionerLines(algorithm, edge_weight_type, node_weight_type, asymmetry + ".00");
        const size_t start = result.standard_error.find(lines);
        ASSERT_NE(start, std::string::npos) << result.standard_error;
        // Warning lines of the partitioner may stand between the algorithm lines and the
        // objective, nothing else.
        std::string after = result.standard_error.substr(start + lines.size());
        const std::string warning = "\nWarning: ";
        bool warned = false;
        // Passing position 0 to rfind tests for a prefix. Each round strips one warning but keeps
        // the newline that ends it, because that newline is also the start of the next warning or
        // of the objective line.
        while (after.rfind(warning, 0) == 0) {
            // Stopping at '<' as well keeps a highlighted line that follows a warning from being
            // swallowed; it stays in front and fails the prefix check below.
            const size_t end = after.find_first_of("\n<", warning.size());
            ASSERT_NE(end, std::string::npos) << after.substr(0, 300);
            after.erase(0, end);
            warned = true;
        }
        // After warning lines the objective line starts on a line of its own.
        const std::string objective_start = warned ? "\nEdgecut:" : "Edgecut:";
        ASSERT_EQ(after.rfind(objective_start, 0), 0u) << after.substr(0, 300);
        // Leaves the 8 characters of "Edgecut:" in front in both cases: 9 - 8 = 1 removes the
        // newline after a warning, 8 - 8 = 0 removes nothing. In "Edgecut:42\n" the newline is
        // then at 10, and the 2 characters from 8 on are the value.
        after.erase(0, objective_start.size() - 8);
        const size_t line_end = after.find('\n');
        ASSERT_NE(line_end, std::string::npos) << after.substr(0, 300);
        const int64_t objective = std::stoll(after.substr(8, line_end - 8));
        EXPECT_EQ(objective,
                  objectiveFromTables(folder / (name + ".pipes.txt"), folder / (name + ".nodes.txt"), algorithm,
                                      edge_weight_type, nparts));
        // The toolkit's project stays open until the end and leaves nothing of its own.
        EXPECT_EQ(entries(folder.path()), (std::set<std::string>{name, name + ".out.inp", name + ".pipes.txt",
                                                                 name + ".nodes.txt", name + "rpt"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Shared, ToolOnNetwork, ::testing::Range(size_t{0}, networks().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             std::string name = networks()[info.param].stem().string();
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and requires them to be unique, so two networks whose stems
                             // differ only in punctuation would clash. The cast is needed because
                             // isalnum is undefined for negative char values.
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

// Runs the whole program with one bad setting per case, passed as command line text. Algorithms 3
// and 4 answer with the limits of their own routine, while 0 and 2 give the general message about
// the number of zones.
TEST(ToolRejects, PartitioningParameters) {
    const struct {
        std::string nparts;
        std::string algorithm;
        std::string asymmetry;
        std::string complaint;
    } cases[] = {
        {"1", "3", "5", "\nHMETIS_PartRecursive rejects nparts 1: it accepts 2 or more"},
        {"1", "4", "5", "\nHMETIS_PartKway rejects nparts 1: it accepts 2 or more"},
        {"4", "3", "0", "\nHMETIS_PartRecursive rejects ubfactor 0: it accepts 1 to 49"},
        {"4", "3", "50", "\nHMETIS_PartRecursive rejects ubfactor 50: it accepts 1 to 49"},
        {"4", "4", "4", "\nHMETIS_PartKway rejects ubfactor 4: it accepts 5 or more"},
        {"4", "4", "3e9", "\nHMETIS_PartKway rejects ubfactor 3e+09: it accepts 5 or more"},
        {"0", "0", "5", "\nThe number of zones must be at least 1"},
        {"-3", "0", "5", "\nThe number of zones must be at least 1"},
        {"0", "2", "5", "\nThe number of zones must be at least 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("nparts " + c.nparts + ", algorithm " + c.algorithm + ", asymmetry " + c.asymmetry);
        TempDir folder;
        testing::copyInto(testing::examplePath(), folder.path(), "net.inp");
        const testing::ProcessResult result =
            runProgram(WDNPART_BINARY, {WDNPART_BINARY, "net.inp", c.nparts, "1", "1", "1.0", c.algorithm, c.asymmetry},
                       folder.path());
        EXPECT_EQ(result.exit_status, 3);
        // The complaint must be the very last output, without a newline after it; its own leading
        // newline separates it from the lines before.
        EXPECT_TRUE(result.standard_error.ends_with(c.complaint)) << result.standard_error;
        // Only the input and the report file may exist: the run has to end before the network copy
        // and the two tables are written.
        EXPECT_EQ(entries(folder.path()), (std::set<std::string>{"net.inp", "net.inprpt"}));
    }
}

}  // namespace
}  // namespace wdn
