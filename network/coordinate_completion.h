#pragma once

#include <cstdint>

#include "network/network_tables.h"

namespace wdn {

// Appends a coordinate for every reservoir, junction and tank (in this order) whose
// identifier no coordinate has, with its console line, and places the added ones at the
// mean position of those read from the file (0, 0 when none was read). Always 0.
int32_t completeCoordinates(NetworkTables& network);

}  // namespace wdn
