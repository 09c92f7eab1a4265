#include "base/number_form.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace wdn {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal exponents are only compared against the double range, so they saturate far
// beyond it instead of overflowing on fields of millions of digits.
constexpr int64_t exponent_limit = int64_t{1} << 40;

int64_t addSaturated(int64_t value, int64_t step) {
    value += step;
    if (value > exponent_limit) return exponent_limit;
    if (value < -exponent_limit) return -exponent_limit;
    return value;
}

// Enough for every double in fixed notation with all the decimals it can need.
constexpr size_t longest_form = 1200;

bool appendNonFinite(std::string& out, double value) {
    if (std::isnan(value)) {
        out += std::signbit(value) ? "-nan" : "nan";
        return true;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return true;
    }
    return false;
}

// Significant digits and the decimal exponent of the first of them, from the shortest
// text that reads back as `value` (finite, not 0).
template <typename Real>
void shortestDigits(Real value, int& digits, int& exponent) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
    const std::string_view form(text, static_cast<size_t>(result.ptr - text));
    const size_t e = form.find('e');
    digits = 0;
    for (size_t i = 0; i < e; ++i) digits += isDigit(form[i]);
    std::from_chars(form.data() + e + 1 + (form[e + 1] == '+' ? 1 : 0), form.data() + form.size(), exponent);
}

template <typename Real>
bool readsBack(const char* begin, const char* end, Real value) {
    Real back{};
    const auto result = std::from_chars(begin, end, back);
    return result.ec == std::errc() && back == value;
}

// Tries the precisions from `precision` up to `certain`, which always reads back; the
// shortest digits make the first try nearly always the last.
template <typename Real>
void appendReadingBack(std::string& out, Real value, std::chars_format format, int precision, int certain) {
    char text[longest_form];
    while (true) {
        const auto result = std::to_chars(text, text + sizeof text, value, format, precision);
        if (precision >= certain || readsBack(text, result.ptr, value)) {
            out.append(text, result.ptr);
            return;
        }
        ++precision;
    }
}

constexpr int least_precision = 6;

template <typename Real>
void appendGeneralOf(std::string& out, Real value) {
    if (appendNonFinite(out, value)) return;
    int digits = 1;
    int exponent = 0;
    if (value != 0) shortestDigits(value, digits, exponent);
    constexpr int certain = std::numeric_limits<Real>::max_digits10;
    appendReadingBack(out, value, std::chars_format::general, std::max(least_precision, digits),
                      std::max(least_precision, certain));
}

}  // namespace

void appendGeneral(std::string& out, double value) { appendGeneralOf(out, value); }

void appendGeneral(std::string& out, float value) { appendGeneralOf(out, value); }

void appendFixed(std::string& out, double value) {
    if (appendNonFinite(out, value)) return;
    int digits = 1;
    int exponent = 0;
    if (value != 0) shortestDigits(value, digits, exponent);
    // The decimals that the shortest digits reach, and those of all the digits a double can need.
    const int certain = std::max(least_precision, std::numeric_limits<double>::max_digits10 - 1 - exponent);
    appendReadingBack(out, value, std::chars_format::fixed, std::max(least_precision, digits - 1 - exponent), certain);
}

NumberForm scanNumberForm(std::string_view text) {
    NumberForm form;
    const size_t n = text.size();
    size_t p = 0;
    if (p < n && (text[p] == '+' || text[p] == '-')) {
        form.negative = text[p] == '-';
        ++p;
    }
    form.mantissa_begin = p;
    bool significant = false;
    size_t digits = 0;
    while (p < n && isDigit(text[p])) {
        if (text[p] != '0') significant = true;
        if (significant) form.magnitude = addSaturated(form.magnitude, 1);
        ++p;
        ++digits;
    }
    if (p < n && text[p] == '.') {
        size_t q = p + 1;
        while (q < n && isDigit(text[q])) {
            if (!significant) {
                if (text[q] != '0') significant = true;
                else form.magnitude = addSaturated(form.magnitude, -1);
            }
            ++q;
            ++digits;
        }
        if (digits > 0) p = q;
    }
    if (digits == 0) return NumberForm{};
    if (p < n && (text[p] == 'e' || text[p] == 'E')) {
        size_t q = p + 1;
        bool exponent_negative = false;
        if (q < n && (text[q] == '+' || text[q] == '-')) {
            exponent_negative = text[q] == '-';
            ++q;
        }
        if (q < n && isDigit(text[q])) {
            int64_t exponent = 0;
            while (q < n && isDigit(text[q])) {
                if (exponent < exponent_limit) exponent = exponent * 10 + (text[q] - '0');
                ++q;
            }
            form.magnitude = addSaturated(form.magnitude, exponent_negative ? -exponent : exponent);
            p = q;
        }
    }
    form.length = p;
    return form;
}

}  // namespace wdn
