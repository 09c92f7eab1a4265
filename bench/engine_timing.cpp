/*
 * Times the engine by standing between the tool and its toolkit calls: the linker sends ENopen and
 * its companions to the __wrap_ functions, which call the __real_ ones. On the main thread a
 * wrapper switches the recorder to an engine line and back to the phase; on other threads it
 * stores a span under a mutex. Both use one shared Watch, which needs watchEngine and then
 * setEnginePhase before the phases run. The hydraulics line stays current from ENrunH through the
 * stepping loop, and the tool's reads in between are tallied separately.
 */
#include "bench/engine_timing.h"

#include <map>
#include <mutex>
#include <thread>

#include "session/engine_session.h"
#include "toolkit/epanet2.h"

extern "C" {
// With the linker's --wrap these names resolve to the engine's own functions, while calls to the
// plain names arrive at the wrappers below.
int __real_ENopen(const char* input_file, const char* report_file, const char* output_file);
int __real_ENopenH(void);
int __real_ENinitH(int init_flag);
int __real_ENrunH(long* current_time);
int __real_ENnextH(long* time_step);
int __real_ENclose(void);
}

namespace wdn {

namespace {

struct Watch {
    PhaseRecorder* recorder = nullptr;
    std::string phase;
    std::string hydraulics;  // name of the current phase's hydraulics line
    bool in_hydraulics = false;
    bool skip_hydraulics = false;
    // Wall and processor clocks at the last return of ENrunH; ENnextH measures the tool's reads
    // from them.
    int64_t run_returned_ns = 0;
    int64_t run_returned_cpu_ns = 0;
    std::map<std::string, EngineTally> tallies;
    std::thread::id main_thread;
    std::mutex beside_mutex;  // guards the three below
    std::vector<EngineSpan> beside;
    int beside_opens = 0;
};

// Built at the first call, so it is ready for whichever wrapper runs first.
Watch& watch() {
    static Watch state;
    return state;
}

void switchTo(const std::string& name) {
    if (watch().recorder != nullptr) watch().recorder->switchTo(name);
}

void enterHydraulics() {
    Watch& state = watch();
    // In the stepping loop this is reached at every ENrunH; returning early keeps the whole loop
    // in one stretch of the line.
    if (state.in_hydraulics) return;
    state.in_hydraulics = true;
    switchTo(state.hydraulics);
}

void leaveHydraulics() {
    Watch& state = watch();
    state.in_hydraulics = false;
    switchTo(state.phase);
}

// Until watchEngine has run, the stored id matches no thread and this is false everywhere.
bool onMainThread() { return std::this_thread::get_id() == watch().main_thread; }

// The phase whose engine work the calls of this thread are, set by its ENopen.
thread_local std::string beside_phase;

template <typename Call>
int besideCall(const char* what, Call call) {
    Watch& state = watch();
    const int64_t start = monotonicNanoseconds();
    const int code = call();
    const int64_t end = monotonicNanoseconds();
    // Locked after the engine call has returned, so threads wait for each other only while a span
    // is stored, and the wait is not in the measured time.
    const std::lock_guard<std::mutex> lock(state.beside_mutex);
    state.beside.push_back({beside_phase + ": " + what, start, end});
    return code;
}

}  // namespace

void watchEngine(PhaseRecorder& recorder) {
    watch().recorder = &recorder;
    watch().main_thread = std::this_thread::get_id();
}

void setEnginePhase(const char* phase) { setEnginePhase(std::string(phase)); }

std::vector<EngineSpan> besideSpans() {
    const std::lock_guard<std::mutex> lock(watch().beside_mutex);
    return watch().beside;
}

void skipHydraulics(bool skip) { watch().skip_hydraulics = skip; }

void setEnginePhase(const std::string& phase) {
    Watch& state = watch();
    state.phase = phase;
    state.hydraulics = phase + ": hydraulics";
    // A new phase starts outside hydraulics, so its first hydraulic call switches to its own line.
    state.in_hydraulics = false;
    switchTo(phase);
}

EngineTally engineTally(const std::string& phase) {
    // Looked up with find so that asking about a phase without steps adds no entry and gives
    // zeros.
    const auto found = watch().tallies.find(phase);
    return found != watch().tallies.end() ? found->second : EngineTally{};
}

EngineRun runEngineAlone(const std::string& input_name) {
    EngineRun run;
    const std::string report_name = reportFileName(input_name);
    int64_t start = monotonicNanoseconds();
    // Calling the __real_ functions directly bypasses the wrappers, so neither the recorder nor
    // the skip switch has any effect here.
    run.open_code = __real_ENopen(input_name.c_str(), report_name.c_str(), "");
    run.open_seconds = static_cast<double>(monotonicNanoseconds() - start) * 1e-9;
    // Codes from 100 up are errors, lower ones warnings. On an error the steps and simulation time
    // stay 0.
    if (run.open_code >= 100) return run;
    start = monotonicNanoseconds();
    __real_ENopenH();
    __real_ENinitH(0);
    long time = 0, step = 0;
    // Ends when ENnextH reports no further step. The step is counted after ENrunH succeeds, so a
    // single-period network gives 1.
    do {
        if (__real_ENrunH(&time) >= 100) break;
        ++run.steps;
        if (__real_ENnextH(&step) >= 100) break;
    } while (step > 0);
    run.simulation_seconds = static_cast<double>(monotonicNanoseconds() - start) * 1e-9;
    __real_ENclose();
    return run;
}

}  // namespace wdn

