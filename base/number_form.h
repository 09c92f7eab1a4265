#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace wdn {

// The number at the start of a text, in the form that the C library's conversions accept
// in the "C" locale: [sign] digits [. digits] [e|E [sign] digits], at least one digit in the
// mantissa, the exponent only when digits follow its letter. Command-line values and network
// fields are both read this way.
struct NumberForm {
    size_t length = 0;          // of the number; 0 when the text does not start with one
    size_t mantissa_begin = 0;  // after the sign
    bool negative = false;
    // Decimal position of the first significant digit after the exponent is applied,
    // saturated: tells an overflow from an underflow for values beyond the range.
    int64_t magnitude = 0;
};
NumberForm scanNumberForm(std::string_view text);

}  // namespace wdn
