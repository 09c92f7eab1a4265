#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/status.h"

namespace wdn {

class SeparateEngine;

// The engine's report file for the network `input_name`.
std::string reportFileName(std::string_view input_name);

// The engine's identifier of the i-th object asked about; it stays in place while the call
// that asks lasts.
using IdentifierAt = std::function<std::string_view(size_t)>;

// Told the simulated time and the duration after each hydraulic step.
using StepSeen = std::function<void(long time, long duration)>;

// What the hydraulic run gave for the graph: per link asked about the sum of its absolute
// flows over the steps, per node the sum of its demands if it is a junction (0 otherwise).
// An identifier the engine lacks keeps 0.
struct SampledTotals {
    std::vector<double> link_flow;
    std::vector<float> node_demand;
    bool completed = false;  // every step ran and the project was closed
    bool warnings = false;   // an engine call returned a non-zero code on the way
};

// A session drives the process's own engine, which is not safe to enter from two threads, so
// at most one session exists at a time (a second one aborts the process). A session belongs to the
// thread that made it; every call checks that the calling thread owns it and aborts the
// process with a message otherwise, in every build. The opening, which runs beside the caller
// (startOpening), holds the session until the wait hands it back; the reopening runs on an
// engine of its own and holds nothing.
class EngineSession {
public:
    EngineSession();
    ~EngineSession();
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;

    // The calling thread takes a session that no thread holds (after release()).
    void takeOver();
    // The owning thread gives the session up, for another thread's takeOver().
    void release();

    // Opens `input_name` with its report file on a thread of its own (or, deferred, at the
    // wait); opened() waits for it, or opens now when nothing was started. A failure's message
    // is the engine's error text, or its failure message once it has failed(); a report file
    // the engine cannot create fails with exit status 2, others with 5. With `reopen`, the
    // reopening (startReopening) starts as soon as the network has opened, beside the run.
    void startOpening(const std::string& input_name, std::launch launch = std::launch::async,
                      bool reopen = false);
    Status opened(const std::string& input_name);

    // True once the engine has trapped; it is never entered again.
    bool failed() const;

    // Aborts the process unless the calling thread holds the session: every call into the
    // engine makes it first.
    void checkThread() const;

    // The full hydraulic run of the open network, summed per identifier; `step_seen`, when
    // set, is told every step. Closes the network. Fails when the hydraulics cannot start (the
    // network is then closed) or the engine fails.
    Status sampleTotals(size_t link_count, const IdentifierAt& link_id, size_t node_count, const IdentifierAt& node_id,
                        const StepSeen& step_seen, SampledTotals& totals);

    // Whether the network can be opened again and its hydraulics started, on a thread of its
    // own, unless the opening started it already; reopened() waits for it. The reopening runs
    // on an engine instance of its own, so the session's engine goes on meanwhile; that
    // instance is freed as soon as the hydraulics have started. Its report file is put in
    // place by shutdownEngine, after the session's own, once reopened() has taken the outcome;
    // a reopening whose outcome was never taken leaves no file. failed() is true after
    // reopened() when the reopening's engine failed.
    void startReopening(const std::string& input_name, std::launch launch = std::launch::async);
    Status reopened();

private:
    // Runs `work` beside the caller with the session handed to it and back at the wait.
    std::future<Status> beside(std::launch launch, std::function<Status()> work);
    void startReopeningNow(const std::string& input_name, std::launch launch);

    std::launch launch_ = std::launch::async;  // the opening's, also for the work beside the steps
    std::atomic<std::thread::id> owner_;
    std::future<Status> opening_;
    struct Reopening {
        Status status;
        bool failed = false;  // its engine failed
    };
    // Set by the thread that starts the reopening and read by the owner after a wait on it or
    // on the opening that started it.
    std::future<Reopening> reopening_;
    std::unique_ptr<SeparateEngine> reopening_engine_;
    bool reopening_failed_ = false;  // the outcome's, once reopened() took it
};

// The file an opening's failure is about: the report file when the engine could not create
// it, else the network.
std::string openingFailureName(const Status& opening, const std::string& input_name);

// Closes and deletes the engine's project so that its files reach the disk; for main, on
// the way out of the process. Fails with exit status 2 and the write-failure message of the
// engine's output file (its report) when one could not be written and put in place.
Status shutdownEngine();

}  // namespace wdn
