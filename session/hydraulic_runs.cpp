#include "session/hydraulic_runs.h"

#include "session/engine_calls.h"
#include "toolkit/engine.h"
#include "toolkit/epanet2.h"

namespace wdn {

namespace {

constexpr int report_file_error_code = 303;
constexpr int closed_status = 0;

float nodeValue(int index, int property) {
    float value = 0.0f;
    if (index > 0) ENgetnodevalue(index, property, &value);
    return value;
}

void noteWarning(int code, long time, std::vector<EngineWarning>& warnings) {
    for (EngineWarning& warning : warnings) {
        if (warning.code != code) continue;
        ++warning.count;
        return;
    }
    warnings.push_back({code, 1, time, engine_calls::engineText(code)});
}

void readStep(const EngineView& view, const std::vector<char>& watched, StepValues& values) {
    for (size_t i = 0; i < view.node_index.size(); ++i) {
        values.demand[i] = nodeValue(view.node_index[i], EN_DEMAND);
        values.head[i] = nodeValue(view.node_index[i], EN_HEAD);
        values.pressure[i] = nodeValue(view.node_index[i], EN_PRESSURE);
    }
    for (size_t i = 0; i < view.link_index.size(); ++i) {
        float flow = 0.0f;
        if (view.link_index[i] > 0) ENgetlinkvalue(view.link_index[i], EN_FLOW, &flow);
        values.flow[i] = flow;
    }
    for (size_t i = 0; i < view.link_index.size(); ++i) {
        values.reopened[i] = 0;
        if (!watched[i] || view.link_index[i] <= 0) continue;
        float status = 0.0f;
        ENgetlinkvalue(view.link_index[i], EN_STATUS, &status);
        values.reopened[i] = status != closed_status ? 1 : 0;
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
    Status opened = engine_calls::status(code);
    if (!opened.ok() && !engineFailed() && code == report_file_error_code) opened.exit_status = ExitStatus::file_error;
    if (!opened.ok()) return opened;
    view = EngineView{};
    for (size_t n = 0; n < node_count; ++n) {
        int index = 0;
        if (ENgetnodeindex(node_id(n).c_str(), &index) != 0) index = 0;
        view.node_index.push_back(index);
        view.elevation.push_back(nodeValue(index, EN_ELEVATION));
    }
    for (size_t l = 0; l < link_count; ++l) {
        int index = 0;
        if (ENgetlinkindex(link_id(l).c_str(), &index) != 0) index = 0;
        float status = 1.0f;
        if (index > 0) ENgetlinkvalue(index, EN_INITSTATUS, &status);
        view.link_index.push_back(index);
        view.initially_closed.push_back(status == closed_status ? 1 : 0);
    }
    return engine_calls::status(ENopenH());
}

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

Status runHydraulicSteps(EngineSession& session, const EngineView& view, const std::vector<char>& watched,
                         const StepWatch& watch, RunEnd& end) {
    session.checkThread();
    end = RunEnd{};
    const size_t nodes = view.node_index.size();
    const size_t links = view.link_index.size();
    StepValues values;
    values.flow.assign(links, 0.0);
    values.reopened.assign(links, 0);
    values.demand.assign(nodes, 0.0);
    values.head.assign(nodes, 0.0);
    values.pressure.assign(nodes, 0.0);
    long time = 0;
    if (!stopsRun(ENinitH(0), time, end)) {
        long step_length = 0;
        do {
            if (stopsRun(ENrunH(&time), time, end)) break;
            readStep(view, watched, values);
            watch.solved(time, values);
            if (stopsRun(ENnextH(&step_length), time, end)) break;
            watch.advanced(step_length);
        } while (step_length > 0);
    }
    return engine_calls::status(0);
}

Status saveEngineNetwork(EngineSession& session, const std::string& file_name) {
    session.checkThread();
    return engine_calls::status(ENsaveinpfile(file_name.c_str()));
}

void closeZoneEngine(EngineSession& session) {
    session.checkThread();
    ENcloseH();
    ENclose();
}

}  // namespace wdn
