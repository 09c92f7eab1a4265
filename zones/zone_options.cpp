/*
 * Turns the command line into a command and its options. Requests for help or the version are
 * looked for first; design arguments then go to their own parser, while scanOptions passes the
 * others to handlers that check and store each value. Bad input ends as misuse with the message in
 * error. The default output prefix comes last, since it depends on the node table's name.
 */
#include "zones/zone_options.h"

#include <cmath>
#include <string_view>
#include <vector>

#include "session/hydraulic_runs.h"
#include "zones/messages.h"
#include "zones/option_values.h"

namespace wdn {

namespace {

namespace text = zones_messages;

// Sets the option's value; false with the message when the value does not fit it.
bool setOption(std::string_view name, std::string_view value, ZoneOptions& options, std::string& error) {
    if (name == "--feeds") {
        // The value is stored before its range is checked, so a rejected -1 stays in the options;
        // they are not to be used after misuse.
        if (!convertWhole(value, options.feeds) || options.feeds < 0) {
            error = quotedValue(text::bad_feeds, value);
            return false;
        }
    } else if (name == "--min-pressure") {
        // Refers to the option itself, so the tests after the conversion see the new value. Zero
        // is accepted as well as anything from the smallest required pressure up.
        const double& pressure = options.min_pressure;
        if (!convertWhole(value, options.min_pressure) || !std::isfinite(pressure) ||
            (pressure != 0.0 && !(pressure >= smallest_required_pressure))) {
            error = quotedValue(text::bad_pressure, value);
            return false;
        }
    } else if (name == "--crs") {
        constexpr std::string_view authority = "EPSG:";
        // At least one character must follow the colon. The prefix may be all upper or all lower
        // case: epsg:2154 gives 2154, Epsg:2154 is refused.
        const bool named = value.size() > authority.size() &&
                           (value.substr(0, authority.size()) == authority || value.substr(0, authority.size()) == "epsg:");
        if (!named || !convertWhole(value.substr(authority.size()), options.crs_code) || options.crs_code <= 0) {
            error = quotedValue(text::bad_crs, value);
            return false;
        }
    } else {
        // Reached for --output by elimination: a name added to takesValue without a branch above
        // would end up as the output prefix.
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
    const std::string_view command = argument_count > 1 ? arguments[1] : "";
    // The word assess may be left out, so scanning starts at 1 without a command word and at 2
    // with one.
    const int first = command == "design" || command == "assess" ? 2 : 1;
    // Runs before any validation, so --help works beside faulty options. It also matches where a
    // value is expected, but not after --.
    for (int i = first; i < argument_count && std::string_view(arguments[i]) != "--"; ++i) {
        if (std::string_view(arguments[i]) == "--help") return ZoneCommand::help;
        if (std::string_view(arguments[i]) == "--version") return ZoneCommand::version;
    }
    if (command == "design")
        return parseDesignOptions(argument_count, arguments, first, options.design, error) ? ZoneCommand::design
                                                                                          : ZoneCommand::misuse;
    std::vector<std::string_view> operands;
    const OptionHandlers handlers = {
        [&](std::string_view name) {
            if (name != "--check") return false;
            options.check = true;
            return true;
        },
        takesValue,
        [&](std::string_view name, std::string_view value, std::string& message) {
            return setOption(name, value, options, message);
        },
    };
    if (!scanOptions(argument_count, arguments, first, handlers, operands, error)) return ZoneCommand::misuse;
    if (operands.size() != 2) {
        error = std::string(text::wrong_operands);
        return ZoneCommand::misuse;
    }
    options.network_name = std::string(operands[0]);
    options.node_table_name = std::string(operands[1]);
    // An empty --output value counts as not given.
    if (options.output_prefix.empty()) options.output_prefix = defaultOutputPrefix(options.node_table_name);
    return ZoneCommand::assess;
}

std::string defaultOutputPrefix(const std::string& node_table_name) {
    constexpr std::string_view table_suffix = ".nodes.txt";
    // The name must be longer than the suffix, so the prefix is not left empty: net.nodes.txt
    // gives net.
    if (node_table_name.size() > table_suffix.size() && node_table_name.ends_with(table_suffix))
        return node_table_name.substr(0, node_table_name.size() - table_suffix.size());
    const size_t slash = node_table_name.rfind('/');
    const size_t dot = node_table_name.rfind('.');
    // The dot must lie in the last path component and not begin it: data/t.csv gives data/t, while
    // a.b/table and data/.table stay whole.
    const bool has_extension = dot != std::string::npos && dot > 0 &&
                               (slash == std::string::npos || dot > slash + 1);
    return has_extension ? node_table_name.substr(0, dot) : node_table_name;
}

}  // namespace wdn
