/*
 * Splits seconds by integer division and remainder, so 90061 gives 25:01:01.
 */
#include "base/clock_text.h"

#include <cstdio>

namespace wdn {

std::string formatClock(long seconds) {
    char clock[48];
    std::snprintf(clock, sizeof clock, "%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return clock;
}

}  // namespace wdn
