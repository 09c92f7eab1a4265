/*
 * Reads the command line of a design request into DesignOptions and checks each value's range.
 * parseDesignOptions hands scanOptions two callbacks: takesValue names the options that carry a
 * value, and setOption converts and stores one, answering with a complaint or an empty text. Rules
 * that span several arguments, such as the operand count and the choice between zone count and
 * zone size, are checked once the scan is through. Fields are written as options are met, so after
 * a failure the options may be partly changed.
 */
#include "zones/design_options.h"

#include <cmath>
#include <string_view>
#include <vector>

#include "zones/design_texts.h"
#include "zones/option_values.h"
#include "zones/zone_hydraulics.h"

namespace wdn {

namespace {

namespace text = design_texts;

constexpr double largest_balance = 10.0;
// Ten years: beyond it the engine's clock in seconds would not hold the duration.
constexpr double longest_duration_hours = 87600.0;

// The finite test is needed besides the lower bound, since infinity would pass `number >= lowest`.
bool finiteAtLeast(std::string_view value, double lowest, double& number) {
    return convertWhole(value, number) && std::isfinite(number) && number >= lowest;
}

// Both bounds are inclusive and may be equal: 50:50 passes, 50:40 and 0:40 do not.
bool readSizeRange(std::string_view value, DesignOptions& options) {
    const size_t colon = value.find(':');
    if (colon == std::string_view::npos) return false;
    return convertWhole(value.substr(0, colon), options.size_min) &&
           convertWhole(value.substr(colon + 1), options.size_max) && options.size_min >= 1 &&
           options.size_min <= options.size_max;
}

// The message for a value that does not fit its option, or nothing when it fits.
std::string_view setOption(std::string_view name, std::string_view value, DesignOptions& options) {
    if (name == "--zones") return convertWhole(value, options.zones) && options.zones >= 1 ? "" : text::bad_zones;
    if (name == "--zone-size") return readSizeRange(value, options) ? "" : text::bad_size;
    if (name == "--max-inlets")
        return convertWhole(value, options.max_inlets) && options.max_inlets >= 1 ? "" : text::bad_inlets;
    // Zero is let through as the request for the default; values between zero and
    // smallest_required_pressure are refused.
    if (name == "--min-pressure")
        return finiteAtLeast(value, 0.0, options.min_pressure) &&
                       (options.min_pressure == 0.0 || options.min_pressure >= smallest_required_pressure)
                   ? ""
                   : text::bad_pressure;
    // Zero is refused here although the field's default of 0 means no trunk: to have none, the
    // option is left out.
    if (name == "--trunk-diameter")
        return finiteAtLeast(value, 0.0, options.trunk_diameter) && options.trunk_diameter > 0.0 ? "" : text::bad_trunk;
    if (name == "--balance")
        return finiteAtLeast(value, 0.0, options.balance) && options.balance <= largest_balance ? "" : text::bad_balance;
    // Zero hours pass, but a negative value does not, so the network's own duration is had by
    // leaving the option out.
    if (name == "--duration")
        return finiteAtLeast(value, 0.0, options.duration_hours) && options.duration_hours <= longest_duration_hours
                   ? ""
                   : text::bad_duration;
    if (name == "--seed") return convertWhole(value, options.seed) ? "" : text::bad_seed;
    // Reached by every name not tested above. A name added to takesValue needs its own branch
    // before this line, or its value would end up as the output prefix.
    options.output_prefix = std::string(value);
    return "";
}

bool takesValue(std::string_view name) {
    for (const std::string_view known : {"--zones", "--zone-size", "--max-inlets", "--min-pressure", "--trunk-diameter",
                                         "--balance", "--duration", "--seed", "--output"})
        if (name == known) return true;
    return false;
}

}  // namespace

bool parseDesignOptions(int argument_count, const char* const* arguments, int first, DesignOptions& options,
                        std::string& error) {
    std::vector<std::string_view> operands;
    bool zones_given = false;
    bool size_given = false;
    const OptionHandlers handlers = {
        [](std::string_view) { return false; },
        takesValue,
        [&](std::string_view name, std::string_view value, std::string& message) {
            const std::string_view complaint = setOption(name, value, options);
            if (!complaint.empty()) {
                message = quotedValue(complaint, value);
                return false;
            }
            // Noted apart from the values, because the check after the scan asks whether an option
            // was given. Repeating an option leaves its flag set.
            zones_given = zones_given || name == "--zones";
            size_given = size_given || name == "--zone-size";
            return true;
        },
    };
    if (!scanOptions(argument_count, arguments, first, handlers, operands, error)) return false;
    if (operands.size() != 1) {
        error = std::string(text::wrong_operands);
        return false;
    }
    // Equal flags mean both or neither, and exactly one of the two options must set the number of
    // zones.
    if (zones_given == size_given) {
        error = std::string(zones_given ? text::both_counts : text::no_count);
        return false;
    }
    options.network_name = std::string(operands[0]);
    // Has to follow the scan and the operand check, since the network name is known only then.
    if (options.output_prefix.empty()) options.output_prefix = options.network_name;
    return true;
}

}  // namespace wdn
