#pragma once

#include <string>

namespace wdn {

// The code every classic call returns once the engine has trapped; the engine is then
// never entered again.
inline constexpr int engine_failed_code = 900;

// True once a fault inside the engine (out-of-bounds access, unreachable instruction,
// stack exhaustion) has been caught.
bool engineFailed();

// "\nThe EPANET engine failed: " followed by the trap's description.
std::string engineFailureMessage();

// An output file of the engine (its report, a saved network) that could not be created, or
// not written and put in place, since the last call: its name as the engine was given it.
// The first such file only; the call forgets it.
struct EngineOutputFailure {
    std::string name;      // empty: every output went through
    bool created = false;  // true: it could not even be created
    int error = 0;         // the system's errno for it
};
EngineOutputFailure takeEngineOutputFailure();

// Closes and deletes the engine's project, if any, so that its files reach the disk and
// its temporary files are removed. Called on every way out of the process.
void shutdownToolkit();

}  // namespace wdn
