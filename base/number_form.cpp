#include "base/number_form.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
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

// The shortest text that reads back as `value` (finite, not 0): its significant digits and
// the decimal exponent of the first of them.
struct ShortestDigits {
    char digits[24];
    int count = 0;
    int exponent = 0;
};

template <typename Real>
ShortestDigits shortestDigits(Real value) {
    char text[64];
    const char* const end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
    ShortestDigits shortest;
    const char* p = text;
    for (; *p != 'e'; ++p) {
        if (isDigit(*p)) shortest.digits[shortest.count++] = *p;
    }
    const bool negative = p[1] == '-';
    for (p += 2; p < end; ++p) shortest.exponent = 10 * shortest.exponent + (*p - '0');
    if (negative) shortest.exponent = -shortest.exponent;
    return shortest;
}

// A text built in place, then appended at once.
class Layout {
public:
    void add(char c) { text_[size_++] = c; }
    void add(const char* from, size_t count) {
        std::memcpy(text_ + size_, from, count);
        size_ += count;
    }
    void zeros(size_t count) {
        std::memset(text_ + size_, '0', count);
        size_ += count;
    }
    void appendTo(std::string& out) const { out.append(text_, size_); }

private:
    char text_[longest_form];
    size_t size_ = 0;
};

// %.{precision}g of a value whose correctly rounded digits are the shortest ones, laid out
// as printf lays them out: trailing zeros dropped, the exponent form below 1e-4 and from
// 10^precision up.
void appendGeneralLayout(std::string& out, bool negative, const ShortestDigits& shortest, int precision) {
    const char* const digits = shortest.digits;
    const auto count = static_cast<size_t>(shortest.count);
    const int exponent = shortest.exponent;
    Layout layout;
    if (negative) layout.add('-');
    if (exponent < -4 || exponent >= precision) {
        layout.add(digits[0]);
        if (count > 1) {
            layout.add('.');
            layout.add(digits + 1, count - 1);
        }
        layout.add('e');
        layout.add(exponent < 0 ? '-' : '+');
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude >= 100) layout.add(static_cast<char>('0' + magnitude / 100));
        layout.add(static_cast<char>('0' + magnitude / 10 % 10));
        layout.add(static_cast<char>('0' + magnitude % 10));
    } else if (exponent < 0) {
        layout.add("0.", 2);
        layout.zeros(static_cast<size_t>(-exponent - 1));
        layout.add(digits, count);
    } else {
        const auto whole = static_cast<size_t>(exponent) + 1;
        if (count <= whole) {
            layout.add(digits, count);
            layout.zeros(whole - count);
        } else {
            layout.add(digits, whole);
            layout.add('.');
            layout.add(digits + whole, count - whole);
        }
    }
    layout.appendTo(out);
}

// %.{decimals}f of a value whose correctly rounded digits are the shortest ones.
void appendFixedLayout(std::string& out, bool negative, const ShortestDigits& shortest, int decimals) {
    const char* const digits = shortest.digits;
    const auto count = static_cast<size_t>(shortest.count);
    const int exponent = shortest.exponent;
    Layout layout;
    if (negative) layout.add('-');
    size_t written = 0;  // decimals laid out
    if (exponent < 0) {
        layout.add("0.", 2);
        layout.zeros(static_cast<size_t>(-exponent - 1));
        layout.add(digits, count);
        written = static_cast<size_t>(-exponent - 1) + count;
    } else {
        const auto whole = static_cast<size_t>(exponent) + 1;
        layout.add(digits, std::min(count, whole));
        if (count < whole) layout.zeros(whole - count);
        layout.add('.');
        if (count > whole) {
            layout.add(digits + whole, count - whole);
            written = count - whole;
        }
    }
    layout.zeros(static_cast<size_t>(decimals) - written);
    layout.appendTo(out);
}

template <typename Real>
bool readsBack(const char* begin, const char* end, Real value) {
    Real back{};
    const auto result = std::from_chars(begin, end, back);
    return result.ec == std::errc() && back == value;
}

constexpr int least_precision = 6;
constexpr double fixed_layout_limit = 4294967296.0;

// A power of two has a rounding interval narrower below it than above; for any other value
// the form with at least as many digits as its shortest text that reads back is nearer to
// it than that text, and so reads back too.
template <typename Real>
bool roundingIsSymmetric(Real value) {
    int exponent = 0;
    return std::fabs(std::frexp(value, &exponent)) != Real(0.5);
}

// The shortest digits give the precision. For a normal value away from a power of two they
// are also the correctly rounded digits of the general form (the nearest of that many
// digits, which reads back because the shortest one does), so they are laid out directly.
// The fixed form, which of a large value holds more digits of its binary value than the
// shortest text, and every other value are formatted and checked, the precision raised up
// to `certain`, which always reads back.
template <typename Real>
void appendNumber(std::string& out, Real value, std::chars_format format) {
    if (appendNonFinite(out, value)) return;
    const bool general = format == std::chars_format::general;
    ShortestDigits shortest;
    shortest.digits[0] = '0';
    shortest.count = 1;
    if (value != 0) shortest = shortestDigits(value);
    int precision = std::max(least_precision, general ? shortest.count : shortest.count - 1 - shortest.exponent);
    const bool checked = !roundingIsSymmetric(value) || (value != 0 && !std::isnormal(value));
    if (general && !checked) {
        appendGeneralLayout(out, std::signbit(value), shortest, precision);
        return;
    }
    // Below 2^32 a unit in the last place is less than 1e-6, so no two numbers of six or more
    // decimals both read back: the shortest digits are those of the fixed form too.
    if (!general && !checked && std::fabs(value) < fixed_layout_limit) {
        appendFixedLayout(out, std::signbit(value), shortest, precision);
        return;
    }
    const int most_digits = std::numeric_limits<Real>::max_digits10;
    const int certain = std::max(least_precision, general ? most_digits : most_digits - 1 - shortest.exponent);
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

}  // namespace

void appendGeneral(std::string& out, double value) { appendNumber(out, value, std::chars_format::general); }

void appendGeneral(std::string& out, float value) { appendNumber(out, value, std::chars_format::general); }

void appendFixed(std::string& out, double value) { appendNumber(out, value, std::chars_format::fixed); }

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
