/*
 * Rewrites the text of an EPANET network so that its duration is 0, in one pass over the lines.
 * Each line is copied unchanged or replaced, while three flags remember whether the pass is inside
 * [TIMES], whether that section was met, and whether a duration was written. A missing duration is
 * added where its section ends, and a missing section before [END] or at the end of the text.
 */
#include "bench/single_period.h"

#include <cctype>
#include <string_view>

namespace wdn {

namespace {

// Returns a view into the caller's text, without a copy; a blank line gives an empty view.
std::string_view trimmed(std::string_view line) {
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
    return line;
}

// EPANET compares keywords without regard to case.
bool startsWithKeyword(std::string_view line, std::string_view keyword) {
    // Also guards the indexing below. The keyword must be given in upper case, since only the
    // line's characters are converted.
    if (line.size() < keyword.size()) return false;
    for (size_t i = 0; i < keyword.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(line[i])) != keyword[i]) return false;
    // A word must end where the keyword does: "Duration 24" matches DURATION, "Durations 24" does
    // not. A section name ends with its own bracket, so text may follow it directly.
    return line.size() == keyword.size() || std::isspace(static_cast<unsigned char>(line[keyword.size()])) ||
           keyword.back() == ']';
}

}  // namespace

std::string singlePeriodText(const std::string& text) {
    // A single CRLF anywhere makes the added lines end in CRLF too.
    const std::string_view line_end = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::string out;
    out.reserve(text.size() + 64);
    bool in_times = false;
    bool times_seen = false;
    bool duration_written = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The line keeps its newline, so copying it preserves the original ending; a last line
        // without one runs to the end of the text.
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string_view line(text.data() + start, end - start);
        const std::string_view content = trimmed(line);
        if (!content.empty() && content.front() == '[') {
            // The next header closes [TIMES], so this is the last place for a missing duration:
            // [TIMES], "Report Start 0", [REPORT] gets "Duration 0" just before [REPORT].
            if (in_times && !duration_written) {
                out.append("Duration 0").append(line_end);
                duration_written = true;
            }
            in_times = startsWithKeyword(content, "[TIMES]");
            times_seen = times_seen || in_times;
            // EPANET reads nothing after [END].
            if (!times_seen && startsWithKeyword(content, "[END]")) {
                out.append("[TIMES]").append(line_end).append("Duration 0").append(line_end).append(line_end);
                times_seen = true;
            }
        }
        // Only a line that begins with the keyword is replaced; one commented out with a semicolon
        // is copied as it stands.
        if (in_times && startsWithKeyword(content, "DURATION")) {
            out.append("Duration 0").append(line_end);
            duration_written = true;
        } else {
            out.append(line);
        }
        start = end;
    }
    // Neither [TIMES] nor [END] was met. An unfinished last line is ended first, or the section
    // header would be glued to it.
    if (!times_seen) {
        if (!out.empty() && out.back() != '\n') out.append(line_end);
        out.append(line_end).append("[TIMES]").append(line_end).append("Duration 0").append(line_end);
    } else if (in_times && !duration_written) {
        if (!out.empty() && out.back() != '\n') out.append(line_end);
        out.append("Duration 0").append(line_end);
    }
    return out;
}

}  // namespace wdn
