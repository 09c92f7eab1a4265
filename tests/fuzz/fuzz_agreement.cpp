// Arbitrary bytes as a network file, read by the tool's reader and opened by the EPANET
// engine: whenever the engine takes the file, both find the same junctions, reservoirs,
// tanks, pipes, pumps and valves. A difference is a network the tool would divide other
// than the one the engine simulates.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/console_sink.h"
#include "network/network_input.h"
#include "network/reading_phase.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/engine_counts.h"
#include "toolkit/engine.h"
#include "toolkit/engine_testing.h"
#include "toolkit/epanet2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string input_name = wdn::fuzzing::scratchPath(".agreement.inp");
    static const std::string report_name = input_name + "rpt";

    wdn::NetworkInput input;
    input.bytes.assign(reinterpret_cast<const char*>(data), size);
    // The tool refuses such a file before either reads it.
    if (wdn::lineOfFirstNul(input) != 0) return 0;
    if (!wdn::fuzzing::writeScratch(input_name, data, size)) return 0;

    if (ENopen(input_name.c_str(), report_name.c_str(), "") < 100) {
        const wdn::testing::ElementCounts engine = wdn::testing::engineCounts();
        wdn::NetworkTables network;
        wdn::QuietConsole console;
        wdn::buildSectionKeywords(network);
        wdn::readNetworkSections(input, network, console);
        const wdn::testing::ElementCounts reader = wdn::testing::readerCounts(network);
        if (!(reader == engine)) {
            std::fprintf(stderr, "the reader finds %s, the engine %s\n", reader.text().c_str(), engine.text().c_str());
            std::abort();
        }
    }
    ENclose();
    if (wdn::engineFailed()) wdn::engine_testing::restartEngine();
    std::remove(input_name.c_str());
    std::remove(report_name.c_str());
    return 0;
}
