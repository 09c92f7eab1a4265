#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "network/network_input.h"

namespace wdn {

// The delimiters that separate the fields of a data line: those that end the engine's
// words (a comma is part of a word to it).
inline constexpr std::string_view field_delimiters = " \t\r";

// Views into the line they were split from; none is empty.
using FieldList = std::vector<std::string_view>;

// Clears the failed and end-of-file state and goes back to the first byte of the file.
void rewindInput(NetworkInput& input);

// The next line without its line feed and a carriage return just before it; a line of
// more than 1023 bytes is delivered in pieces of 1023, each a line, as the engine reads it.
// A read that finds nothing left delivers the empty line and fails the input; after a
// failure every read delivers the empty line. The view points into the input.
std::string_view readHeaderLine(NetworkInput& input);
std::string_view readBodyLine(NetworkInput& input);

// The text before the first ";", without surrounding blanks and tabs.
std::string_view stripComment(std::string_view text);

// Without leading and trailing blanks and tabs; no other character is removed.
std::string_view trimBlanks(std::string_view text);

// Replaces `fields` with the runs of non-delimiters of `text`, in order.
void splitFields(std::string_view text, std::string_view delimiters, FieldList& fields);

// Field i, or the empty text when the list is shorter.
std::string_view fieldText(std::span<const std::string_view> fields, size_t i);

// Field i as a number (see convertNumber), or `absent` when the list is shorter.
double fieldNumber(std::span<const std::string_view> fields, size_t i, double absent);

// The longest leading part of `text` of the form [sign] digits [. digits] [e|E [sign] digits]
// (at least one digit before the exponent) as the nearest double, "." whatever the locale;
// 0 when the text does not begin with that form. Any length is converted the same way.
double convertNumber(std::string_view text);

// Equal bytes, ASCII letters compared without their case.
bool equalIgnoringCase(std::string_view a, std::string_view b);

// Whether `text` begins with `word`, ASCII letters compared without their case: how the
// engine recognises its keywords.
bool beginsIgnoringCase(std::string_view text, std::string_view word);

}  // namespace wdn
