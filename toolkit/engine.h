#pragma once

#include <string>

namespace wdn::engine {
struct Engine;
}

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
// its temporary files are removed, then puts in place the outputs that separate engines
// handed on. Called on every way out of the process.
void shutdownToolkit();

// Closes the engine's project, if any, as shutdownToolkit does, then frees the process's
// engine instance with its guest memory (on a large network tens of megabytes) for what the
// program does after its last engine call. A fault stays recorded; a later call starts a fresh
// instance.
void releaseToolkit();

// An engine instance of its own beside the process's: its own guest memory, files, project
// and fault, so that another thread can work on it while the process's engine runs. A fault
// in one leaves the other as it was. On the thread where a Use of it is alive, the classic
// calls (ENopen, ..., engineFailed) go to it; other threads keep theirs.
// The files it creates afresh (its report) are not put in place when it closes them: they wait
// under their temporary names until keepOutputsForShutdown hands them to shutdownToolkit, and
// go when the engine is destroyed without that.
class SeparateEngine {
public:
    SeparateEngine();
    ~SeparateEngine();
    SeparateEngine(const SeparateEngine&) = delete;
    SeparateEngine& operator=(const SeparateEngine&) = delete;

    class Use {
    public:
        explicit Use(SeparateEngine& engine);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        engine::Engine* previous_;
    };

    // Frees the instance and its memory now, closing what the guest left open and removing its
    // temporary files; the outputs it closed stay waiting. Its project is lost; a later call
    // starts a fresh instance.
    void release();

    // The outputs waiting now go to shutdownToolkit, which puts them in place after the
    // process's own engine, in the order they were closed.
    void keepOutputsForShutdown();

private:
    engine::Engine* engine_;
};

}  // namespace wdn
