#pragma once

#include <string_view>

#include "base/console_sink.h"

namespace wdn {

// Standard error unit-buffered and tied to standard output, so that the host sees
// every message at once and in order with the few lines on standard output.
void setUpConsoleStreams();

// One console line in the host's green bold markup, followed by a line end.
void printHighlighted(std::string_view text);

// Progress indicators are shown only to a person at a terminal, never to the host.
bool standardErrorIsTerminal();

}  // namespace wdn

namespace wdn {

// "\nCould not open the file :", the name and "\n(Fatal Error!)": shared by every phase
// that opens a file.
void printOpenFailure(std::string_view file_name);
void printOpenFailure(Console& console, std::string_view file_name);

// The same for a file that opened but whose contents did not all reach the disk.
void printWriteFailure(std::string_view file_name);

}  // namespace wdn
