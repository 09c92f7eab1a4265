#pragma once

#include "base/console_sink.h"
#include "network/network_tables.h"

namespace wdn {

// Appends a coordinate for every reservoir, junction and tank (in this order) whose
// identifier no coordinate has, with its console line, and places the added ones at the
// mean position of those read from the file (0, 0 when none was read).
void completeCoordinates(NetworkTables& network, Console& console);

}  // namespace wdn
