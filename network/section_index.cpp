/*
 * Finds the sections of the network file and delivers their data lines as fields. The first search
 * makes one pass over the file and records where each header and body lies; later searches use
 * that index. DataLines walks through the bodies of the sections whose header matches, using the
 * input's own position, so nothing else may read from the input between two calls of next. When it
 * is destroyed, the input is rewound for the next reader.
 */
#include "network/section_index.h"

#include "network/line_reader.h"
#include "network/messages.h"

namespace wdn {

namespace {

// The bytes that end a header's first word, as they end the engine's words.
constexpr std::string_view header_word_end = " \t\r";

}  // namespace

void indexSections(NetworkInput& input) {
    // The index is kept until the input is replaced by a new one, whose flag is false again.
    if (input.indexed) return;
    input.indexed = true;
    input.sections.clear();
    rewindInput(input);
    while (true) {
        const size_t line_begin = input.position;
        const std::string_view line = readHeaderLine(input);
        if (input.state == InputState::failed) break;
        const std::string_view text = stripComment(line);
        if (text.empty() || text.front() != '[') continue;
        // A body ends where the next header line begins. In "[PIPES]\n a\n[END]\n" the body of the
        // first section runs from byte 8 up to byte 11.
        if (!input.sections.empty()) input.sections.back().body_end = line_begin;
        // The engine knows a header by its first word and reads nothing after [END].
        const std::string_view header = text.substr(0, text.find_first_of(header_word_end));
        SectionSpan section;
        section.header_begin = static_cast<size_t>(header.data() - input.bytes.data());
        section.header_length = header.size();
        section.body_begin = input.position;
        // Holds for the last section; for the others the next header brings the end forward.
        section.body_end = input.bytes.size();
        input.sections.push_back(section);
        if (beginsIgnoringCase(header, network_messages::end_header)) break;
    }
    rewindInput(input);
}

std::vector<size_t> findSections(NetworkInput& input, std::string_view header) {
    indexSections(input);
    std::vector<size_t> found;
    for (size_t i = 0; i < input.sections.size(); ++i) {
        // Sections repeated under the same header are all found, in file order, and "[pipes]"
        // matches "[PIPES]".
        if (beginsIgnoringCase(sectionHeader(input, input.sections[i]), header)) found.push_back(i);
    }
    return found;
}

std::string_view sectionHeader(const NetworkInput& input, const SectionSpan& section) {
    return std::string_view(input.bytes).substr(section.header_begin, section.header_length);
}

void positionAtBody(NetworkInput& input, const SectionSpan& section) {
    input.position = section.body_begin;
    // Indexing or an earlier body may have left the input failed or at its end, and reads would
    // then deliver nothing.
    input.state = InputState::good;
}

DataLines::DataLines(NetworkInput& input, std::string_view header)
    : input_(input), sections_(findSections(input, header)) {}

DataLines::~DataLines() { rewindInput(input_); }

bool DataLines::next(FieldList& fields) {
    while (current_ < sections_.size()) {
        const SectionSpan& section = input_.sections[sections_[current_]];
        if (!positioned_) {
            positionAtBody(input_, section);
            positioned_ = true;
        }
        // The bound is compared with the start of the next line, so the header line that follows
        // is not read as data.
        while (input_.position < section.body_end) {
            const std::string_view line = readBodyLine(input_);
            if (line.empty() || line.front() == ';') continue;
            splitFields(stripComment(line), field_delimiters, fields);
            // A line with only blanks before its comment passes the test above but leaves no
            // fields, so the loop goes on.
            if (!fields.empty()) return true;
        }
        ++current_;
        positioned_ = false;
    }
    // The fields of the last line are dropped, so a caller that ignores the result sees an empty
    // list.
    fields.clear();
    return false;
}

void writeMissingSection(Console& console, std::string_view header) {
    console.error(network_messages::missing_header_before);
    console.error(header);
    console.error(network_messages::missing_header_after);
}

}  // namespace wdn
