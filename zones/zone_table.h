#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"

namespace wdn {

// One data row of a node table: the node's identifier and its zone.
struct ZoneTableRow {
    std::string id;
    int32_t zone = 0;
    int32_t line = 0;  // 1-based line of the file, for messages
};

struct ZoneTable {
    std::vector<ZoneTableRow> rows;
    int32_t type_zero_rows = 0;  // skipped: they name no node
};

// Reads the D#ID and D#zone columns of a tab-separated node table, found by their header
// names, without the rows whose D#type, when the table has that column, is 0. A file error
// with the whole message line when the file cannot be read, a column is missing, a zone is
// not an integer or no row is left.
Status readZoneTable(const std::string& file_name, ZoneTable& table);

// The same on text already in memory; `file_name` only names it in messages.
Status parseZoneTable(const std::string& file_name, const std::string& contents, ZoneTable& table);

}  // namespace wdn
