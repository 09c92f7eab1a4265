#include "zones/zone_outputs.h"

#include <iostream>

#include "zones/messages.h"

namespace wdn {

namespace text = zones_messages;

ZoneOutputNames formZoneOutputNames(const std::string& prefix) {
    return {prefix + ".report.html",   prefix + ".zones.gpkg", prefix + ".nodes.geojson",
            prefix + ".links.geojson", prefix + ".zoned.inp",  prefix + ".zones.rpt"};
}

void printZoneSummary(const ZoneAssessment& a, const ZoneOutputNames& names, bool written) {
    for (const FigureRow& row : globalFigureRows(a)) std::cout << row.label << ": " << row.value << '\n';
    if (written)
        std::cout << text::summary_written << names.report << ", " << names.geopackage << ", " << names.nodes_geojson
                  << ", " << names.links_geojson << ", " << names.zoned_network << '\n';
}

}  // namespace wdn
