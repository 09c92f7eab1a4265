#pragma once

#include <vector>

#include "base/status.h"
#include "session/engine_session.h"
#include "zones/design_check.h"
#include "zones/zone_hydraulics.h"

namespace wdn {

// The durations of a design's check runs. A failing design costs the engine several times
// the trials per step of one that passes, and designs take several rounds, so a round first
// runs only the first day of a longer run, and a run of a day or less only up to its peak
// of demand (the base run's daily_peak_time): a zone that fails there fails in the whole
// run, as the run's first part is the same either way. Only a whole run lets a design pass.
// A first part that finds fewer failing zones than the whole run would have spreads the
// repairs over more rounds, and the design can then end otherwise than with whole runs.
struct CheckDurations {
    long whole = 0;        // seconds
    long first_part = -1;  // seconds; below 0 when a run of the first part would be the whole one
    bool screened() const { return first_part >= 0; }
};

// `screening` off: whole runs only.
CheckDurations checkDurations(long whole, long daily_peak_time, bool screening);

// After a whole run that failed zones its first part passed (`failing_whole`,
// `failing_first_part` by zone position of `zoned`): the first part grows to the latest time
// at which one of them first had a junction newly below the required pressure, so that the
// rounds that follow find such zones there; it ends when that reaches the whole duration.
// The runs of any duration have the same steps up to it (EPANET's step lengths do not depend
// on the duration), so a zone failing in the first part still fails in the whole run.
void extendFirstPart(const ZoneModel& zoned, const HydraulicResult& before, const HydraulicResult& whole,
                     const std::vector<char>& failing_whole, const std::vector<char>& failing_first_part,
                     CheckDurations& durations);

// One run of the closed design from the initial state over `span`: runHydraulics with the
// engine's duration set to that span's (the whole duration is what a saved network keeps).
Status runCheck(EngineSession& session, const ZoneModel& model, const EngineView& view,
                const CheckDurations& durations, CheckSpan span, const std::vector<char>& closed,
                const std::vector<char>& counted, HydraulicResult& result);

}  // namespace wdn
