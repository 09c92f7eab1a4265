/*
 * Walks the argument list once, sorting operands from options through the caller's handlers, and
 * stops at the first error. The operands are views into the arguments, which must outlive them.
 */
#include "zones/option_values.h"

namespace wdn {

bool scanOptions(int argument_count, const char* const* arguments, int first, const OptionHandlers& handlers,
                 std::vector<std::string_view>& operands, std::string& error) {
    bool options_ended = false;
    for (int i = first; i < argument_count; ++i) {
        const std::string_view argument = arguments[i];
        // A lone "-" or "-x" counts as an operand.
        if (options_ended || argument.size() < 2 || argument.substr(0, 2) != "--") {
            operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        const size_t equals = argument.find('=');
        const std::string_view name = argument.substr(0, equals);
        // A flag written with "=" is not accepted as a flag and goes on to the value test.
        if (equals == std::string_view::npos && handlers.is_flag(name)) continue;
        if (!handlers.takes_value(name)) {
            error = quotedValue(zones_messages::unknown_option, argument);
            return false;
        }
        std::string_view value;
        if (equals != std::string_view::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < argument_count) {
            // Takes the next argument whatever it begins with, and moves past it.
            value = arguments[++i];
        } else {
            error = quotedValue(zones_messages::missing_value, name);
            return false;
        }
        if (!handlers.set(name, value, error)) return false;
    }
    return true;
}

}  // namespace wdn
