#include "session/engine_session.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/beside.h"
#include "base/console_sink.h"
#include "session/engine_calls.h"
#include "toolkit/engine.h"
#include "toolkit/epanet2.h"

namespace wdn {

namespace {

// The toolkit index of an identifier. The engine numbers nodes and links in the order of the
// file, which is mostly the order of the tables too, so the index after the previous one is
// tried first by reading its identifier; only a miss pays for a search of the engine's
// identifier table, which is slow on a large network (its number of buckets is fixed). An
// exact match is the index the search gives: identifiers are unique in the engine. The
// trial's own codes are not the run's.
struct IndexFinder {
    int (*read_id)(int index, char* id);
    int (*look_up)(const char* id, int* index);
    int count;
    int previous = 0;

    int find(std::string_view id, int& index) {
        const int next = previous + 1;
        char engine_id[EN_MAXID + 1];
        if (next <= count && read_id(next, engine_id) == 0 && id == engine_id) {
            index = previous = next;
            return 0;
        }
        const int code = look_up(std::string(id).c_str(), &index);
        if (code == 0) previous = index;
        return code;
    }
};

Status openNetwork(const std::string& input_name) {
    const std::string report_name = reportFileName(input_name);
    return engine_calls::openingStatus(ENopen(input_name.c_str(), report_name.c_str(), ""), 1);
}

// On the reopening's own engine; its instance is freed at once, whatever the outcome. Only
// the codes of ENopen count, as the pipe table asks no more.
Status reopenNetwork(const std::string& input_name, SeparateEngine& engine, bool& failed) {
    Status status;
    {
        const SeparateEngine::Use use(engine);
        status = openNetwork(input_name);
        if (status.ok()) {
            ENopenH();
            ENinitH(0);
            status = engine_calls::status(0);
        }
        // Also after a rejected network: the report then holds the rejection.
        ENclose();
        failed = engineFailed();
    }
    engine.release();
    return status;
}

std::atomic<bool> session_exists{false};

// A fault of the program, not of its input: no run may go on past it.
[[noreturn]] void misuse(const char* what) {
    std::fprintf(stderr, "wdn::EngineSession: %s\n", what);
    std::abort();
}

}  // namespace

std::string reportFileName(std::string_view input_name) { return std::string(input_name) + "rpt"; }

EngineSession::EngineSession() : owner_(std::this_thread::get_id()) {
    if (session_exists.exchange(true)) misuse("a second session while one exists");
}

EngineSession::~EngineSession() {
    // Work still beside the caller must not outlive the session it holds.
    if (opening_.valid()) opening_.wait();
    // A reopening deferred and never waited for is not run now: its outcome would go unused.
    if (reopening_.valid() && reopening_.wait_for(std::chrono::seconds(0)) != std::future_status::deferred) {
        reopening_.wait();
    }
    reopening_engine_.reset();
    session_exists.store(false);
}

void EngineSession::checkThread() const {
    if (owner_.load() != std::this_thread::get_id())
        misuse("the engine was called from a thread that does not hold its session");
}

void EngineSession::takeOver() {
    std::thread::id nobody;
    if (!owner_.compare_exchange_strong(nobody, std::this_thread::get_id()))
        misuse("taken over while another thread holds it");
}

void EngineSession::release() {
    checkThread();
    owner_.store(std::thread::id());
}

std::future<Status> EngineSession::beside(std::launch launch, std::function<Status()> work) {
    release();
    return startBeside(launch, [this, work = std::move(work)] {
        takeOver();
        Status status = work();
        release();
        return status;
    });
}

void EngineSession::startOpening(const std::string& input_name, std::launch launch, bool reopen) {
    launch_ = launch;
    opening_ = beside(launch, [this, input_name, launch, reopen] {
        Status status = openNetwork(input_name);
        if (status.ok() && reopen) startReopeningNow(input_name, launch);
        return status;
    });
}

Status EngineSession::opened(const std::string& input_name) {
    if (!opening_.valid()) {
        checkThread();
        return openNetwork(input_name);
    }
    Status status = opening_.get();
    takeOver();
    return status;
}

void EngineSession::startReopeningNow(const std::string& input_name, std::launch launch) {
    reopening_engine_ = std::make_unique<SeparateEngine>();
    reopening_ = startBeside(launch, [engine = reopening_engine_.get(), input_name] {
        Reopening reopening;
        reopening.status = reopenNetwork(input_name, *engine, reopening.failed);
        return reopening;
    });
}

void EngineSession::startReopening(const std::string& input_name, std::launch launch) {
    checkThread();
    if (!reopening_.valid()) startReopeningNow(input_name, launch);
}

Status EngineSession::reopened() {
    checkThread();
    Reopening reopening = reopening_.get();
    reopening_engine_->keepOutputsForShutdown();
    reopening_engine_.reset();
    reopening_failed_ = reopening_failed_ || reopening.failed;
    return reopening.status;
}

bool EngineSession::failed() const {
    checkThread();
    return engineFailed() || reopening_failed_;
}

Status EngineSession::sampleTotals(size_t link_count, const IdentifierAt& link_id, size_t node_count,
                                   const IdentifierAt& node_id, const StepSeen& step_seen, SampledTotals& totals) {
    checkThread();
    totals = SampledTotals{};
    totals.link_flow.assign(link_count, 0.0);
    totals.node_demand.assign(node_count, 0.0f);
    // Codes are 0 or positive, so "their sum is above 0" is "one of them was not 0"; a flag
    // cannot overflow on a long run of a large network the way a sum could.
    const auto note = [&](int code) { totals.warnings = totals.warnings || code != 0; };
    // The engine accepts a file without nodes and refuses it only here ("not enough nodes"):
    // a network whose hydraulics cannot even start is one the toolkit cannot open, not a run
    // of zero totals.
    const auto started = [&](int code) {
        note(code);
        return code < engine_calls::first_error_code;
    };
    if (!started(ENopenH()) || !started(ENinitH(0))) {
        ENclose();
        return engine_calls::status(engine_calls::first_error_code);
    }

    int engine_links = 0;
    int engine_nodes = 0;
    note(ENgetcount(EN_LINKCOUNT, &engine_links));
    note(ENgetcount(EN_NODECOUNT, &engine_nodes));

    // Toolkit indexes and node types do not change during the run: looked up once.
    IndexFinder links{ENgetlinkid, ENgetlinkindex, engine_links};
    std::vector<int> link_indexes(link_count, 0);
    for (size_t e = 0; e < link_count; ++e) {
        const int lookup = links.find(link_id(e), link_indexes[e]);
        note(lookup);
        if (lookup != 0) link_indexes[e] = 0;  // its flow stays 0, as a failed value call gives
    }
    // Half the size with the node's position in 32 bits, which hold every node count the
    // graph can number; one per junction, alive through the whole run.
    struct JunctionSample {
        uint32_t node;
        int index;
    };
    IndexFinder nodes{ENgetnodeid, ENgetnodeindex, engine_nodes};
    std::vector<JunctionSample> junctions;
    for (size_t v = 0; v < node_count; ++v) {
        int index = 0;
        const int lookup = nodes.find(node_id(v), index);
        note(lookup);
        if (lookup != 0) continue;  // a type call on no index would fail and add nothing
        int type = -1;
        note(ENgetnodetype(index, &type));
        if (type == EN_JUNCTION) junctions.push_back({static_cast<uint32_t>(v), index});
    }

    // Every step reads all flows and all demands in one call each: on a large network one
    // engine entry per value would cost more than the tool's own work. Only the reads must
    // come between the engine's steps: a step's values are added to the totals beside the
    // engine's next step, each step into one of two sets of values in turn. Below a size at
    // which a thread pays for itself, the adding waits for the next step on this thread.
    struct StepValues {
        std::vector<float> flows;
        std::vector<float> demands;
    };
    StepValues step_values[2];
    for (StepValues& values : step_values) {
        values.flows.assign(static_cast<size_t>(std::max(engine_links, 0)), 0.0f);
        values.demands.assign(static_cast<size_t>(std::max(engine_nodes, 0)), 0.0f);
    }
    // A failed read adds nothing for that step, as a failed value call leaves its value 0.
    const auto readAll = [&](int (*read)(int, float*), int property, std::vector<float>& values) {
        if (values.empty()) return;
        const int code = read(property, values.data());
        note(code);
        if (code != 0) std::fill(values.begin(), values.end(), 0.0f);
    };
    const auto valueAt = [](const std::vector<float>& values, int index) {
        return index > 0 && static_cast<size_t>(index) <= values.size() ? values[static_cast<size_t>(index) - 1] : 0.0f;
    };

    const auto addStep = [&totals, &link_indexes, &junctions, &valueAt, link_count](const StepValues& values) {
        for (size_t e = 0; e < link_count; ++e) {
            totals.link_flow[e] += static_cast<double>(std::fabs(valueAt(values.flows, link_indexes[e])));
        }
        for (const JunctionSample& junction : junctions) {
            totals.node_demand[junction.node] += valueAt(values.demands, junction.index);
        }
    };
    constexpr size_t adding_beside_from = size_t{1} << 16;
    const std::launch adding_launch =
        link_count + junctions.size() >= adding_beside_from ? launch_ : std::launch::deferred;
    std::future<void> adding;  // the previous step's, still reading its values
    const auto addingDone = [&adding] {
        if (adding.valid()) adding.get();
    };

    // A failure here only costs the indicator's duration; it is not part of the run's codes.
    long duration = 0;
    if (step_seen) ENgettimeparam(EN_DURATION, &duration);
    long time_step = 0;
    size_t step = 0;
    do {
        long time = 0;
        note(ENrunH(&time));
        StepValues& values = step_values[step++ % 2];
        readAll(ENgetlinkvalues, EN_FLOW, values.flows);
        readAll(ENgetnodevalues, EN_DEMAND, values.demands);
        addingDone();
        adding = startBeside(adding_launch, addStep, std::cref(values));
        if (step_seen) step_seen(time, duration);
        time_step = 0;  // stays 0 when the call fails, which ends the run
        note(ENnextH(&time_step));
        if (engineFailed()) {
            addingDone();  // the totals hold every step read, as they would in turn
            return engine_calls::status(engine_failed_code);
        }
    } while (time_step > 0);
    addingDone();

    totals.completed = true;
    ENclose();
    return engine_calls::status(0);
}

std::string openingFailureName(const Status& opening, const std::string& input_name) {
    return opening.exit_status == ExitStatus::file_error ? reportFileName(input_name) : input_name;
}

Status shutdownEngine() {
    shutdownToolkit();
    const EngineOutputFailure failure = takeEngineOutputFailure();
    if (failure.name.empty()) return {};
    return Status::failure(ExitStatus::file_error, writeFailureText(failure.name));
}

}  // namespace wdn
