/*
 * Turns the program's positional arguments into the run parameters and output names, and writes
 * the usage text. Numbers share one path: leading blanks are skipped, the longest numeric prefix
 * is measured, and that prefix alone goes to std::from_chars, which ignores the locale. The
 * conversions report no error: text without a number gives 0 and parsing goes on, so only too few
 * arguments make parseCommandLine return false.
 */
#include "app/command_line.h"

#include <charconv>
#include <string>
#include <system_error>

#include "app/messages.h"
#include "base/number_form.h"

namespace wdn {

namespace {

constexpr int argument_count_needed = 8;  // the program path and seven values

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view skipBlanks(std::string_view text) {
    size_t start = 0;
    while (start < text.size() && isBlank(text[start])) ++start;
    return text.substr(start);
}

// Returns a length, not a position; `from` may equal the text's size, which gives 0.
size_t countDigits(std::string_view text, size_t from) {
    size_t end = from;
    while (end < text.size() && isDigit(text[end])) ++end;
    return end - from;
}

// from_chars takes a minus sign but no plus sign; the stream extraction takes both.
size_t signLength(std::string_view text) {
    return !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
}

template <typename Number>
Number convertPrefix(std::string_view number_text) {
    if (!number_text.empty() && number_text[0] == '+') number_text.remove_prefix(1);
    Number value{};
    const auto [end, error] = std::from_chars(number_text.data(), number_text.data() + number_text.size(), value);
    // An out-of-range number leaves an error code, so 99999999999 as int32_t gives 0 rather than a
    // clamped value.
    if (error != std::errc() || end != number_text.data() + number_text.size()) return Number{};
    return value;
}

}  // namespace

int32_t convertInteger(std::string_view argument) {
    const std::string_view text = skipBlanks(argument);
    const size_t sign = signLength(text);
    const size_t digits = countDigits(text, sign);
    if (digits == 0) return 0;
    // For "  +12abc" the sign is 1 and the digits 2, so "+12" is converted to 12; "2.7" stops at
    // the point and gives 2.
    return convertPrefix<int32_t>(text.substr(0, sign + digits));
}

float convertFloat(std::string_view argument) {
    const std::string_view text = skipBlanks(argument);
    // An exponent counts only when a digit follows it: "1.5e" has length 3 and converts as 1.5.
    const NumberForm form = scanNumberForm(text);
    if (form.length == 0) return 0.0f;
    return convertPrefix<float>(text.substr(0, form.length));
}

// The suffixes go after the full input name, extension included: net.inp gives net.inp.pipes.txt.
OutputNames formOutputNames(const std::string& input_name) {
    OutputNames names;
    names.network_copy_name = input_name + std::string(app_messages::network_copy_suffix);
    names.pipe_table_name = input_name + std::string(app_messages::pipe_table_suffix);
    names.node_table_name = input_name + std::string(app_messages::node_table_suffix);
    return names;
}

bool parseCommandLine(int argument_count, const char* const* arguments, RunParameters& parameters,
                      OutputNames& names) {
    // The count includes the program path, so 8 is the least that makes arguments[7] readable
    // below.
    if (argument_count < argument_count_needed) return false;
    parameters.input_name = arguments[1];
    parameters.nparts = convertInteger(arguments[2]);
    parameters.edge_weight_type = convertInteger(arguments[3]);
    parameters.node_weight_type = convertInteger(arguments[4]);
    parameters.pump_diameter_factor = convertFloat(arguments[5]);
    parameters.algorithm = convertInteger(arguments[6]);
    parameters.asymmetry = convertFloat(arguments[7]);
    names = formOutputNames(parameters.input_name);
    return true;
}

void printUsage(Console& console, std::string_view program_path) {
    std::string usage(app_messages::usage_before_program);
    usage += program_path;
    usage += app_messages::usage_after_program;
    for (const app_messages::UsageLine& line : app_messages::usage_lines) {
        usage += line.text;
        // Zero is a value to print, hence >= 0; lines marked -1 carry their own line end.
        if (line.value >= 0) usage += std::to_string(line.value) + '\n';
    }
    console.error(usage);
}

}  // namespace wdn
