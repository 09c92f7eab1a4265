#include "base/number_form.h"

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

}  // namespace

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
