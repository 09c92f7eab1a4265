/*
 * Decides how much of the simulated time a check run covers and passes that length to the engine.
 * checkDurations sets the lengths once, extendFirstPart lengthens the first part after a whole run
 * found failures it missed, and runCheck sets the engine's duration before each run. They share
 * one CheckDurations, in which a negative first_part turns every run into a whole one.
 */
#include "zones/design_screening.h"

#include <algorithm>

namespace wdn {

namespace {

constexpr long seconds_per_day = 86400;

}  // namespace

CheckDurations checkDurations(long whole, long daily_peak_time, bool screening) {
    CheckDurations durations;
    durations.whole = whole;
    // A whole run of 172800 s gets a first part of 86400 s; one of 86400 s stops at the peak.
    const long first_part = whole > seconds_per_day ? seconds_per_day : daily_peak_time;
    if (screening && first_part < whole) durations.first_part = first_part;
    return durations;
}

void extendFirstPart(const ZoneModel& zoned, const HydraulicResult& before, const HydraulicResult& whole,
                     const std::vector<char>& failing_whole, const std::vector<char>& failing_first_part,
                     CheckDurations& durations) {
    if (!durations.screened()) return;
    // Per zone position: when its first junction newly fell below the required pressure.
    std::vector<long> failed_at(failing_whole.size(), -1);
    for (size_t v = 0; v < zoned.nodes.size(); ++v) {
        if (!whole.low_pressure[v] || before.low_pressure[v]) continue;
        long& at = failed_at[zoned.nodes[v].zone];
        if (at < 0 || whole.first_low_time[v] < at) at = whole.first_low_time[v];
    }
    // Starting from the present length means the first part can grow but not shrink.
    long latest = durations.first_part;
    for (size_t z = 0; z < failing_whole.size(); ++z)
        if (failing_whole[z] && !failing_first_part[z]) latest = std::max(latest, failed_at[z]);
    durations.first_part = latest < durations.whole ? latest : -1;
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
