/*
 * Appends the values of a row to a TextOutput, closing each one with value_end, so three fields
 * give three tabs, the last one included.
 */
#pragma once

// One value of a table row and the tab that follows it.

#include <cstdint>
#include <string_view>

#include "output/table_texts.h"
#include "base/text_output.h"

namespace wdn {

inline void textField(TextOutput& table, std::string_view value) {
    table.text(value);
    table.text(table_texts::value_end);
}

inline void numberField(TextOutput& table, double value) {
    table.general(value);
    table.text(table_texts::value_end);
}

inline void numberField(TextOutput& table, float value) {
    table.general(value);
    table.text(table_texts::value_end);
}

inline void integerField(TextOutput& table, int64_t value) {
    table.integer(value);
    table.text(table_texts::value_end);
}

// Writes the tab alone, so that the values after the gap stay in their columns.
inline void emptyField(TextOutput& table) { table.text(table_texts::value_end); }

}  // namespace wdn
