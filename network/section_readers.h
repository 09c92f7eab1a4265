#pragma once

#include <cstdint>

#include "base/console_sink.h"
#include "network/network_input.h"
#include "network/network_tables.h"

namespace wdn {

// Each reader appends one record per data line of every section with its header (letter
// case ignored), in file order. A data line is a line that neither is empty, nor begins
// with ";", nor is left without fields by stripComment and splitFields. Returns 0 when the
// header was found (even with no data line), 1 after the missing-section message.
int32_t readJunctions(NetworkInput& input, NetworkTables& network, Console& console);
int32_t readReservoirs(NetworkInput& input, NetworkTables& network, Console& console);
int32_t readTanks(NetworkInput& input, NetworkTables& network, Console& console);
int32_t readCoordinates(NetworkInput& input, NetworkTables& network, Console& console);
int32_t readPipes(NetworkInput& input, NetworkTables& network, Console& console);
int32_t readPumps(NetworkInput& input, NetworkTables& network, Console& console);
int32_t readValves(NetworkInput& input, NetworkTables& network, Console& console);

}  // namespace wdn
