#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/status.h"
#include "session/engine_session.h"

namespace wdn {

// A warning code that the engine returned during a run, with how often and when first.
struct EngineWarning {
    int code = 0;
    int count = 0;
    long first_time = 0;  // seconds from the start of the run
    std::string text;
};

// How a run ended: completed, or stopped by the engine with an error code at a time.
struct RunEnd {
    bool completed = true;
    int error_code = 0;
    long error_time = 0;
    std::string error_text;
    std::vector<EngineWarning> warnings;
};

// The engine's view of the network: its indices and what a run needs to know beforehand, per
// node and per link in the order they were asked about.
struct EngineView {
    std::vector<int> node_index;         // 0 when the engine lacks the node
    std::vector<int> link_index;
    std::vector<double> elevation;       // junction and tank elevation, reservoir head
    std::vector<char> initially_closed;  // per link: closed by the network file itself
};

// The values of one solved step, per node and per link of the view.
struct StepValues {
    std::vector<double> flow, demand, head, pressure;
    std::vector<char> reopened;  // per link: watched and not closed at this step
};

// Told each solved step (its time and values), then the length of the step that follows it
// once the engine has taken it; a run that stops in between is told no length.
struct StepWatch {
    std::function<void(long time, const StepValues& values)> solved;
    std::function<void(long step_length)> advanced;
};

// Opens the network in the engine and its hydraulic solver. Fails with exit status 2 when the
// engine cannot create its report file (a folder that does not exist, say), which is no
// fault of the network, else with 5; the message is the engine's text.
Status openZoneEngine(EngineSession& session, const std::string& network_name, const std::string& report_name,
                      size_t node_count, const IdentifierAt& node_id, size_t link_count, const IdentifierAt& link_id,
                      EngineView& view);

// Sets the links marked in `closed` to closed for the runs that follow and for the saved
// network; gives back those the engine refused (check valves).
std::vector<int32_t> closeLinks(EngineSession& session, const EngineView& view, const std::vector<char>& closed);

// One complete hydraulic run from the initial state; the links marked in `watched` are told
// reopened at the steps where they are not closed. Fails only when the engine fails.
Status runHydraulicSteps(EngineSession& session, const EngineView& view, const std::vector<char>& watched,
                         const StepWatch& watch, RunEnd& end);

// Writes the engine's network, with its current initial statuses, in .inp form.
Status saveEngineNetwork(EngineSession& session, const std::string& file_name);

// Ends the engine's use of the network.
void closeZoneEngine(EngineSession& session);

}  // namespace wdn
