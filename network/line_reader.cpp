#include "network/line_reader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "network/network_tables.h"

namespace wdn {

namespace {

std::string_view readLine(NetworkInput& input) {
    if (input.state != InputState::good) {
        input.state = InputState::failed;
        return {};
    }
    const std::string& bytes = input.bytes;
    const size_t begin = input.position;
    if (begin >= bytes.size()) {
        input.state = InputState::failed;
        return {};
    }
    const void* found = std::memchr(bytes.data() + begin, '\n', bytes.size() - begin);
    size_t end;
    if (found == nullptr) {
        end = bytes.size();
        input.position = end;
        input.state = InputState::end_of_file;
    } else {
        end = static_cast<size_t>(static_cast<const char*>(found) - bytes.data());
        input.position = end + 1;
        if (end > begin && bytes[end - 1] == '\r') --end;
    }
    return std::string_view(bytes).substr(begin, end - begin);
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Bit c set for every delimiter byte c.
struct ByteSet {
    uint64_t words[4] = {0, 0, 0, 0};
    explicit ByteSet(std::string_view members) {
        for (char c : members) {
            const auto b = static_cast<unsigned char>(c);
            words[b >> 6] |= uint64_t{1} << (b & 63);
        }
    }
    bool contains(char c) const {
        const auto b = static_cast<unsigned char>(c);
        return (words[b >> 6] >> (b & 63)) & 1;
    }
};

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

void rewindInput(NetworkInput& input) {
    input.state = InputState::good;
    input.position = 0;
}

std::string_view readHeaderLine(NetworkInput& input) { return readLine(input); }

std::string_view readBodyLine(NetworkInput& input) { return readLine(input); }

std::string_view trimBlanks(std::string_view text) {
    size_t first = 0;
    while (first < text.size() && isBlank(text[first])) ++first;
    size_t last = text.size();
    while (last > first && isBlank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

std::string_view stripComment(std::string_view text) {
    const size_t comment = text.find(';');
    return trimBlanks(comment == std::string_view::npos ? text : text.substr(0, comment));
}

void splitFields(std::string_view text, std::string_view delimiters, FieldList& fields) {
    fields.clear();
    const ByteSet delimiter(delimiters);
    size_t i = 0;
    const size_t n = text.size();
    while (true) {
        while (i < n && delimiter.contains(text[i])) ++i;
        if (i == n) return;
        const size_t start = i;
        while (i < n && !delimiter.contains(text[i])) ++i;
        fields.push_back(text.substr(start, i - start));
    }
}

std::string_view fieldText(std::span<const std::string_view> fields, size_t i) {
    return i < fields.size() ? fields[i] : std::string_view();
}

double fieldNumber(std::span<const std::string_view> fields, size_t i) {
    return i < fields.size() ? convertNumber(fields[i]) : missing_number;
}

double convertNumber(std::string_view text) {
    const size_t n = text.size();
    size_t p = 0;
    bool negative = false;
    if (p < n && (text[p] == '+' || text[p] == '-')) {
        negative = text[p] == '-';
        ++p;
    }
    const size_t mantissa_begin = p;
    // Decimal position of the first significant digit, for values beyond the double range.
    int64_t magnitude = 0;
    bool significant = false;
    size_t digits = 0;
    while (p < n && isDigit(text[p])) {
        if (text[p] != '0') significant = true;
        if (significant) magnitude = addSaturated(magnitude, 1);
        ++p;
        ++digits;
    }
    if (p < n && text[p] == '.') {
        size_t q = p + 1;
        while (q < n && isDigit(text[q])) {
            if (!significant) {
                if (text[q] != '0') significant = true;
                else magnitude = addSaturated(magnitude, -1);
            }
            ++q;
            ++digits;
        }
        if (digits > 0) p = q;
    }
    if (digits == 0) return 0.0;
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
            magnitude = addSaturated(magnitude, exponent_negative ? -exponent : exponent);
            p = q;
        }
    }
    double value = 0.0;
    const char* first = text.data() + mantissa_begin;
    const auto result = std::from_chars(first, text.data() + p, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (result.ec != std::errc()) {
        value = 0.0;
    }
    return negative ? -value : value;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

}  // namespace wdn
