#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "base/console_sink.h"
#include "network/line_reader.h"
#include "network/network_input.h"

namespace wdn {

// Finds every header line (a line whose text after stripComment begins with "[") in one
// pass, up to the first [END]; later calls do nothing. A header is the line's first word. A
// section runs from the line after its header line to the next header line or the end of
// the file.
void indexSections(NetworkInput& input);

// The positions in `input.sections` of the sections whose header begins with `header`,
// ASCII letters compared without their case, in file order.
std::vector<size_t> findSections(NetworkInput& input, std::string_view header);

std::string_view sectionHeader(const NetworkInput& input, const SectionSpan& section);

// Makes the next body read deliver the section's first line; the section's lines are
// read while `input.position` is below `section.body_end`.
void positionAtBody(NetworkInput& input, const SectionSpan& section);

// The data lines of every section with one header, in file order: lines that are not
// empty, do not begin with ";" and keep at least one field after stripComment.
class DataLines {
public:
    DataLines(NetworkInput& input, std::string_view header);
    ~DataLines();
    DataLines(const DataLines&) = delete;
    DataLines& operator=(const DataLines&) = delete;

    // False when the file has no section with the header.
    bool found() const { return !sections_.empty(); }

    // The fields of the next data line, split on the field delimiters; false after the last.
    bool next(FieldList& fields);

    // The position in `input.sections` of the section of the line `next` delivered last.
    size_t section() const { return sections_[current_]; }

private:
    NetworkInput& input_;
    std::vector<size_t> sections_;
    size_t current_ = 0;  // position in `sections_` of the section being read
    bool positioned_ = false;
};

// The missing-section message for `header`.
void writeMissingSection(Console& console, std::string_view header);

}  // namespace wdn
