#pragma once

#include <string>
#include <utility>

#include "base/exit_status.h"

namespace wdn {

// What a phase, a call into the engine or a whole run hands back: success, or the exit status
// the process ends with and the message that says why.
struct Status {
    ExitStatus exit_status = ExitStatus::success;
    std::string message;

    bool ok() const { return exit_status == ExitStatus::success; }
    static Status failure(ExitStatus exit_status, std::string message) { return {exit_status, std::move(message)}; }
};

}  // namespace wdn
