#pragma once

#include <string>

namespace wdn {

// The network text with a hydraulic duration of 0: every Duration line of [TIMES] becomes
// "Duration 0", one is added when [TIMES] has none, and a [TIMES] section when the file has
// none. Everything else, line ends included, stays as it was.
std::string singlePeriodText(const std::string& text);

}  // namespace wdn
