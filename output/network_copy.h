#pragma once

#include <string>

#include "network/network_tables.h"
#include "base/text_output.h"

namespace wdn {

// Every pass-through entry in store order: two line ends, the keyword line, the body as
// held and three line ends, also for an entry whose section the input lacked.
void writeStoredSections(TextOutput& copy, const NetworkTables& network);

}  // namespace wdn
