/*
 * Times named stretches of a benchmark run and notes the memory each one reaches. switchTo closes
 * the open segment through stop, finds or creates the record of the new name, and takes the
 * starting clock readings; stop adds the differences to that record. Segments never nest, since a
 * single current index says which record is open, and -1 means none. The last segment is recorded
 * only once stop or another switchTo follows it.
 */
#include "bench/phase_recorder.h"

#include <sys/resource.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace wdn {

namespace {

// Writing 5 to clear_refs resets the high-water mark to the current resident set (Linux 4.0).
bool resetResidentPeak() {
    std::FILE* file = std::fopen("/proc/self/clear_refs", "w");
    if (file == nullptr) return false;
    const bool written = std::fputs("5", file) >= 0;
    // The write is buffered, so a refusal by the kernel may only show when the file is closed; the
    // close also comes first so that it happens even after a failed write.
    return std::fclose(file) == 0 && written;
}

}  // namespace

int64_t monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before the multiplication: 2 s and 5 ns give 2000000005, beyond 32 bits.
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t processorNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t residentPeakKib() {
    if (std::FILE* file = std::fopen("/proc/self/status", "r")) {
        char line[256];
        // Stays -1 when no VmHWM line turns up, which leads to the getrusage fallback below.
        long long kib = -1;
        while (std::fgets(line, sizeof line, file) != nullptr)
            if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atoll(line + 6);
        std::fclose(file);
        if (kib >= 0) return kib;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Resetting here keeps memory used before the recorder existed out of the first segment's peak.
PhaseRecorder::PhaseRecorder() { resettable_ = resetResidentPeak(); }

void PhaseRecorder::stop() {
    // With no open segment there is nothing to add, so switchTo can call this unconditionally.
    if (current_ < 0) return;
    // The wall clock is read first, so that the dump and the /proc reads below do not count as the
    // segment's time.
    const int64_t now = monotonicNanoseconds();
    PhaseRecord& record = records_[current_];
    if (counted_ && counted_(record.name)) {
        CALLGRIND_DUMP_STATS_AT(record.name.c_str());
        CALLGRIND_STOP_INSTRUMENTATION;
    }
    record.seconds += static_cast<double>(now - started_ns_) * 1e-9;
    record.spans.emplace_back(started_ns_, now);
    record.cpu_seconds += static_cast<double>(processorNanoseconds() - started_cpu_ns_) * 1e-9;
    const int64_t peak = residentPeakKib();
    record.peak_kib = std::max(record.peak_kib, peak);
    // The resets wipe the kernel's own mark, so the peak of the whole process has to be carried
    // along here.
    process_peak_kib_ = std::max(process_peak_kib_, peak);
    record.peak_so_far_kib = process_peak_kib_;
    // One failed reset turns this off for good, as later marks would span several segments.
    if (resettable_) resettable_ = resetResidentPeak();
    current_ = -1;
}

void PhaseRecorder::switchTo(const std::string& name) {
    stop();
    auto found = std::find_if(records_.begin(), records_.end(), [&](const PhaseRecord& r) { return r.name == name; });
    if (found == records_.end()) {
        records_.push_back({name, 0.0, 0.0, 0, 0, {}});
        found = records_.end() - 1;
    }
    // An index rather than a pointer, because adding a record may move the whole vector.
    current_ = static_cast<int>(found - records_.begin());
    if (counted_ && counted_(name)) {
        CALLGRIND_START_INSTRUMENTATION;
        // Zeroed at the start, so that the dump in stop holds this segment's counts alone.
        CALLGRIND_ZERO_STATS;
    }
    // The clocks are read last, leaving the lookup and the callgrind requests out of the segment.
    started_ns_ = monotonicNanoseconds();
    started_cpu_ns_ = processorNanoseconds();
}

const PhaseRecord* PhaseRecorder::find(const std::string& name) const {
    for (const PhaseRecord& record : records_)
        if (record.name == name) return &record;
    return nullptr;
}

double PhaseRecorder::seconds(const std::string& name) const {
    const PhaseRecord* record = find(name);
    return record != nullptr ? record->seconds : 0.0;
}

}  // namespace wdn
