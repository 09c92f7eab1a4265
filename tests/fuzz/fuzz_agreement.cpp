// Arbitrary bytes as a network file, read by the tool's reader and opened by the EPANET
// engine: whenever the engine takes the file, both find the same junctions, reservoirs,
// tanks, pipes, pumps and valves. A difference is a network the tool would divide other
// than the one the engine simulates.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "network/network_input.h"
#include "network/reading_phase.h"
#include "tests/fuzz/fuzz_support.h"
#include "toolkit/engine.h"
#include "toolkit/engine_testing.h"
#include "toolkit/epanet2.h"

namespace {

struct Counts {
    int junctions = 0;
    int reservoirs = 0;
    int tanks = 0;
    int pipes = 0;
    int pumps = 0;
    int valves = 0;
};

Counts readerCounts(const wdn::NetworkTables& network) {
    Counts counts;
    counts.junctions = static_cast<int>(network.junctions.size());
    counts.reservoirs = static_cast<int>(network.reservoirs.size());
    for (const wdn::Tank& tank : network.tanks) ++(wdn::isReservoirToTheEngine(tank) ? counts.reservoirs : counts.tanks);
    counts.pipes = static_cast<int>(network.pipes.size());
    counts.pumps = static_cast<int>(network.pumps.size());
    counts.valves = static_cast<int>(network.valves.size());
    return counts;
}

// The engine's link type codes: 0 a pipe with a check valve, 1 a pipe, 2 a pump, above a valve.
Counts engineCounts() {
    Counts counts;
    int nodes = 0;
    int links = 0;
    ENgetcount(EN_NODECOUNT, &nodes);
    ENgetcount(EN_LINKCOUNT, &links);
    for (int i = 1; i <= nodes; ++i) {
        int type = -1;
        ENgetnodetype(i, &type);
        ++(type == EN_JUNCTION ? counts.junctions : type == EN_RESERVOIR ? counts.reservoirs : counts.tanks);
    }
    for (int i = 1; i <= links; ++i) {
        int type = -1;
        ENgetlinktype(i, &type);
        ++(type <= EN_PIPE ? counts.pipes : type == EN_PUMP ? counts.pumps : counts.valves);
    }
    return counts;
}

void expectSame(const char* what, int reader, int engine) {
    if (reader == engine) return;
    std::fprintf(stderr, "reader and engine disagree on the %s: %d against %d\n", what, reader, engine);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool silenced = (wdn::fuzzing::silenceConsole(), true);
    static const std::string input_name = wdn::fuzzing::scratchPath(".agreement.inp");
    static const std::string report_name = input_name + "rpt";
    (void)silenced;

    wdn::NetworkInput input;
    input.bytes.assign(reinterpret_cast<const char*>(data), size);
    // The tool refuses such a file before either reads it.
    if (wdn::lineOfFirstNul(input) != 0) return 0;
    if (!wdn::fuzzing::writeScratch(input_name, data, size)) return 0;

    if (ENopen(input_name.c_str(), report_name.c_str(), "") < 100) {
        const Counts engine = engineCounts();
        wdn::NetworkTables network;
        wdn::buildSectionKeywords(network);
        wdn::readNetworkSections(input, network);
        const Counts reader = readerCounts(network);
        expectSame("junctions", reader.junctions, engine.junctions);
        expectSame("reservoirs", reader.reservoirs, engine.reservoirs);
        expectSame("tanks", reader.tanks, engine.tanks);
        expectSame("pipes", reader.pipes, engine.pipes);
        expectSame("pumps", reader.pumps, engine.pumps);
        expectSame("valves", reader.valves, engine.valves);
    }
    ENclose();
    if (wdn::engineFailed()) wdn::engine_testing::restartEngine();
    std::remove(input_name.c_str());
    std::remove(report_name.c_str());
    return 0;
}
