#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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

// Numbers as every output writes them: in the form of printf's %.{p}g, and of %.{p}f for the
// coordinates of the rewritten network, with the smallest p from 6 up that reads back as
// the value itself (a float as a float). A value that six digits write exactly keeps that
// form; any other keeps all its digits. Non-finite values as the platform's printf writes
// them ("nan", "-inf").
void appendGeneral(std::string& out, double value);
void appendGeneral(std::string& out, float value);
void appendFixed(std::string& out, double value);

}  // namespace wdn
