#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

// Runs of the built tool as the host starts it, and what they leave beside their input.
namespace wdn::testing {

inline const std::string application_error = "\nError in application!";
inline const char* const output_suffixes[] = {".out.inp", ".pipes.txt", ".nodes.txt"};

inline ProcessResult runWdnpart(const std::filesystem::path& folder, const std::vector<std::string>& values) {
    return runTool(WDNPART_BINARY, folder, values);
}

// Either all three output files stand beside `input`, or none of them.
inline void expectOutputs(const std::string& input, bool present, const std::string& label = {}) {
    for (const char* suffix : output_suffixes) {
        const std::filesystem::path output = input + suffix;
        EXPECT_EQ(std::filesystem::is_regular_file(output), present) << label << ": " << output;
    }
}

}  // namespace wdn::testing
