#include "zones/zone_options.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>
#include <vector>

#include "session/hydraulic_runs.h"
#include "zones/messages.h"

namespace wdn {

namespace {

namespace text = zones_messages;

template <typename Number>
bool convertWhole(std::string_view value, Number& number) {
    if (value.empty()) return false;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    return error == std::errc() && end == value.data() + value.size();
}

std::string quoted(std::string_view before, std::string_view value) {
    return std::string(before) + std::string(value) + std::string(text::quote_end);
}

// Sets the option's value; false with the message when the value does not fit it.
bool setOption(std::string_view name, std::string_view value, ZoneOptions& options, std::string& error) {
    if (name == "--feeds") {
        if (!convertWhole(value, options.feeds) || options.feeds < 0) {
            error = quoted(text::bad_feeds, value);
            return false;
        }
    } else if (name == "--min-pressure") {
        const double& pressure = options.min_pressure;
        if (!convertWhole(value, options.min_pressure) || !std::isfinite(pressure) ||
            (pressure != 0.0 && !(pressure >= smallest_required_pressure))) {
            error = quoted(text::bad_pressure, value);
            return false;
        }
    } else if (name == "--crs") {
        constexpr std::string_view authority = "EPSG:";
        const bool named = value.size() > authority.size() &&
                           (value.substr(0, authority.size()) == authority || value.substr(0, authority.size()) == "epsg:");
        if (!named || !convertWhole(value.substr(authority.size()), options.crs_code) || options.crs_code <= 0) {
            error = quoted(text::bad_crs, value);
            return false;
        }
    } else {
        options.output_prefix = std::string(value);
    }
    return true;
}

bool takesValue(std::string_view name) {
    return name == "--feeds" || name == "--min-pressure" || name == "--output" || name == "--crs";
}

}  // namespace

ZoneCommand parseZoneOptions(int argument_count, const char* const* arguments, ZoneOptions& options,
                             std::string& error) {
    std::vector<std::string_view> operands;
    bool options_ended = false;
    for (int i = 1; i < argument_count; ++i) {
        const std::string_view argument = arguments[i];
        if (options_ended || argument.size() < 2 || argument.substr(0, 2) != "--") {
            operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        if (argument == "--help") return ZoneCommand::help;
        if (argument == "--version") return ZoneCommand::version;
        if (argument == "--check") {
            options.check = true;
            continue;
        }
        const size_t equals = argument.find('=');
        const std::string_view name = argument.substr(0, equals);
        if (!takesValue(name)) {
            error = quoted(text::unknown_option, argument);
            return ZoneCommand::misuse;
        }
        std::string_view value;
        if (equals != std::string_view::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < argument_count) {
            value = arguments[++i];
        } else {
            error = quoted(text::missing_value, name);
            return ZoneCommand::misuse;
        }
        if (!setOption(name, value, options, error)) return ZoneCommand::misuse;
    }
    if (operands.size() != 2) {
        error = std::string(text::wrong_operands);
        return ZoneCommand::misuse;
    }
    options.network_name = std::string(operands[0]);
    options.node_table_name = std::string(operands[1]);
    if (options.output_prefix.empty()) options.output_prefix = defaultOutputPrefix(options.node_table_name);
    return ZoneCommand::assess;
}

std::string defaultOutputPrefix(const std::string& node_table_name) {
    constexpr std::string_view table_suffix = ".nodes.txt";
    if (node_table_name.size() > table_suffix.size() && node_table_name.ends_with(table_suffix))
        return node_table_name.substr(0, node_table_name.size() - table_suffix.size());
    const size_t slash = node_table_name.rfind('/');
    const size_t dot = node_table_name.rfind('.');
    const bool has_extension = dot != std::string::npos && dot > 0 &&
                               (slash == std::string::npos || dot > slash + 1);
    return has_extension ? node_table_name.substr(0, dot) : node_table_name;
}

}  // namespace wdn
