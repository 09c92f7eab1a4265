/*
 * Runs the whole reading phase for a test and returns its tables, status and console text as one
 * value. The helpers form a chain: a fixture name becomes a path, the path is loaded into a
 * NetworkInput, and readInput does the reading. readBytes joins that chain with text already in
 * memory.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "base/console_sink.h"
#include "network/network_input.h"
#include "network/network_tables.h"
#include "network/reading_phase.h"
#include "tests/support/test_support.h"

namespace wdn::testing {

// A whole reading phase on one file, with what it wrote to each console stream.
struct ReadResult {
    NetworkInput input;
    NetworkTables network;
    int32_t status = 0;
    std::string standard_output;
    std::string standard_error;
};

inline ReadResult readInput(NetworkInput input) {
    ReadResult result;
    result.input = std::move(input);
    // The reading fills entries that must already stand in network.sections, so this comes first.
    buildSectionKeywords(result.network);
    RecordingConsole console;
    result.status = readNetworkSections(result.input, result.network, console);
    result.standard_error = console.errors;
    result.standard_output = console.outputs;
    return result;
}

inline ReadResult readBytes(const std::string& bytes) {
    NetworkInput input;
    input.bytes = bytes;
    return readInput(std::move(input));
}

// Loaded as the run loads its input.
inline ReadResult readPath(const std::filesystem::path& path) {
    NetworkInput input;
    // A failed load fails the test without stopping it; the reading below still runs.
    EXPECT_TRUE(loadNetworkInput(path.string(), input)) << path;
    return readInput(std::move(input));
}

inline ReadResult readFixture(const std::string& name) { return readPath(fixturePath(name)); }

}  // namespace wdn::testing
