/*
 * Turns the bytes of the network file into lines, fields and numbers. A read takes the line at the
 * input's position, moves the position past it and updates the state that tells the caller when to
 * stop. The text functions then narrow that line without copying: the comment and outer blanks go
 * first, the rest is split at delimiters, and single fields are converted. The views stay valid
 * only while the bytes of the input are left unchanged.
 */
#include "network/line_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "base/number_form.h"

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
    // The engine reads a file in pieces of at most this many bytes, each piece a line of its
    // own; the reader delivers the same lines.
    constexpr size_t engine_line_bytes = 1023;
    // One byte more than a piece is searched, so a line of exactly 1023 bytes with its line feed
    // comes out whole. With 1024 bytes and no line feed among them, 1023 are delivered and the
    // next read starts at the last of them.
    const size_t scanned = std::min(bytes.size() - begin, engine_line_bytes + 1);
    const void* found = std::memchr(bytes.data() + begin, '\n', scanned);
    size_t end;
    if (found == nullptr && scanned > engine_line_bytes) {
        end = begin + engine_line_bytes;
        input.position = end;
    } else if (found == nullptr) {
        end = bytes.size();
        input.position = end;
        // A last line without a line feed is still delivered; the read after it fails. When the
        // file ends in a line feed, the state stays good until that failing read.
        input.state = InputState::end_of_file;
    } else {
        end = static_cast<size_t>(static_cast<const char*>(found) - bytes.data());
        input.position = end + 1;
        if (end > begin && bytes[end - 1] == '\r') --end;
    }
    return std::string_view(bytes).substr(begin, end - begin);
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Bit c set for every delimiter byte c.
struct ByteSet {
    uint64_t words[4] = {0, 0, 0, 0};
    explicit ByteSet(std::string_view members) {
        for (char c : members) {
            const auto b = static_cast<unsigned char>(c);
            // The upper two bits of the byte choose the word and the lower six the bit: 'a' (97)
            // is bit 33 of word 1. The unsigned conversion keeps bytes above 127 from giving a
            // negative index.
            words[b >> 6] |= uint64_t{1} << (b & 63);
        }
    }
    bool contains(char c) const {
        const auto b = static_cast<unsigned char>(c);
        return (words[b >> 6] >> (b & 63)) & 1;
    }
};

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
        // Returning here, after the delimiters are skipped, keeps trailing ones from adding an
        // empty field.
        if (i == n) return;
        const size_t start = i;
        while (i < n && !delimiter.contains(text[i])) ++i;
        fields.push_back(text.substr(start, i - start));
    }
}

std::string_view fieldText(std::span<const std::string_view> fields, size_t i) {
    return i < fields.size() ? fields[i] : std::string_view();
}

double fieldNumber(std::span<const std::string_view> fields, size_t i, double absent) {
    // Only a field that is not there gives `absent`; one that is there but does not begin with a
    // number gives 0.
    return i < fields.size() ? convertNumber(fields[i]) : absent;
}

double convertNumber(std::string_view text) {
    const NumberForm form = scanNumberForm(text);
    if (form.length == 0) return 0.0;
    double value = 0.0;
    // std::from_chars accepts no leading plus sign, so the conversion starts at the mantissa and
    // the sign is applied at the end.
    const auto result = std::from_chars(text.data() + form.mantissa_begin, text.data() + form.length, value,
                                        std::chars_format::general);
    // Out of range covers both too large and too small and leaves the value unset, so the
    // magnitude from the scan picks infinity or 0.
    if (result.ec == std::errc::result_out_of_range) {
        value = form.magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (result.ec != std::errc()) {
        value = 0.0;
    }
    return form.negative ? -value : value;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

bool beginsIgnoringCase(std::string_view text, std::string_view word) {
    return text.size() >= word.size() && equalIgnoringCase(text.substr(0, word.size()), word);
}

}  // namespace wdn
