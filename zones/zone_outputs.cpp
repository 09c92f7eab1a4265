/*
 * Derives the output paths from one prefix and words the messages that go with them: the failure
 * line for a file that cannot be written and the summary printed at the end of a run.
 * ZoneOutputNames is filled by position, so the order of the names in formZoneOutputNames must
 * follow the order of its fields.
 */
#include "zones/zone_outputs.h"

#include <string>

#include "zones/messages.h"

namespace wdn {

namespace text = zones_messages;

ZoneOutputNames formZoneOutputNames(const std::string& prefix) {
    return {prefix + ".report.html",   prefix + ".summary.json",  prefix + ".zones.csv",
            prefix + ".zones.gpkg",    prefix + ".nodes.geojson", prefix + ".links.geojson",
            prefix + ".zoned.inp",     prefix + ".zones.rpt",     prefix + ".lock"};
}

std::vector<std::string> everyOutputName(const ZoneOutputNames& names) {
    return {names.report,        names.summary,       names.zones_table, names.geopackage, names.nodes_geojson,
            names.links_geojson, names.zoned_network, names.engine_report, names.lock};
}

// The message ends in a newline, so callers print it as it stands.
Status cannotWrite(const std::string& file_name, const std::string& detail) {
    std::string line = std::string(text::error_prefix) + std::string(text::cannot_write) + file_name;
    if (!detail.empty()) line += ": " + detail;
    return Status::failure(ExitStatus::file_error, line + "\n");
}

void printZoneSummary(Console& console, const ZoneAssessment& a, const ZoneOutputNames& names, bool written) {
    std::string summary;
    for (const FigureRow& row : globalFigureRows(a)) summary += std::string(row.label) + ": " + row.value + '\n';
    if (written) {
        std::string files;
        // The lock is left out of the list because it is no result.
        for (const std::string* name : {&names.report, &names.summary, &names.zones_table, &names.geopackage,
                                        &names.nodes_geojson, &names.links_geojson, &names.zoned_network,
                                        &names.engine_report}) {
            // The separator goes before each name but the first.
            if (!files.empty()) files += text::summary_written_separator;
            files += *name;
        }
        summary += std::string(text::summary_written) + files + '\n';
    }
    console.output(summary);
}

}  // namespace wdn
