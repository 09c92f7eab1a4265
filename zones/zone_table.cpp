/*
 * Turns a tab-separated node table into rows of node id, zone number and line number.
 * readZoneTable loads the whole file into memory and hands it to parseZoneTable, which takes the
 * first line that is not empty as the header, finds the columns by name and stops at the first row
 * it cannot use. Failures come back as a file error with a message ready to print; the table is to
 * be used only when the status is ok, as it may hold the rows read up to the failure.
 */
#include "zones/zone_table.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/input_file.h"
#include "zones/messages.h"

namespace wdn {

namespace {

namespace text = zones_messages;

constexpr std::string_view id_column = "D#ID";
constexpr std::string_view zone_column = "D#zone";
constexpr std::string_view type_column = "D#type";
constexpr std::string_view type_of_no_node = "0";

// Empty fields are kept so that positions still match the header: "a", two tabs and "b" give three
// fields. The views point into the caller's text, which must outlive them.
std::vector<std::string_view> splitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    return fields;
}

// Tables written on Windows end their lines in CR LF.
std::string_view withoutCarriageReturn(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

int findColumn(const std::vector<std::string_view>& header, std::string_view name) {
    for (size_t i = 0; i < header.size(); ++i)
        if (header[i] == name) return static_cast<int>(i);
    return -1;
}

// A node table that cannot be read or does not fit: exit status 2, no file written.
Status tableError(std::string message) { return Status::failure(ExitStatus::file_error, std::move(message)); }

std::string lineMessage(const std::string& file_name, int32_t line) {
    return std::string(text::error_prefix) + file_name + std::string(text::table_line) + std::to_string(line);
}

}  // namespace

Status parseZoneTable(const std::string& file_name, const std::string& contents, ZoneTable& table) {
    table.rows.clear();
    table.type_zero_rows = 0;
    std::string_view rest = contents;
    int32_t line_number = 0;
    int id_index = -1;
    int zone_index = -1;
    int type_index = -1;
    bool header_seen = false;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = withoutCarriageReturn(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        // Empty lines are counted before they are skipped, so the number in a message is the one
        // an editor shows.
        ++line_number;
        if (line.empty()) continue;
        const std::vector<std::string_view> fields = splitTabs(line);
        if (!header_seen) {
            header_seen = true;
            id_index = findColumn(fields, id_column);
            zone_index = findColumn(fields, zone_column);
            type_index = findColumn(fields, type_column);
            // The id column is named first when both are missing. The type column is optional, and
            // its index then stays -1.
            const std::string_view missing = id_index < 0 ? id_column : zone_index < 0 ? zone_column : "";
            if (!missing.empty()) {
                return tableError(std::string(text::error_prefix) + file_name + std::string(text::table_no_column) +
                                  std::string(missing) + "\n");
            }
            continue;
        }
        // A row may be short as long as it reaches both required columns. With the id at 0 and the
        // zone at 3, a row of three fields is refused and the zone column named.
        const int needed = std::max(id_index, zone_index);
        if (static_cast<int>(fields.size()) <= needed) {
            return tableError(lineMessage(file_name, line_number) + std::string(text::table_too_few_fields) +
                              std::string(static_cast<int>(fields.size()) <= id_index ? id_column : zone_column) + "\n");
        }
        // A row that ends before the type column counts as a node. Rows of type 0 are skipped
        // before their zone is parsed, so that field may hold anything.
        if (type_index >= 0 && static_cast<int>(fields.size()) > type_index && fields[type_index] == type_of_no_node) {
            ++table.type_zero_rows;
            continue;
        }
        const std::string_view zone_text = fields[zone_index];
        ZoneTableRow row;
        row.id = std::string(fields[id_index]);
        row.line = line_number;
        const auto [zone_end, zone_error] =
            std::from_chars(zone_text.data(), zone_text.data() + zone_text.size(), row.zone);
        // The number must fill the whole field: "3a" stops early and is refused, as are " 3", "+3"
        // and values too large for the zone's type.
        if (zone_text.empty() || zone_error != std::errc() || zone_end != zone_text.data() + zone_text.size()) {
            return tableError(lineMessage(file_name, line_number) + std::string(text::table_bad_zone_before) +
                              std::string(zone_text) + std::string(text::table_bad_zone_after));
        }
        table.rows.push_back(std::move(row));
    }
    // Also reached when the file has no header at all, only a header, or nothing but type 0 rows.
    if (table.rows.empty()) return tableError(std::string(text::error_prefix) + file_name + std::string(text::table_empty));
    return {};
}

Status readZoneTable(const std::string& file_name, ZoneTable& table) {
    const auto cannot_open = [&] {
        return tableError(std::string(text::error_prefix) + std::string(text::table_cannot_open) + file_name + "\n");
    };
    // Only a regular file, read with plain reads: a FIFO would block, a device never end, and a
    // stream's iterator throws on a file that opens but cannot be read (a folder).
    const int descriptor = openRegularInput(file_name);
    if (descriptor < 0) return cannot_open();
    std::string contents;
    bool read_whole = true;
    char buffer[1 << 16];
    while (true) {
        const ssize_t count = read(descriptor, buffer, sizeof buffer);
        // A read interrupted by a signal is tried again; a count of 0 is the end of the file, and
        // other negative counts are errors.
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            read_whole = count == 0;
            break;
        }
        contents.append(buffer, static_cast<size_t>(count));
    }
    close(descriptor);
    // A file that broke off in the middle is never parsed, since its missing rows would look like
    // nodes without a zone.
    if (!read_whole) return cannot_open();
    return parseZoneTable(file_name, contents, table);
}

}  // namespace wdn
