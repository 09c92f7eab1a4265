#include "zones/zone_run.h"

#include <cmath>
#include <cstdio>

#include "base/clock_text.h"
#include "base/console_sink.h"
#include "network/reading_phase.h"
#include "zones/gis_layers.h"
#include "zones/messages.h"
#include "zones/zone_outputs.h"

namespace wdn {

namespace {

namespace text = zones_messages;

std::string warningsText(const HydraulicResult& run) {
    if (run.warnings.empty()) return std::string(text::value_none);
    std::string result;
    for (const EngineWarning& warning : run.warnings) {
        if (!result.empty()) result += text::warning_separator;
        result += std::to_string(warning.code) + " " + warning.text + std::string(text::warning_count_before) +
                  std::to_string(warning.count) + std::string(text::warning_count_after) +
                  formatClock(warning.first_time) + std::string(text::warning_end);
    }
    return result;
}

std::string runText(const HydraulicResult& run) {
    if (run.completed) return std::string(text::value_completed);
    return std::string(text::value_stopped) + std::to_string(run.error_code) + " " + run.error_text +
           std::string(text::value_at_time) + formatClock(run.error_time);
}

std::string pressureText(const ZoneAssessment& assessment, double pressure, int32_t node, long time) {
    if (node < 0) return std::string(text::value_undefined);
    return formatFigure(pressure) + std::string(text::value_at_node) + assessment.model.nodes[node].id +
           std::string(text::value_at_time) + formatClock(time);
}

int32_t countMarked(const std::vector<char>& marks) {
    int32_t count = 0;
    for (const char mark : marks) count += mark != 0;
    return count;
}

void progress(Console& console, std::string_view line) {
    if (console.errorIsTerminal()) console.error(line);
}

// The reader's console lines are progress and markup for wdnpart's host; here standard
// output carries the summary and standard error only what went wrong, so they are dropped.
void readNetworkQuietly(NetworkInput& input, NetworkTables& network) {
    QuietConsole dropped;
    buildSectionKeywords(network);
    readNetworkSections(input, network, dropped);
}

void addRunDemands(const ZoneModel& model, const HydraulicResult& run, std::vector<ZoneFigures>& zones) {
    for (size_t i = 0; i < model.nodes.size(); ++i) {
        if (model.nodes[i].kind != NodeKind::junction) continue;
        zones[model.nodes[i].zone].mean_demand += run.mean_demand[i];
        zones[model.nodes[i].zone].demand_volume += run.demand_volume[i];
    }
}

ExitStatus failWith(Console& console, std::string_view what, const std::string& name, const std::string& detail,
                    ExitStatus status) {
    std::string line = std::string(text::error_prefix) + std::string(what) + name;
    if (!detail.empty()) line += ": " + detail;
    console.error(line + '\n');
    return status;
}

ExitStatus engineFailure(Console& console, const EngineSession& session, const Status& status, const std::string& name) {
    if (session.failed()) return failWith(console, text::engine_failed, "", status.message, ExitStatus::toolkit_error);
    return failWith(console, text::engine_cannot_open, name, status.message, ExitStatus::toolkit_error);
}

}  // namespace

std::string formatFigure(double value) {
    if (!std::isfinite(value)) return std::string(text::value_undefined);
    char number[32];
    std::snprintf(number, sizeof number, "%.6g", value);
    return number;
}

std::vector<FigureRow> globalFigureRows(const ZoneAssessment& a) {
    const ZoneModel& model = a.model;
    std::vector<double> demand, nodes, length;
    int32_t inlets = 0;
    int32_t supplied = 0;
    int32_t low_pressure = 0;
    double cut_diameter = 0.0;
    int32_t lowest = -1;
    for (const ZoneFigures& zone : a.zones) {
        demand.push_back(zone.mean_demand);
        nodes.push_back(zone.nodes());
        length.push_back(zone.pipe_length);
        inlets += static_cast<int32_t>(zone.inlets.size());
        supplied += zone.cut_off_nodes == 0;
        low_pressure += zone.low_pressure_junctions;
        if (zone.min_pressure_node >= 0 && (lowest < 0 || zone.min_pressure < a.zones[lowest].min_pressure))
            lowest = static_cast<int32_t>(&zone - a.zones.data());
    }
    for (size_t i = 0; i < model.links.size(); ++i)
        if (a.roles.boundary[i]) cut_diameter += model.links[i].diameter;
    const int32_t refused = countMarked(a.roles.refused);
    std::vector<FigureRow> rows = {
        {text::figure_zones, std::to_string(a.zones.size())},
        {text::figure_nodes, std::to_string(model.nodes.size())},
        {text::figure_links, std::to_string(model.links.size())},
        {text::figure_boundary_links, std::to_string(countMarked(a.roles.boundary))},
        {text::figure_cut_diameter, formatFigure(cut_diameter)},
        {text::figure_kept_inlets, std::to_string(inlets)},
        {text::figure_closed_links, std::to_string(countMarked(a.roles.closed) - refused)},
        {text::figure_refused_links, std::to_string(refused)},
        {text::figure_reopened_links, std::to_string(countMarked(a.after.reopened))},
        {text::figure_imbalance_demand, formatFigure(imbalance(demand))},
        {text::figure_imbalance_nodes, formatFigure(imbalance(nodes))},
        {text::figure_imbalance_length, formatFigure(imbalance(length))},
        {text::figure_modularity, formatFigure(modularity(model))},
        {text::figure_resilience_before, formatFigure(a.before.resilience)},
        {text::figure_resilience_after, formatFigure(a.after.resilience)},
        {text::figure_resilience_loss, formatFigure(a.before.resilience - a.after.resilience)},
        {text::figure_min_pressure,
         lowest < 0 ? std::string(text::value_undefined)
                    : pressureText(a, a.zones[lowest].min_pressure, a.zones[lowest].min_pressure_node,
                                   a.zones[lowest].min_pressure_time)},
        {text::figure_low_pressure, std::to_string(low_pressure)},
        {text::figure_zones_supplied, std::to_string(supplied) + std::string(text::value_of) + std::to_string(a.zones.size())},
        {text::figure_run_before, runText(a.before)},
        {text::figure_warnings_before, warningsText(a.before)},
        {text::figure_run_after, runText(a.after)},
        {text::figure_warnings_after, warningsText(a.after)},
    };
    return rows;
}

Status readZoneModel(const std::string& network_name, const std::string& table_name, ZoneModel& model,
                     Console& console) {
    ZoneTable table;
    const Status table_read = readZoneTable(table_name, table);
    if (!table_read.ok()) return table_read;
    if (table.type_zero_rows > 0) {
        console.error(std::string(text::warning_prefix) + table_name + std::string(text::table_type_zero_before) +
                      std::to_string(table.type_zero_rows) + std::string(text::table_type_zero_after));
    }
    NetworkInput input;
    if (!loadNetworkInput(network_name, input)) {
        return Status::failure(ExitStatus::file_error, std::string(text::error_prefix) +
                                                           std::string(text::network_cannot_open) + network_name + "\n");
    }
    if (const size_t line = lineOfFirstNul(input); line != 0) {
        return Status::failure(ExitStatus::file_error, std::string(text::error_prefix) +
                                                           std::string(text::network_nul_byte) + std::to_string(line) +
                                                           ": " + network_name + "\n");
    }
    NetworkTables network;
    readNetworkQuietly(input, network);
    model = buildZoneModel(network, readVertices(input));
    model.units = readUnits(input);
    return assignZones(table, table_name, model);
}

ExitStatus runZoneAssessment(const ZoneOptions& options, Console& console) {
    if (options.crs_code != 0) {
        const Status crs = checkCrs(options.crs_code);
        if (!crs.ok()) {
            console.error(crs.message);
            return crs.exit_status;
        }
    }
    progress(console, text::progress_reading);
    ZoneAssessment a;
    a.network_name = options.network_name;
    a.min_pressure = options.min_pressure;
    a.feeds = options.feeds;
    const Status read = readZoneModel(options.network_name, options.node_table_name, a.model, console);
    if (!read.ok()) {
        console.error(read.message);
        return read.exit_status;
    }
    findBoundaryLinks(a.model, a.roles);
    a.zones = measureZones(a.model, a.roles);
    a.pairs = countZonePairs(a.model, a.roles);

    const ZoneOutputNames names = formZoneOutputNames(options.output_prefix);
    EngineSession session;
    EngineView view;
    Status engine = openZoneEngine(session, options.network_name, names.engine_report, a.model, view);
    if (engine.exit_status == ExitStatus::file_error)
        return failWith(console, text::cannot_write, names.engine_report, engine.message, ExitStatus::file_error);
    if (!engine.ok()) return engineFailure(console, session, engine, options.network_name);
    progress(console, text::progress_first_run);
    const std::vector<char> nothing_watched(a.model.links.size(), 0);
    std::vector<char> open_links(a.model.links.size());
    for (size_t i = 0; i < open_links.size(); ++i) open_links[i] = !view.initially_closed[i];
    engine = runHydraulics(session, a.model, view, options.min_pressure, nothing_watched,
                           reachFromSources(a.model, open_links), a.before);
    if (!engine.ok()) return engineFailure(console, session, engine, options.network_name);
    addRunDemands(a.model, a.before, a.zones);
    chooseInlets(a.model, a.before.mean_flow, options.feeds, a.roles, a.zones);
    for (const int32_t link : closeLinks(session, view, a.roles.closed)) a.roles.refused[link] = 1;

    progress(console, text::progress_second_run);
    std::vector<char> watched = a.roles.closed;
    for (size_t i = 0; i < watched.size(); ++i) watched[i] = watched[i] && !a.roles.refused[i];
    for (size_t i = 0; i < open_links.size(); ++i) open_links[i] = !view.initially_closed[i] && !watched[i];
    a.reached = reachFromSources(a.model, open_links);
    engine = runHydraulics(session, a.model, view, options.min_pressure, watched, a.reached, a.after);
    if (!engine.ok()) return engineFailure(console, session, engine, options.network_name);
    measureAfterClosing(a.model, a.after, a.reached, a.zones);

    progress(console, text::progress_writing);
    engine = saveEngineNetwork(session, names.zoned_network);
    if (!engine.ok() && session.failed()) return engineFailure(console, session, engine, options.network_name);
    bool written = engine.ok();
    if (!written) failWith(console, text::engine_cannot_save, names.zoned_network, engine.message, ExitStatus::file_error);
    closeZoneEngine(session);
    for (const Status& file : {writeZoneReport(names.report, a), writeZoneGeoPackage(names.geopackage, a, options.crs_code),
                               writeZoneGeoJson(names.nodes_geojson, names.links_geojson, a, options.crs_code)}) {
        if (file.ok()) continue;
        console.error(file.message);
        written = false;
    }
    printZoneSummary(console, a, names, written);
    return written ? ExitStatus::success : ExitStatus::file_error;
}

}  // namespace wdn
