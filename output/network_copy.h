#pragma once

#include <string>

#include "network/network_tables.h"
#include "output/text_output.h"

namespace wdn {

// Creates or truncates the rewritten network file; false after the open-failure message.
bool openNetworkCopy(const std::string& network_copy_name, TextOutput& copy);

// Every pass-through entry in store order: two line ends, the keyword line, the body as
// held and three line ends, also for an entry whose section the input lacked.
void writeStoredSections(TextOutput& copy, const NetworkTables& network);

}  // namespace wdn
