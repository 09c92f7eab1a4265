/*
 * Turns the outcome of opening and finishing a file into one Status; `finish` runs only when the
 * file opened.
 */
#include "output/writing.h"

#include "base/console_sink.h"

namespace wdn {

Status finishWriting(const std::string& file_name, bool opened, TextOutput& formatted) {
    if (!opened) return Status::failure(ExitStatus::file_error, openFailureText(file_name));
    if (!formatted.finish()) return Status::failure(ExitStatus::file_error, writeFailureText(file_name));
    return {};
}

}  // namespace wdn
