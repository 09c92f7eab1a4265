#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/console_sink.h"
#include "network/network_input.h"
#include "network/network_tables.h"

namespace wdn {

// Sets the body of every entry of `network.sections`, in store order. The k-th entry of a
// keyword takes the k-th section with that header; its last entry also takes every later
// one.
void captureStoredSections(NetworkInput& input, NetworkTables& network, Console& console);

// The body for `keyword` from the sections with that header, counted from 0: section
// `first_section` alone, or with every later one when `takes_later_sections`. The keyword,
// "\n;\n;\n", every line of those sections followed by "\n" (trailing empty lines of a
// section left out), then ";\n;". Empty when there is no such section; when the file has
// no section with that header at all, also writes the missing-section message.
std::string captureSection(NetworkInput& input, Console& console, std::string_view keyword,
                           size_t first_section = 0, bool takes_later_sections = true);

}  // namespace wdn
