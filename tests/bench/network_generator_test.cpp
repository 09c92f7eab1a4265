/*
 * Generates networks from a link count, a loop share and a seed, and checks them at three levels.
 * The counts returned with the text are held against the requested size and the loop formula; the
 * text is split into sections to check identifiers and references; and the EPANET engine runs
 * whole files. Results are tied to fixed seeds, so a failure can be repeated.
 */
#include "bench/network_generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "toolkit/engine.h"
#include "toolkit/epanet2.h"

namespace wdn {
namespace {

GeneratorParameters parameters(int64_t links, double loop_share, uint64_t seed, bool single_period = false) {
    GeneratorParameters p;
    p.links = links;
    p.loop_share = loop_share;
    p.seed = seed;
    p.single_period = single_period;
    return p;
}

// Lines of one section, without its header, comments and the empty line that ends it.
std::vector<std::string> sectionLines(const std::string& text, const std::string& header) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        // The header must match the whole line. Once inside, an empty line ends the search before
        // line[0] is looked at, so a later section with the same header is not read.
        if (line == header) {
            inside = true;
        } else if (inside && line.empty()) {
            break;
        } else if (inside && line[0] != ';') {
            lines.push_back(line);
        }
    }
    return lines;
}

// Fields are separated by tabs: "J1\t10" gives "J1". Without a tab find() returns npos and the
// whole line comes back.
std::string firstField(const std::string& line) { return line.substr(0, line.find('\t')); }

TEST(NetworkGenerator, SameParametersGiveTheSameBytesAndAnotherSeedAnotherNetwork) {
    for (const double share : {0.0, 0.4, 1.0}) {
        const GeneratedNetwork first = generateNetwork(parameters(2000, share, 11));
        EXPECT_EQ(first.text, generateNetwork(parameters(2000, share, 11)).text) << share;
        EXPECT_NE(first.text, generateNetwork(parameters(2000, share, 12)).text) << share;
    }
}

TEST(NetworkGenerator, MeetsTheSizeAndLaysTheLoopsThatTheShareAsksFor) {
    struct Case {
        int64_t links;
        double share;
    };
    for (const Case c : {Case{1000, 0.0}, Case{1000, 1.0}, Case{20000, 0.0}, Case{20000, 0.5}, Case{20000, 1.0}}) {
        const GeneratedNetwork network = generateNetwork(parameters(c.links, c.share, 5));
        const int64_t links = network.pipes + network.pumps + network.valves;
        const int64_t nodes = network.junctions + network.reservoirs + network.tanks;
        // The size may miss the request by 2 percent: 20 links for 1000, 400 for 20000.
        EXPECT_NEAR(static_cast<double>(links), static_cast<double>(c.links), 0.02 * static_cast<double>(c.links))
            << c.links << " " << c.share;
        // Loops of the graph: links - nodes + 1 for one connected network. A tree has none;
        // the full grid about as many as it has crossings.
        const int64_t loops = links - nodes + 1;
        if (c.share == 0.0) {
            EXPECT_EQ(loops, 0) << c.links;
        } else {
            // The lower bound grows with the share: at 0.5 and 16000 nodes there must be more than
            // 2000 loops.
            EXPECT_GT(loops, static_cast<int64_t>(0.25 * c.share * static_cast<double>(nodes))) << c.links << " " << c.share;
        }
        EXPECT_GE(network.reservoirs, 1);
        EXPECT_EQ(network.pumps, network.reservoirs);
        EXPECT_GE(network.tanks, 1);
        EXPECT_GE(network.valves, 1);
    }
}

TEST(NetworkGenerator, EveryNodeHasCoordinatesAndEveryLinkJoinsKnownNodes) {
    const GeneratedNetwork network = generateNetwork(parameters(3000, 0.3, 2));
    std::set<std::string> nodes, placed;
    // One set takes all three sections, so insert() also catches an identifier used by both a
    // junction and a tank.
    for (const char* header : {"[JUNCTIONS]", "[RESERVOIRS]", "[TANKS]"})
        for (const std::string& line : sectionLines(network.text, header)) EXPECT_TRUE(nodes.insert(firstField(line)).second);
    for (const std::string& line : sectionLines(network.text, "[COORDINATES]")) placed.insert(firstField(line));
    EXPECT_EQ(placed, nodes);
    for (const char* header : {"[PIPES]", "[PUMPS]", "[VALVES]"}) {
        for (const std::string& line : sectionLines(network.text, header)) {
            std::istringstream fields(line);
            std::string id, from, to;
            fields >> id >> from >> to;
            EXPECT_TRUE(nodes.count(from) && nodes.count(to) && from != to) << line;
        }
    }
}

// Every generated layout must open and run in the engine with neither an error nor a
// warning (negative pressures, pumps off their curve, valves that cannot act, imbalance).
TEST(NetworkGenerator, NetworksRunInTheEngineWithoutErrorOrWarning) {
    testing::TempDir folder;
    struct Case {
        double share;
        uint64_t seed;
        bool single_period;
    };
    for (const Case c : {Case{0.0, 1, false}, Case{0.2, 2, false}, Case{0.6, 3, false}, Case{1.0, 4, false},
                         Case{0.5, 5, true}}) {
        const GeneratedNetwork network = generateNetwork(parameters(1500, c.share, c.seed, c.single_period));
        const std::string name = (folder / "net.inp").string();
        testing::writeFile(name, network.text);
        ASSERT_EQ(ENopen(name.c_str(), (name + "rpt").c_str(), ""), 0) << c.share;
        int codes = ENopenH() + ENinitH(0);
        int steps = 0;
        float lowest = 1e9f;
        int nodes = 0;
        ENgetcount(EN_NODECOUNT, &nodes);
        long time = 0, step = 0;
        // ENrunH() solves the current time and ENnextH() gives the step to the next one, 0 at the
        // end. The body therefore runs at least once, and exactly once for a single period.
        do {
            codes += ENrunH(&time);
            ++steps;
            // EPANET numbers its nodes from 1, so the count itself is a valid index.
            for (int node = 1; node <= nodes; ++node) {
                int type = -1;
                float pressure = 0.0f;
                ENgetnodetype(node, &type);
                ENgetnodevalue(node, EN_PRESSURE, &pressure);
                // Only junctions count: a reservoir's pressure is 0 at its own surface and would
                // hide the lowest junction.
                if (type == EN_JUNCTION) lowest = std::min(lowest, pressure);
            }
            codes += ENnextH(&step);
        } while (step > 0);
        ENclose();
        // EPANET's codes are 0, or positive for warnings and errors, so they cannot cancel out and
        // a zero sum means that each call gave 0.
        EXPECT_EQ(codes, 0) << c.share;
        EXPECT_EQ(steps == 1, c.single_period) << c.share;
        EXPECT_GT(lowest, 15.0f) << c.share;
    }
    shutdownToolkit();
}

}  // namespace
}  // namespace wdn
