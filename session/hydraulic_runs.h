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

// The demand model of the runs: EPANET's pressure-driven analysis, in which a junction gets
// no demand at a pressure of 0 or less and its full demand from `required` up.
struct PressureRequirement {
    double required = 0.0;    // in the network's pressure units
    bool by_default = false;  // none was asked for, so the default stands
    std::string unit;         // the network's pressure unit: m, ft, psi, kPa or bar
};

// The required pressure when none is asked for: 10 m of water, in the network's units.
inline constexpr double default_required_head_m = 10.0;
// The smallest required pressure that EPANET's pressure-driven analysis takes above its
// minimum of 0, in the network's units.
inline constexpr double smallest_required_pressure = 0.1;

// The engine's view of the network: its indices and what a run needs to know beforehand, per
// node and per link in the order they were asked about.
struct EngineView {
    std::vector<int> node_index;         // 0 when the engine lacks the node
    std::vector<int> link_index;
    std::vector<double> elevation;       // junction and tank elevation, reservoir head
    std::vector<char> junction;          // per node: a junction of the engine
    std::vector<char> initially_closed;  // per link: closed by the network file itself
    std::vector<char> check_valve;       // per link: a pipe with a check valve
    PressureRequirement pressure;        // set by usePressureDrivenDemands
};

// The values of one solved step, per node and per link of the view.
struct StepValues {
    std::vector<double> flow, demand, head, pressure;
    // Junctions only: the consumer demand asked for (the full demand) and the part of it
    // that the pressure delivers.
    std::vector<double> requested, delivered;
    std::vector<char> link_open;  // per link: not closed at this step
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

// Switches the runs that follow to the pressure-driven analysis with the required pressure
// `asked` (in the network's pressure units, at least smallest_required_pressure; 0 takes the
// default) and a minimum of 0; the view keeps what was set.
Status usePressureDrivenDemands(EngineSession& session, double asked, EngineView& view);

// Sets the links marked in `closed` to closed for the runs that follow and for the saved
// network; gives back those the engine refused (check valves).
std::vector<int32_t> closeLinks(EngineSession& session, const EngineView& view, const std::vector<char>& closed);

// Opens again the links marked in `opened`, which closeLinks closed (pipes and pumps only:
// a control valve would lose its setting).
void reopenLinks(EngineSession& session, const EngineView& view, const std::vector<char>& opened);

// The simulation length of the runs that follow, instead of the network's own.
Status setDuration(EngineSession& session, long duration_seconds);
// The simulation length of the runs that follow, in seconds.
Status getDuration(EngineSession& session, long& duration_seconds);

// One complete hydraulic run from the initial state, its flows started afresh so that a run
// does not depend on the one before it. Fails only when the engine fails.
Status runHydraulicSteps(EngineSession& session, const EngineView& view, const StepWatch& watch, RunEnd& end);

// Writes the engine's network, with its current initial statuses, in .inp form, whole or not
// at all: the host layer writes a file the engine creates afresh as an OutputFile. A name the
// file cannot take, or a write of the engine's that failed there (a full disk; the engine does
// not check its writes), fails with exit status 2, the message then the system's reason or
// empty.
Status saveEngineNetwork(EngineSession& session, const std::string& file_name);

// Ends the engine's use of the network and frees the engine's memory: for after the last run
// and the saved network.
void closeZoneEngine(EngineSession& session);

}  // namespace wdn
