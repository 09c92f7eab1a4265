#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/console_sink.h"
#include "base/exit_status.h"
#include "network/network_input.h"
#include "zones/design_check.h"
#include "zones/design_options.h"
#include "zones/zone_run.h"

namespace wdn {

// The number of zones that gives zones of `size_min` to `size_max` demand junctions each
// (near the middle of the range); 0 when none does.
int32_t zonesForSize(int32_t demand_junctions, int32_t size_min, int32_t size_max);

// The whole design command: reads, designs, checks and repairs, writes every output and the
// summary; the exit status of the process. Nothing is written when it fails before writing.
ExitStatus runDesign(const DesignOptions& options, Console& console);

}  // namespace wdn
