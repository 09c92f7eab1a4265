/*
 * Turns EPANET's return codes into statuses, asking first whether the engine has failed, since its
 * own message then outranks the code's.
 */
#include "session/engine_calls.h"

#include "toolkit/engine.h"
#include "toolkit/epanet2.h"

namespace wdn::engine_calls {

std::string engineText(int code) {
    // Zeroed and offered one byte short, so the text stays terminated even when 255 bytes are
    // filled.
    char message[256] = {};
    ENgeterror(code, message, static_cast<int>(sizeof message) - 1);
    return message;
}

Status status(int code, int error_from) {
    if (engineFailed()) return Status::failure(ExitStatus::toolkit_error, engineFailureMessage());
    if (code >= error_from) return Status::failure(ExitStatus::toolkit_error, engineText(code));
    return {};
}

Status openingStatus(int code, int error_from) {
    constexpr int report_file_error_code = 303;
    Status opened = status(code, error_from);
    if (!opened.ok() && !engineFailed() && code == report_file_error_code) opened.exit_status = ExitStatus::file_error;
    return opened;
}

}  // namespace wdn::engine_calls
