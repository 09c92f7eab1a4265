#pragma once

#include <cstdint>
#include <string>

#include "base/console_sink.h"
#include "network/network_input.h"
#include "network/network_tables.h"

namespace wdn {

// Reads the whole network file into `input`; false when it cannot be opened or read.
bool loadNetworkInput(const std::string& input_name, NetworkInput& input);

// The 22 pass-through entries with their keywords and empty bodies.
void buildSectionKeywords(NetworkTables& network);

// The reading phase: capture, the seven readers and coordinate completion, with their
// console lines; returns the number of missing section headers.
int32_t readNetworkSections(NetworkInput& input, NetworkTables& network, Console& console);

}  // namespace wdn
