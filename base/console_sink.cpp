#include "base/console_sink.h"

#include <unistd.h>

#include <iostream>

namespace wdn {

StreamConsole::StreamConsole() {
    std::cerr.setf(std::ios::unitbuf);
    std::cerr.tie(&std::cout);
}

void StreamConsole::error(std::string_view text) { std::cerr << text; }

void StreamConsole::output(std::string_view text) { std::cout << text; }

bool StreamConsole::errorIsTerminal() const { return isatty(STDERR_FILENO) == 1; }

void RecordingConsole::error(std::string_view text) {
    errors += text;
    all += text;
}

void RecordingConsole::output(std::string_view text) {
    outputs += text;
    all += text;
}

}  // namespace wdn
