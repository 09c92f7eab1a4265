/*
 * Lets one open network be run repeatedly, with links closed or reopened in between. Opening fills
 * an EngineView that maps the caller's nodes and links to toolkit indexes, and the runs and link
 * changes go through it. The project itself is state inside the engine, so order matters: open,
 * then settings and closures, then the run they are meant for, and closing last. An error code
 * during a run lands in RunEnd, while the returned Status fails only when the engine itself has
 * failed.
 */
#include "session/hydraulic_runs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "session/engine_calls.h"
#include "toolkit/engine.h"
#include "toolkit/epanet2.h"

namespace wdn {

namespace {

constexpr int closed_status = 0;
constexpr int open_status = 1;
constexpr int flows_afresh = 10;  // ENinitH: initial flows set again, nothing saved
// The exponent of EPANET's pressure-driven demand formula that its own default keeps.
constexpr double demand_exponent = 0.5;

struct PressureUnit {
    int code;
    const char* name;
    double default_required;  // default_required_head_m of water in this unit
};
// 10 m of water: 32.8 ft, and at EPANET's 0.4333 psi per foot 14.2 psi, 98 kPa, 0.98 bar.
constexpr PressureUnit pressure_units[] = {
    {EN_PSI, "psi", 14.2}, {EN_KPA, "kPa", 98.0}, {EN_METERS, "m", 10.0}, {EN_BAR, "bar", 0.98}, {EN_FEET, "ft", 32.8},
};
static_assert(default_required_head_m == 10.0, "the defaults per unit are 10 m of water");

// Index 0, an identifier the engine lacks, reads as 0 without a call. The call's own code is
// dropped, so a failed read does not end a run.
float nodeValue(int index, int property) {
    float value = 0.0f;
    if (index > 0) ENgetnodevalue(index, property, &value);
    return value;
}

// Keeps one entry per code with the time it was first noted: code 4 at 3600 and again at 7200
// leaves a count of 2 and the time 3600.
void noteWarning(int code, long time, std::vector<EngineWarning>& warnings) {
    for (EngineWarning& warning : warnings) {
        if (warning.code != code) continue;
        ++warning.count;
        return;
    }
    warnings.push_back({code, 1, time, engine_calls::engineText(code)});
}

// `engine_status` holds room for every link of the engine.
void readStep(const EngineView& view, std::vector<float>& engine_status, StepValues& values) {
    for (size_t i = 0; i < view.node_index.size(); ++i) {
        const int index = view.node_index[i];
        values.demand[i] = nodeValue(index, EN_DEMAND);
        values.head[i] = nodeValue(index, EN_HEAD);
        values.pressure[i] = nodeValue(index, EN_PRESSURE);
        // `values` is reused from step to step; for other nodes these two keep the 0 they were
        // given before the first.
        if (!view.junction[i]) continue;
        values.requested[i] = nodeValue(index, EN_FULLDEMAND);
        values.delivered[i] = nodeValue(index, EN_DEMANDFLOW);
    }
    for (size_t i = 0; i < view.link_index.size(); ++i) {
        float flow = 0.0f;
        if (view.link_index[i] > 0) ENgetlinkvalue(view.link_index[i], EN_FLOW, &flow);
        values.flow[i] = flow;
    }
    // One call for all statuses: the reach from the sources needs every link at every step.
    if (ENgetlinkvalues(EN_STATUS, engine_status.data()) != 0)
        std::fill(engine_status.begin(), engine_status.end(), 1.0f);
    for (size_t i = 0; i < view.link_index.size(); ++i) {
        const int index = view.link_index[i];
        // Toolkit indexes start at 1, the array at 0. A link the engine lacks counts as closed,
        // whereas a failed status call has just marked every known link open.
        values.link_open[i] = index > 0 && engine_status[static_cast<size_t>(index - 1)] != closed_status;
    }
}

// True when the code ends the run; warnings are noted.
bool stopsRun(int code, long time, RunEnd& end) {
    if (code <= 0) return false;
    if (code < engine_calls::first_error_code) {
        noteWarning(code, time, end.warnings);
        return false;
    }
    end.completed = false;
    end.error_code = code;
    end.error_time = time;
    end.error_text = engine_calls::engineText(code);
    return true;
}

}  // namespace

Status openZoneEngine(EngineSession& session, const std::string& network_name, const std::string& report_name,
                      size_t node_count, const IdentifierAt& node_id, size_t link_count, const IdentifierAt& link_id,
                      EngineView& view) {
    session.checkThread();
    const int code = ENopen(network_name.c_str(), report_name.c_str(), "");
    // The default threshold lets through a network that opens with a warning, where openNetwork in
    // engine_session.cpp passes 1 and refuses it.
    Status opened = engine_calls::openingStatus(code);
    if (!opened.ok()) return opened;
    view = EngineView{};
    for (size_t n = 0; n < node_count; ++n) {
        int index = 0;
        if (ENgetnodeindex(std::string(node_id(n)).c_str(), &index) != 0) index = 0;
        // An unknown node keeps this type and so is not taken for a junction.
        int type = EN_RESERVOIR;
        if (index > 0) ENgetnodetype(index, &type);
        view.node_index.push_back(index);
        view.elevation.push_back(nodeValue(index, EN_ELEVATION));
        view.junction.push_back(type == EN_JUNCTION ? 1 : 0);
    }
    for (size_t l = 0; l < link_count; ++l) {
        int index = 0;
        if (ENgetlinkindex(std::string(link_id(l)).c_str(), &index) != 0) index = 0;
        float status = 1.0f;
        int type = EN_PIPE;
        if (index > 0) {
            ENgetlinkvalue(index, EN_INITSTATUS, &status);
            ENgetlinktype(index, &type);
        }
        view.link_index.push_back(index);
        view.initially_closed.push_back(status == closed_status ? 1 : 0);
        view.check_valve.push_back(type == EN_CVPIPE ? 1 : 0);
    }
    return engine_calls::status(ENopenH());
}

Status usePressureDrivenDemands(EngineSession& session, double asked, EngineView& view) {
    session.checkThread();
    float unit_code = EN_METERS;
    const Status units = engine_calls::status(ENgetoption(EN_PRESS_UNITS, &unit_code));
    if (!units.ok()) return units;
    const PressureUnit* unit = &pressure_units[2];  // metres, should the engine name another unit
    for (const PressureUnit& known : pressure_units)
        if (known.code == static_cast<int>(unit_code)) unit = &known;
    view.pressure.unit = unit->name;
    // Written this way round, a NaN counts as not asked, like 0 and negatives. In psi, 0 gives
    // 14.2 and 20 stays 20.
    view.pressure.by_default = !(asked > 0.0);
    view.pressure.required = view.pressure.by_default ? unit->default_required : asked;
    // Full demand is met from the required pressure up; below it the delivery falls with the
    // square root, so a quarter of that pressure gives half the demand.
    return engine_calls::status(ENsetdemandmodel(EN_PDA, 0.0, view.pressure.required, demand_exponent));
}

// Changes the initial status, which the next run picks up when it starts with ENinitH. The result
// holds positions in `closed`, not toolkit indexes.
std::vector<int32_t> closeLinks(EngineSession& session, const EngineView& view, const std::vector<char>& closed) {
    session.checkThread();
    std::vector<int32_t> refused;
    for (size_t i = 0; i < closed.size(); ++i) {
        if (!closed[i]) continue;
        if (view.link_index[i] <= 0 || ENsetlinkvalue(view.link_index[i], EN_INITSTATUS, closed_status) != 0)
            refused.push_back(static_cast<int32_t>(i));
    }
    return refused;
}

// Opens whatever is flagged, even a link the file had closed; the view's `initially_closed` tells
// which those are.
void reopenLinks(EngineSession& session, const EngineView& view, const std::vector<char>& opened) {
    session.checkThread();
    for (size_t i = 0; i < opened.size(); ++i)
        if (opened[i] && view.link_index[i] > 0) ENsetlinkvalue(view.link_index[i], EN_INITSTATUS, open_status);
}

Status setDuration(EngineSession& session, long duration_seconds) {
    session.checkThread();
    return engine_calls::status(ENsettimeparam(EN_DURATION, duration_seconds));
}

Status getDuration(EngineSession& session, long& duration_seconds) {
    session.checkThread();
    return engine_calls::status(ENgettimeparam(EN_DURATION, &duration_seconds));
}

Status runHydraulicSteps(EngineSession& session, const EngineView& view, const StepWatch& watch, RunEnd& end) {
    session.checkThread();
    end = RunEnd{};
    const size_t nodes = view.node_index.size();
    const size_t links = view.link_index.size();
    StepValues values;
    values.flow.assign(links, 0.0);
    values.link_open.assign(links, 0);
    for (std::vector<double>* value :
         {&values.demand, &values.head, &values.pressure, &values.requested, &values.delivered})
        value->assign(nodes, 0.0);
    int engine_links = 0;
    ENgetcount(EN_LINKCOUNT, &engine_links);
    // Sized by the engine's links rather than the view's, as ENgetlinkvalues writes one value for
    // each link it has.
    std::vector<float> engine_status(static_cast<size_t>(std::max(engine_links, 0)), 1.0f);
    long time = 0;
    if (!stopsRun(ENinitH(flows_afresh), time, end)) {
        long step_length = 0;
        do {
            if (stopsRun(ENrunH(&time), time, end)) break;
            readStep(view, engine_status, values);
            // The same `values` is overwritten at the next step, so a watcher must copy what it
            // wants to keep.
            watch.solved(time, values);
            if (stopsRun(ENnextH(&step_length), time, end)) break;
            // Also told the closing 0: two hours in hourly steps are solved at 0, 3600 and 7200
            // and advance by 3600, 3600 and 0.
            watch.advanced(step_length);
        } while (step_length > 0);
    }
    return engine_calls::status(0);
}

Status saveEngineNetwork(EngineSession& session, const std::string& file_name) {
    session.checkThread();
    takeEngineOutputFailure();  // one left from an earlier file is not this one's
    const int code = ENsaveinpfile(file_name.c_str());
    const EngineOutputFailure failure = takeEngineOutputFailure();
    // Looked at before the code, because a file that cannot be written means exit status 2; once
    // the engine has failed, its own message goes first instead.
    if (!failure.name.empty() && !engineFailed()) {
        return Status::failure(ExitStatus::file_error, failure.created ? std::strerror(failure.error) : "");
    }
    return engine_calls::status(code);
}

void closeZoneEngine(EngineSession& session) {
    session.checkThread();
    ENcloseH();
    ENclose();
    releaseToolkit();
}

}  // namespace wdn
