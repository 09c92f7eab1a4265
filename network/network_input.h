#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wdn {

// After a line read: more lines may follow, the last line has been delivered, or a read
// found nothing left (every further read delivers the empty line until a rewind).
enum class InputState : uint8_t { good, end_of_file, failed };

// One section of the file. Positions are byte offsets into `NetworkInput::bytes`, so the
// input may be moved without invalidating them.
struct SectionSpan {
    size_t header_begin = 0;   // the header line's text after stripComment
    size_t header_length = 0;
    size_t body_begin = 0;     // first byte of the line after the header line
    size_t body_end = 0;       // first byte of the next header line, or the end of the file
};

// The network file, read once into memory; the line functions of the readers work on it.
struct NetworkInput {
    std::string bytes;
    size_t position = 0;  // first byte of the next line to read
    InputState state = InputState::good;

    // Every header line of the file in file order, found in one pass on first use.
    std::vector<SectionSpan> sections;
    bool indexed = false;
};

}  // namespace wdn
