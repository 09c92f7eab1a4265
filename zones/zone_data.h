#pragma once

#include <string>
#include <string_view>

#include "base/status.h"
#include "zones/zone_run.h"

namespace wdn {

// The machine-readable results. PREFIX.summary.json holds the settings, the verdict, both
// runs, the global figures, every zone's figures and checks and the boundary links with
// their roles; PREFIX.zones.csv one row per zone with the same zone figures. A figure
// that is not defined (or rests on a run that failed) is null in JSON and empty in CSV.
// Each writer fails with the "cannot write" message when the file could not be written whole.
Status writeZoneSummaryJson(const std::string& file_name, const ZoneAssessment& assessment);
Status writeZoneCsv(const std::string& file_name, const ZoneAssessment& assessment);

// A JSON string literal, quotes included, that is also safe inside a script element: "<"
// never appears as itself.
std::string jsonString(std::string_view raw);
// The shortest text that reads back as the same double; null for what JSON cannot hold.
std::string jsonNumber(double value);
std::string jsonBool(bool value);

}  // namespace wdn
