#include <memory>
#include <new>

#include "app/command_line.h"
#include "app/run_driver.h"
#include "base/beside.h"
#include "base/console_sink.h"
#include "base/output_file.h"
#include "session/engine_session.h"

int main(int argument_count, char** arguments) {
    wdn::StreamConsole console;
    wdn::guardOutputs();
    auto run = std::make_unique<wdn::Run>();
    if (!wdn::parseCommandLine(argument_count, arguments, run->parameters, run->names)) {
        wdn::printUsage(console, argument_count > 0 && arguments[0] != nullptr ? arguments[0] : "");
        return static_cast<int>(wdn::ExitStatus::usage);
    }
    wdn::RunStatus status;
    bool out_of_memory = false;
    try {
        status = wdn::runPhases(*run, console);
    } catch (const std::bad_alloc&) {
        // Every output still open was discarded on the way out: the names stay as they were.
        out_of_memory = true;
    }
    // The engine's buffered report file reaches the disk only when its project is closed;
    // the run's tables, millions of records on a large network, are released meanwhile.
    auto released = wdn::startBeside(std::launch::async, [&run] { run.reset(); });
    wdn::countEngineOutputs(wdn::shutdownEngine(), status, console);
    released.get();
    return static_cast<int>(out_of_memory ? wdn::reportOutOfMemory(console) : wdn::finishRun(status, console));
}
