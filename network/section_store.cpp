/*
 * Carries chosen sections of the input into the network copy as text instead of parsing them into
 * records. The entries must exist first: captureStoredSections fills those that
 * buildSectionKeywords appended and adds none. Each body comes from captureSection, which moves
 * the input's read position and rewinds it after reading.
 */
#include "network/section_store.h"

#include <algorithm>
#include <vector>

#include "network/line_reader.h"
#include "network/messages.h"
#include "network/reading_phase.h"
#include "network/section_index.h"

namespace wdn {

namespace text = network_messages;

void buildSectionKeywords(NetworkTables& network) {
    for (std::string_view keyword : text::stored_keywords) {
        SectionText& entry = network.sections.emplace_back();
        entry.keyword = keyword;
    }
}

void captureStoredSections(NetworkInput& input, NetworkTables& network, Console& console) {
    std::vector<SectionText>& entries = network.sections;
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& keyword = entries[i].keyword;
        auto same_keyword = [&](const SectionText& other) { return other.keyword == keyword; };
        // The number of earlier entries with this keyword picks the section. With two entries for
        // a keyword and three such sections in the file, the first takes section 0 and the last
        // takes 1 and 2.
        const auto rank = static_cast<size_t>(std::count_if(entries.begin(), entries.begin() + i, same_keyword));
        const bool is_last = std::none_of(entries.begin() + i + 1, entries.end(), same_keyword);
        entries[i].body = captureSection(input, console, keyword, rank, is_last);
    }
}

std::string captureSection(NetworkInput& input, Console& console, std::string_view keyword,
                           size_t first_section, bool takes_later_sections) {
    const std::vector<size_t> found = findSections(input, keyword);
    if (found.empty()) {
        writeMissingSection(console, keyword);
        return {};
    }
    // The header occurs, but in fewer sections than this entry needs: its body stays empty,
    // without a message.
    if (first_section >= found.size()) return {};
    const size_t end = takes_later_sections ? found.size() : first_section + 1;

    std::string body(keyword);
    body += text::captured_prefix;
    for (size_t k = first_section; k < end; ++k) {
        const SectionSpan section = input.sections[found[k]];
        positionAtBody(input, section);
        // Empty lines are kept only when a later line of the same section follows them.
        size_t held_empty_lines = 0;
        while (input.position < section.body_end) {
            const std::string_view line = readBodyLine(input);
            if (line.empty()) {
                ++held_empty_lines;
                continue;
            }
            // The lines a, empty, b, empty give "a\n\nb\n": the final empty line is still held
            // when the section ends and is dropped.
            for (; held_empty_lines > 0; --held_empty_lines) body += text::captured_line_end;
            body += line;
            body += text::captured_line_end;
        }
    }
    body += text::captured_suffix;
    rewindInput(input);
    return body;
}

}  // namespace wdn
