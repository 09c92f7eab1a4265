#pragma once

// What the two METIS callers of the partitioner share; only partition/ includes it.

#include <fcntl.h>
#include <metis.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace wdn {

// Standard output sent to /dev/null for as long as it lives. METIS prints notes such as
// "***Cannot bisect a graph with 0 vertices!" there, on the host's console.
class SilencedStandardOutput {
public:
    SilencedStandardOutput() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        if (saved_ < 0) return;
        const int null_device = open("/dev/null", O_WRONLY);
        if (null_device < 0) return;
        dup2(null_device, STDOUT_FILENO);
        close(null_device);
    }
    ~SilencedStandardOutput() {
        std::fflush(stdout);
        if (saved_ < 0) return;
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    SilencedStandardOutput(const SilencedStandardOutput&) = delete;
    SilencedStandardOutput& operator=(const SilencedStandardOutput&) = delete;

private:
    int saved_ = -1;
};

// Some builds of METIS 5.1.0 read one entry past the end of a weight array in their input
// checks: every array handed over has a spare entry.
template <typename Weight>
std::vector<idx_t> withSpareEntry(const std::vector<Weight>& values) {
    std::vector<idx_t> copy(values.size() + 1, 0);
    for (size_t i = 0; i < values.size(); ++i) copy[i] = static_cast<idx_t>(values[i]);
    return copy;
}

}  // namespace wdn
