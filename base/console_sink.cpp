/*
 * Sends console text to the real standard streams or gathers it in strings. The StreamConsole
 * constructor changes the process-wide std::cerr, and that setting outlasts the object. The
 * helpers that print build their whole text first and hand it over in a single error call.
 */
#include "base/console_sink.h"

#include <unistd.h>

#include <iostream>

namespace wdn {

StreamConsole::StreamConsole() {
    std::cerr.setf(std::ios::unitbuf);
    // The tie flushes std::cout before each write to std::cerr, which keeps the two streams in
    // order.
    std::cerr.tie(&std::cout);
}

void StreamConsole::error(std::string_view text) { std::cerr << text; }

// Flushed at once: nothing of it may wait in the stream's buffer while a library below
// sends the file descriptor elsewhere for a while.
void StreamConsole::output(std::string_view text) { std::cout << text << std::flush; }

bool StreamConsole::errorIsTerminal() const { return isatty(STDERR_FILENO) == 1; }

void RecordingConsole::error(std::string_view text) {
    errors += text;
    all += text;
}

void RecordingConsole::output(std::string_view text) {
    outputs += text;
    all += text;
}

void printHighlighted(Console& console, std::string_view text) {
    std::string line = "<font color=\"green\"><b>";
    line += text;
    line += "</b></font>\n";
    console.error(line);
}

namespace {

// Shared by both failure texts, so they differ only in `before`; no line end is added.
std::string fatalFileText(std::string_view before, std::string_view file_name) {
    std::string text(before);
    text += file_name;
    text += "\n(Fatal Error!)";
    return text;
}

}  // namespace

std::string openFailureText(std::string_view file_name) { return fatalFileText("\nCould not open the file :", file_name); }

std::string writeFailureText(std::string_view file_name) { return fatalFileText("\nCould not write the file :", file_name); }

void printOpenFailure(Console& console, std::string_view file_name) { console.error(openFailureText(file_name)); }

}  // namespace wdn
