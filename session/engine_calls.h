#pragma once

// Inside the session module only: EPANET's codes turned into statuses.

#include <string>

#include "base/status.h"

namespace wdn::engine_calls {

// EPANET's codes below this are warnings.
inline constexpr int first_error_code = 100;

// The engine's text for `code`.
std::string engineText(int code);

// Success for a code below `error_from`; otherwise exit status 5 with the engine's failure
// message once it has failed, else the engine's text for the code.
Status status(int code, int error_from = first_error_code);

// status() for the code of ENopen, except that a report file the engine cannot create is no
// fault of the network: exit status 2, as for any output that cannot be written.
Status openingStatus(int code, int error_from = first_error_code);

}  // namespace wdn::engine_calls
