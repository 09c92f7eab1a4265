#include <memory>

#include "app/command_line.h"
#include "app/run_driver.h"
#include "base/beside.h"
#include "base/console_sink.h"
#include "session/engine_session.h"

int main(int argument_count, char** arguments) {
    wdn::StreamConsole console;
    auto run = std::make_unique<wdn::Run>();
    if (!wdn::parseCommandLine(argument_count, arguments, run->parameters, run->names)) {
        wdn::printUsage(console, argument_count > 0 && arguments[0] != nullptr ? arguments[0] : "");
        return static_cast<int>(wdn::ExitStatus::usage);
    }
    const wdn::RunStatus status = wdn::runPhases(*run, console);
    // The engine's buffered report file reaches the disk only when its project is closed;
    // the run's tables, millions of records on a large network, are released meanwhile.
    auto released = wdn::startBeside(std::launch::async, [&run] { run.reset(); });
    wdn::shutdownEngine();
    released.get();
    return static_cast<int>(wdn::finishRun(status, console));
}
