#pragma once

#include <string_view>

// Every fixed text of the rewritten network file besides the section headers.
namespace wdn::network_copy_texts {

inline constexpr std::string_view field_separator = "\t";
inline constexpr std::string_view line_end = "\t;\n";
// Tanks, pumps and valves carry one more empty field before the line end.
inline constexpr std::string_view line_end_with_empty_field = "\t\t;\n";
inline constexpr std::string_view header_end = "\n";
inline constexpr std::string_view short_closing = "\n";
inline constexpr std::string_view long_closing = "\n\n";

// Before the line of a coordinate added by completion, followed by the identifier and a
// line end.
inline constexpr std::string_view added_coordinate_comment =
    ";MISSING COORDINATE value below is an assumed to be the mean of others comment that line if undesired. ";

// A stored section: this, its keyword, a line end, its body and the closing.
inline constexpr std::string_view stored_opening = "\n\n";
inline constexpr std::string_view stored_closing = "\n\n\n";

}  // namespace wdn::network_copy_texts
