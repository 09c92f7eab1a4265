/*
 * Turns the command line into one run of the program and the run's result into the process's exit
 * status. Parsing picks the command: help, version and misuse answer on the console and return at
 * once, while assessing and designing hand over to their run and shut the engine down before
 * returning. One console object carries the messages of whichever branch is taken.
 */
#include <new>
#include <string>

#include "base/console_sink.h"
#include "base/exit_status.h"
#include "base/output_file.h"
#include "session/engine_session.h"
#include "zones/design_run.h"
#include "zones/design_texts.h"
#include "zones/messages.h"
#include "zones/zone_options.h"
#include "zones/zone_run.h"

int main(int argument_count, char** arguments) {
    namespace text = wdn::zones_messages;
    wdn::StreamConsole console;
    wdn::guardOutputs();
    wdn::ZoneOptions options;
    std::string error;
    switch (wdn::parseZoneOptions(argument_count, arguments, options, error)) {
        case wdn::ZoneCommand::help:
            console.output(std::string(text::usage_line) + std::string(wdn::design_texts::usage_line) +
                           std::string(text::help_text) + "\n" + std::string(wdn::design_texts::help_text));
            return 0;
        case wdn::ZoneCommand::version:
            console.output(std::string(text::version_prefix) + WDNPART_VERSION + '\n');
            return 0;
        case wdn::ZoneCommand::misuse:
            // The parser's message has to end its own line, because the usage text follows it
            // directly.
            console.error(std::string(text::error_prefix) + error + std::string(text::usage_line) +
                          std::string(text::try_help));
            return static_cast<int>(wdn::ExitStatus::usage);
        case wdn::ZoneCommand::assess:
            break;
        case wdn::ZoneCommand::design: {
            const wdn::ExitStatus status = wdn::runDesign(options.design, console);
            wdn::shutdownEngine();
            return static_cast<int>(status);
        }
    }
    wdn::ExitStatus status;
    try {
        status = wdn::runZoneAssessment(options, console);
    } catch (const std::bad_alloc&) {
        // The outputs still open were discarded on the way out: their names stay as they were.
        console.error(text::error_prefix);
        // Two calls print one line: the prefix has no line end and the message brings it. No
        // joined string has to be built here while memory is short.
        console.error(text::not_enough_memory);
        status = wdn::ExitStatus::out_of_memory;
    }
    // The engine's buffered report file reaches the disk only when its project is closed.
    wdn::shutdownEngine();
    return static_cast<int>(status);
}
