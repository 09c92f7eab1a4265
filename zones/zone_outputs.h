#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zones/zone_run.h"

namespace wdn {

struct ZoneOutputNames {
    std::string report;          // PREFIX.report.html
    std::string geopackage;      // PREFIX.zones.gpkg
    std::string nodes_geojson;   // PREFIX.nodes.geojson
    std::string links_geojson;   // PREFIX.links.geojson
    std::string zoned_network;   // PREFIX.zoned.inp
    std::string engine_report;   // PREFIX.zones.rpt, the engine's own report file
};

ZoneOutputNames formZoneOutputNames(const std::string& prefix);

// The report page (report_page.cpp); false after its message when the file could not be
// written whole.
bool writeZoneReport(const std::string& file_name, const ZoneAssessment& assessment);

// The global figures on standard output, one "label: value" line each, then the files
// when all of them were written.
void printZoneSummary(const ZoneAssessment& assessment, const ZoneOutputNames& names, bool written);

}  // namespace wdn
