#pragma once

#include <string_view>

// Every text of the pipe table and the node table, and the messages of their writers. The
// open- and write-failure texts are the shared ones of base/console_sink.h.
namespace wdn::table_texts {

// Thirteen names; the eighth ends in a blank.
inline constexpr std::string_view pipe_table_header =
    "D#ID\tC#length\tC#diameter\tD#type\tC#flow\tD#start_id\tD#end_id\tD#start_zone \tD#end_zone\t"
    "C#xx1\tC#yy1\tC#xx2\tC#yy2\n";
inline constexpr std::string_view node_table_header = "D#ID\tC#elevation\tC#base_demand\tC#xx\tC#yy\tD#type\tD#zone\n";

// Every value of a row is followed by this; a row ends with the line end, the table with two
// empty lines.
inline constexpr std::string_view value_end = "\t";
inline constexpr std::string_view row_end = "\n";
inline constexpr std::string_view table_end = "\n\n";

// The zone written for a link end whose node has no coordinate record; its coordinate
// fields stay empty.
inline constexpr int missing_zone = -1;

// A link end whose node has no coordinate record: this, the edge index and the prompt.
inline constexpr std::string_view start_not_found = "I could not find the junction corressponding to n1 of pipe index ";
inline constexpr std::string_view end_not_found = "I could not find the junction corressponding to n2 of pipe index ";
inline constexpr std::string_view press_any_key = "\n Press any key..\n";

}  // namespace wdn::table_texts
