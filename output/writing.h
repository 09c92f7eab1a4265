#pragma once

#include <string>

#include "base/status.h"
#include "base/text_output.h"

namespace wdn {

// A writer's status for text formatted before its file was opened: success when the file
// opened and all of the text reached it, otherwise a file error with wdnpart's open or
// write failure text as its message.
Status finishWriting(const std::string& file_name, bool opened, TextOutput& formatted);

}  // namespace wdn
