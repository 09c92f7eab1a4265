#pragma once

#include <string>
#include <string_view>

namespace wdn {

// Where a phase's console lines go. Phases write to the Console they are handed; only the
// programs' main functions bind one to the real streams, tests and quiet runs record or drop.
// A Console is used by one thread at a time: work beside the engine returns its lines.
class Console {
public:
    virtual ~Console() = default;
    // Text for standard error, written as given (no line end added).
    virtual void error(std::string_view text) = 0;
    // Text for standard output.
    virtual void output(std::string_view text) = 0;
    // Progress indicators are shown only to a person at a terminal.
    virtual bool errorIsTerminal() const { return false; }
};

// The real streams: standard error unit-buffered and tied to standard output, so that the
// host sees every message at once and in order with the few lines on standard output.
class StreamConsole final : public Console {
public:
    StreamConsole();
    void error(std::string_view text) override;
    void output(std::string_view text) override;
    bool errorIsTerminal() const override;
};

// Keeps what was written: both streams apart, and both in the order written.
class RecordingConsole final : public Console {
public:
    void error(std::string_view text) override;
    void output(std::string_view text) override;
    std::string errors;
    std::string outputs;
    std::string all;
};

// One console line in the host's green bold markup, followed by a line end.
void printHighlighted(Console& console, std::string_view text);

// "\nCould not open the file :", the name and "\n(Fatal Error!)": wdnpart's text for every
// file that cannot be opened, and the same for one whose contents did not all reach the disk.
std::string openFailureText(std::string_view file_name);
std::string writeFailureText(std::string_view file_name);
void printOpenFailure(Console& console, std::string_view file_name);

// Drops everything: for a phase whose lines another program's run does not show.
class QuietConsole final : public Console {
public:
    void error(std::string_view) override {}
    void output(std::string_view) override {}
};

}  // namespace wdn
