#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/phase_recorder.h"

namespace wdn {

// The benchmark links the tool's libraries with the linker's --wrap for ENopen, ENopenH,
// ENinitH, ENrunH, ENnextH and ENclose, so that the engine's share of a phase is timed
// where the phase calls it, without touching the phase. Inside phase P the engine's time
// goes to the lines "P: ENopen", "P: hydraulics" and "P: ENclose"; the rest stays with P.
// Calls made on another thread than the one that called watchEngine (the tool opens the
// network beside its own work) are not lines of the recorder: each is kept as a span, named
// after the phase whose engine work it is ("graph arrays" for the first ENopen on such a
// thread, "pipe table" for the next).
void watchEngine(PhaseRecorder& recorder);
void setEnginePhase(const std::string& phase);
void setEnginePhase(const char* phase);

struct EngineSpan {
    std::string name;  // "P: ENopen", "P: hydraulics", "P: ENclose"
    int64_t start_ns = 0;
    int64_t end_ns = 0;
};
std::vector<EngineSpan> besideSpans();

// With `skip` set, ENopenH, ENinitH, ENrunH and ENnextH return 0 at once (one step of time
// 0, the flows as ENopen left them): the tool's own phases can then be timed on networks
// whose simulation takes too long, such as a dense grid of a million links.
void skipHydraulics(bool skip);

struct EngineTally {
    int64_t steps = 0;              // ENrunH calls
    double sampling_seconds = 0.0;  // between each ENrunH and the next ENnextH: the tool's own reads
    double sampling_cpu_seconds = 0.0;
};
EngineTally engineTally(const std::string& phase);

// The engine alone on a network, as the peer measurement runs it: ENopen, then ENopenH,
// ENinitH and the steps, then ENclose; nothing is recorded by the watch.
struct EngineRun {
    double open_seconds = 0.0;
    double simulation_seconds = 0.0;
    int64_t steps = 0;
    int open_code = 0;
};
EngineRun runEngineAlone(const std::string& input_name);

}  // namespace wdn
