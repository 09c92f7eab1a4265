#include <iostream>
#include <string>

#include "base/console.h"
#include "base/exit_status.h"
#include "session/engine_session.h"
#include "zones/messages.h"
#include "zones/zone_options.h"
#include "zones/zone_run.h"

int main(int argument_count, char** arguments) {
    namespace text = wdn::zones_messages;
    wdn::setUpConsoleStreams();
    wdn::ZoneOptions options;
    std::string error;
    switch (wdn::parseZoneOptions(argument_count, arguments, options, error)) {
        case wdn::ZoneCommand::help:
            std::cout << text::usage_line << text::help_text;
            return 0;
        case wdn::ZoneCommand::version:
            std::cout << text::version_prefix << WDNPART_VERSION << '\n';
            return 0;
        case wdn::ZoneCommand::misuse:
            std::cerr << text::error_prefix << error << text::usage_line << text::try_help;
            return static_cast<int>(wdn::ExitStatus::usage);
        case wdn::ZoneCommand::assess:
            break;
    }
    const wdn::ExitStatus status = wdn::runZoneAssessment(options);
    // The engine's buffered report file reaches the disk only when its project is closed.
    wdn::shutdownEngine();
    return static_cast<int>(status);
}
