// Arbitrary bytes as a network file for the EPANET engine, through the host layer and the
// classic interface: open, a short hydraulic run, close.

#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "toolkit/engine.h"
#include "toolkit/engine_testing.h"
#include "toolkit/epanet2.h"

namespace {

constexpr int steps_at_most = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string input_name = wdn::fuzzing::scratchPath(".inp");
    static const std::string report_name = input_name + "rpt";
    if (!wdn::fuzzing::writeScratch(input_name, data, size)) return 0;

    if (ENopen(input_name.c_str(), report_name.c_str(), "") == 0 && ENopenH() == 0 && ENinitH(0) < 100) {
        long time = 0;
        long step = 1;
        for (int i = 0; i < steps_at_most && step > 0; ++i) {
            if (ENrunH(&time) >= 100 || ENnextH(&step) >= 100) break;
        }
        ENcloseH();
    }
    ENclose();
    // A fault inside the engine itself is caught by the toolkit's guard and ends the tool
    // with its message; the fuzzer goes on with a fresh engine.
    if (wdn::engineFailed()) wdn::engine_testing::restartEngine();
    std::remove(input_name.c_str());
    std::remove(report_name.c_str());
    return 0;
}
