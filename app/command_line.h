#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/console_sink.h"
#include "base/run_parameters.h"

namespace wdn {

// Fills the run parameters from the seven positional arguments (extra ones are ignored)
// and forms the output names; false, with nothing set, when fewer than seven follow the
// program path.
bool parseCommandLine(int argument_count, const char* const* arguments, RunParameters& parameters,
                      OutputNames& names);

// The sixteen lines of the usage screen on standard error.
void printUsage(Console& console, std::string_view program_path);

// One argument as the formatted extraction of a single value would read it, whatever the
// user's locale: leading blanks skipped, the longest leading number converted, anything
// after it ignored; 0 when no number can be read or it does not fit the type.
int32_t convertInteger(std::string_view argument);
float convertFloat(std::string_view argument);

OutputNames formOutputNames(const std::string& input_name);

}  // namespace wdn
