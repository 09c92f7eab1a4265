#pragma once

#include <cstdint>
#include <limits>

namespace wdn {

// A real value with its fractional part dropped (rounding toward zero), defined for every
// input: NaN gives 0, values beyond the 32-bit range give its nearest end. A plain cast of
// such a value would be undefined behaviour.
constexpr int32_t truncateToInt32(double value) {
    if (value != value) return 0;  // NaN
    if (value >= 2147483648.0) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483649.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

}  // namespace wdn
