#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/console_sink.h"
#include "base/status.h"
#include "network/network_input.h"
#include "network/network_tables.h"

namespace wdn {

// Reads the whole network file into `input`; false when it cannot be opened or read, or is
// not a regular file.
bool loadNetworkInput(const std::string& input_name, NetworkInput& input);

// The line, counted from 1, of the first NUL byte in the file; 0 when it has none. The
// engine ends a line at a NUL byte and the reader would not, so such a file is refused.
size_t lineOfFirstNul(const NetworkInput& input);

// A file error naming the line of the first NUL byte, or success.
Status checkNoNulBytes(const NetworkInput& input, const std::string& input_name);

// The 22 pass-through entries with their keywords and empty bodies.
void buildSectionKeywords(NetworkTables& network);

// The reading phase: capture, the seven readers and coordinate completion, with their
// console lines; returns the number of missing section headers.
int32_t readNetworkSections(NetworkInput& input, NetworkTables& network, Console& console);

}  // namespace wdn
