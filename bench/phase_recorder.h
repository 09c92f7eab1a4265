#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace wdn {

// One line of the benchmark's table: wall time and the peak resident memory reached while
// it ran. A name met again (the part of a phase on either side of an engine call) adds up.
struct PhaseRecord {
    std::string name;
    double seconds = 0.0;
    double cpu_seconds = 0.0;    // processor time of the process: what the load of others leaves out
    int64_t peak_kib = 0;        // highest resident set while this line ran
    int64_t peak_so_far_kib = 0; // highest resident set of the process up to its end
    std::vector<std::pair<int64_t, int64_t>> spans;  // start and end (monotonic ns) of each segment
};

// Splits the run into consecutive segments. Between segments the kernel's resident-set
// high-water mark is read and reset, so every segment gets its own peak.
class PhaseRecorder {
public:
    PhaseRecorder();

    // Under valgrind --tool=callgrind --instr-atstart=no: only the segments that `counted`
    // accepts are instrumented, each dumped under its own name, so that their instruction
    // counts can be read without the hours that the engine takes under callgrind.
    void countInstructions(std::function<bool(const std::string&)> counted) { counted_ = std::move(counted); }

    // Ends the current segment and starts `name`.
    void switchTo(const std::string& name);
    // Ends the current segment; nothing is recorded until the next switchTo.
    void stop();

    const std::vector<PhaseRecord>& records() const { return records_; }
    const PhaseRecord* find(const std::string& name) const;
    double seconds(const std::string& name) const;
    // False where the kernel does not let the mark be reset: each peak is then the process's
    // peak so far.
    bool peaksArePerPhase() const { return resettable_; }

private:
    std::vector<PhaseRecord> records_;
    int current_ = -1;
    int64_t started_ns_ = 0;
    int64_t started_cpu_ns_ = 0;
    int64_t process_peak_kib_ = 0;
    bool resettable_ = false;
    std::function<bool(const std::string&)> counted_;
};

int64_t monotonicNanoseconds();
int64_t processorNanoseconds();
// VmHWM of /proc/self/status, or getrusage's ru_maxrss where that cannot be read.
int64_t residentPeakKib();

}  // namespace wdn
