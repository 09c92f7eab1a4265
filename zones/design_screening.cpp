#include "zones/design_screening.h"

namespace wdn {

CheckDurations checkDurations(long whole, long daily_peak_time, bool screening) {
    CheckDurations durations;
    durations.whole = whole;
    if (screening && daily_peak_time < whole) durations.first_part = daily_peak_time;
    return durations;
}

Status runCheck(EngineSession& session, const ZoneModel& model, const EngineView& view,
                const CheckDurations& durations, CheckSpan span, const std::vector<char>& closed,
                const std::vector<char>& counted, HydraulicResult& result) {
    const bool first_part = span == CheckSpan::first_part && durations.screened();
    const Status set = setDuration(session, first_part ? durations.first_part : durations.whole);
    if (!set.ok()) return set;
    return runHydraulics(session, model, view, closed, counted, result);
}

}  // namespace wdn
