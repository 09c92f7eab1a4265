/*
 * Writes highlighted lines and file failure messages to standard error, and tells whether that
 * stream is a terminal.
 */
#include "base/console.h"

#include <unistd.h>

#include <iostream>

namespace wdn {

void setUpConsoleStreams() {
    std::cerr.setf(std::ios::unitbuf);
    std::cerr.tie(&std::cout);
}

void printHighlighted(std::string_view text) {
    std::cerr << "<font color=\"green\"><b>" << text << "</b></font>" << '\n' << std::flush;
}

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace wdn

namespace wdn {

void printOpenFailure(std::string_view file_name) {
    // Constructing this console also makes std::cerr unit-buffered and ties it to std::cout, so
    // the message needs no earlier setUpConsoleStreams call.
    StreamConsole console;
    printOpenFailure(console, file_name);
}

void printOpenFailure(Console& console, std::string_view file_name) {
    console.error("\nCould not open the file :");
    console.error(file_name);
    console.error("\n(Fatal Error!)");
}

void printWriteFailure(std::string_view file_name) {
    std::cerr << "\nCould not write the file :" << file_name << "\n(Fatal Error!)";
}

}  // namespace wdn
