#pragma once

#include <string>

namespace wdn {

// Seconds as h:mm:ss, the hours not limited to 24.
std::string formatClock(long seconds);

}  // namespace wdn