using wdn::watch;

extern "C" int __wrap_ENopen(const char* input_file, const char* report_file, const char* output_file) {
    if (!wdn::onMainThread()) {
        {
            const std::lock_guard<std::mutex> lock(watch().beside_mutex);
            // The lock makes the numbering safe between threads, and its block ends before the
            // engine call so that a long opening holds up nobody.
            wdn::beside_phase = watch().beside_opens++ == 0 ? "graph arrays" : "pipe table";
        }
        return wdn::besideCall("ENopen", [&] { return __real_ENopen(input_file, report_file, output_file); });
    }
    wdn::switchTo(watch().phase + ": ENopen");
    const int code = __real_ENopen(input_file, report_file, output_file);
    wdn::switchTo(watch().phase);
    return code;
}

extern "C" int __wrap_ENopenH(void) {
    if (!wdn::onMainThread())
        return wdn::besideCall("hydraulics", [] { return watch().skip_hydraulics ? 0 : __real_ENopenH(); });
    wdn::enterHydraulics();
    return watch().skip_hydraulics ? 0 : __real_ENopenH();
}

// After ENinitH the phase's own work follows (the graph phase's loop re-enters at ENrunH).
extern "C" int __wrap_ENinitH(int init_flag) {
    if (!wdn::onMainThread())
        return wdn::besideCall("hydraulics", [&] { return watch().skip_hydraulics ? 0 : __real_ENinitH(init_flag); });
    wdn::enterHydraulics();
    const int code = watch().skip_hydraulics ? 0 : __real_ENinitH(init_flag);
    wdn::leaveHydraulics();
    return code;
}

// The tool steps the hydraulics on its main thread only.
extern "C" int __wrap_ENrunH(long* current_time) {
    wdn::enterHydraulics();
    // The caller still gets a defined time, 0, when the engine is not asked.
    if (watch().skip_hydraulics && current_time != nullptr) *current_time = 0;
    const int code = watch().skip_hydraulics ? 0 : __real_ENrunH(current_time);
    ++watch().tallies[watch().phase].steps;
    // The clocks are read last, so the bookkeeping above is not charged to the tool's reads.
    watch().run_returned_ns = wdn::monotonicNanoseconds();
    watch().run_returned_cpu_ns = wdn::processorNanoseconds();
    return code;
}

extern "C" int __wrap_ENnextH(long* time_step) {
    wdn::Watch& state = watch();
    wdn::EngineTally& tally = state.tallies[state.phase];
    // Read before the engine is called, so the interval holds what the caller did since ENrunH
    // returned. With returns at 1.0 s and 3.0 s and next calls at 1.2 s and 3.3 s, the tally is
    // 0.5 s.
    tally.sampling_seconds += static_cast<double>(wdn::monotonicNanoseconds() - state.run_returned_ns) * 1e-9;
    tally.sampling_cpu_seconds += static_cast<double>(wdn::processorNanoseconds() - state.run_returned_cpu_ns) * 1e-9;
    if (!state.skip_hydraulics) return __real_ENnextH(time_step);
    // A step of 0 ends the caller's loop after one pass.
    if (time_step != nullptr) *time_step = 0;
    return 0;
}

extern "C" int __wrap_ENclose(void) {
    if (!wdn::onMainThread()) return wdn::besideCall("ENclose", [] { return __real_ENclose(); });
    wdn::switchTo(watch().phase + ": ENclose");
    const int code = __real_ENclose();
    // Lets the next hydraulic call of the same phase switch lines again.
    watch().in_hydraulics = false;
    wdn::switchTo(watch().phase);
    return code;
}
