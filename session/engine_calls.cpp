#include "session/engine_calls.h"

#include "toolkit/engine.h"
#include "toolkit/epanet2.h"

namespace wdn::engine_calls {

std::string engineText(int code) {
    char message[256] = {};
    ENgeterror(code, message, static_cast<int>(sizeof message) - 1);
    return message;
}

Status status(int code, int error_from) {
    if (engineFailed()) return Status::failure(ExitStatus::toolkit_error, engineFailureMessage());
    if (code >= error_from) return Status::failure(ExitStatus::toolkit_error, engineText(code));
    return {};
}

}  // namespace wdn::engine_calls
