#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/console_sink.h"
#include "base/status.h"
#include "zones/zone_run.h"

namespace wdn {

struct ZoneOutputNames {
    std::string report;          // PREFIX.report.html
    std::string summary;         // PREFIX.summary.json
    std::string zones_table;     // PREFIX.zones.csv
    std::string geopackage;      // PREFIX.zones.gpkg
    std::string nodes_geojson;   // PREFIX.nodes.geojson
    std::string links_geojson;   // PREFIX.links.geojson
    std::string zoned_network;   // PREFIX.zoned.inp
    std::string engine_report;   // PREFIX.zones.rpt, the engine's own report file
    std::string lock;            // PREFIX.lock, there only while a run writes the others
};

ZoneOutputNames formZoneOutputNames(const std::string& prefix);
// Every name a run may create, for the checks made before anything is written.
std::vector<std::string> everyOutputName(const ZoneOutputNames& names);

// "wdnzones: cannot write NAME", then ": " and the detail when there is one: the message of
// every output file that cannot be written whole (exit status 2).
Status cannotWrite(const std::string& file_name, const std::string& detail = {});

// The report page (report_page.cpp); a file error when it could not be written whole.
Status writeZoneReport(const std::string& file_name, const ZoneAssessment& assessment);

// The global figures on standard output, one "label: value" line each, then the files
// when all of them were written (the engine's report among them).
void printZoneSummary(Console& console, const ZoneAssessment& assessment, const ZoneOutputNames& names, bool written);

}  // namespace wdn
