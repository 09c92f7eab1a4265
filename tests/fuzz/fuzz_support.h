#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace wdn::fuzzing {

// One file per fuzzing process, in the system's temporary folder.
inline std::string scratchPath(const char* suffix) {
    return "/tmp/wdnpart-fuzz-" + std::to_string(getpid()) + suffix;
}

inline bool writeScratch(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

}  // namespace wdn::fuzzing
