#pragma once

#include <charconv>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "zones/messages.h"

namespace wdn {

// A command-line value that must be a number as a whole, with nothing before or after it.
template <typename Number>
bool convertWhole(std::string_view value, Number& number) {
    if (value.empty()) return false;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    return error == std::errc() && end == value.data() + value.size();
}

// The message text `before`, the value and the closing quote with the line end.
inline std::string quotedValue(std::string_view before, std::string_view value) {
    return std::string(before) + std::string(value) + std::string(zones_messages::quote_end);
}

// What a command does with its options while they are read.
struct OptionHandlers {
    std::function<bool(std::string_view name)> is_flag;      // an option without a value
    std::function<bool(std::string_view name)> takes_value;  // an option with one
    // Sets an option; false with the message when the value does not fit it.
    std::function<bool(std::string_view name, std::string_view value, std::string& error)> set;
};

// Reads the arguments from `first` on: options anywhere, their values as --name=value or
// --name value, "--" ending them; the other arguments are the operands. False with the
// message for an unknown option, a missing value or a value the handler refuses.
bool scanOptions(int argument_count, const char* const* arguments, int first, const OptionHandlers& handlers,
                 std::vector<std::string_view>& operands, std::string& error);

}  // namespace wdn
