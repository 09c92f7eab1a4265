#pragma once

#include <vector>

#include "base/status.h"
#include "session/engine_session.h"
#include "zones/design_check.h"
#include "zones/zone_hydraulics.h"

namespace wdn {

// The durations of a design's check runs. A failing design costs the engine several times
// the trials per step of one that passes, and designs take several rounds, so a round first
// runs only up to the first day's peak of demand (the base run's daily_peak_time): a zone
// that fails there fails in the whole run, as the run's first part is the same either way.
// Only a whole run lets a design pass.
struct CheckDurations {
    long whole = 0;        // seconds
    long first_part = -1;  // seconds; below 0 when a run of the first part would be the whole one
    bool screened() const { return first_part >= 0; }
};

// `screening` off: whole runs only.
CheckDurations checkDurations(long whole, long daily_peak_time, bool screening);

// One run of the closed design from the initial state over `span`: runHydraulics with the
// engine's duration set to that span's (the whole duration is what a saved network keeps).
Status runCheck(EngineSession& session, const ZoneModel& model, const EngineView& view,
                const CheckDurations& durations, CheckSpan span, const std::vector<char>& closed,
                const std::vector<char>& counted, HydraulicResult& result);

}  // namespace wdn
