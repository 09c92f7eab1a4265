#pragma once

#include <string_view>

// Every text that the engine layer produces.
namespace wdn::toolkit_messages {

// Followed by the description of the fault.
inline constexpr std::string_view engine_failed = "\nThe EPANET engine failed: ";

// Descriptions of the two ways the engine's own C library stops the program; wasm2c's runtime
// describes the other faults.
inline constexpr std::string_view engine_aborted = "the engine called abort()";
inline constexpr std::string_view engine_exited = "the engine called exit()";

}  // namespace wdn::toolkit_messages
