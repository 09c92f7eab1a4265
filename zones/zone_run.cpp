/*
 * Carries out one assessment from start to finish: it reads the node table and the network into a
 * ZoneAssessment, runs the hydraulics before and after closing links, and writes the results.
 * runZoneAssessment drives the sequence, and later steps read what earlier ones left in the
 * assessment, so their order matters: the first run's flows go into the choice of inlets, which
 * comes before the closing, and the second run is then measured together with the first. One
 * engine session stays open over both runs and the saving of the zoned network. The other
 * functions turn the assessment into a verdict, figures and text.
 */
#include "zones/zone_run.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/clock_text.h"
#include "base/console_sink.h"
#include "base/input_file.h"
#include "base/output_file.h"
#include "network/reading_phase.h"
#include "zones/feature_figures.h"
#include "zones/gis_files.h"
#include "zones/messages.h"
#include "zones/zone_data.h"
#include "zones/zone_outputs.h"

namespace wdn {

namespace {

namespace text = zones_messages;

// The leading total adds up occurrences, not kinds of warning: two entries with counts 3 and 1
// give 4, followed by a list of two.
std::string warningsText(const HydraulicResult& run) {
    if (run.warnings.empty()) return std::string(text::value_none);
    int total = 0;
    std::string list;
    for (const EngineWarning& warning : run.warnings) {
        total += warning.count;
        std::string_view warning_text = warning.text;
        if (warning_text.starts_with(text::engine_warning_prefix))
            warning_text.remove_prefix(text::engine_warning_prefix.size());
        if (warning_text.ends_with('.')) warning_text.remove_suffix(1);
        // An empty list marks the first entry, which gets the opening text; later ones get the
        // separator.
        list += list.empty() ? text::warnings_open : text::warning_separator;
        list += std::to_string(warning.code) + ": " + std::string(warning_text) + ", " + std::to_string(warning.count);
        list += warning.count == 1 ? text::warning_once : text::warning_times;
        list += formatClock(warning.first_time);
    }
    return std::to_string(total) + list + std::string(text::warnings_close);
}

// Completion is tested first, so a NaN share that gets past it means that a completed run had no
// demand to deliver. A share of 0.98765 is shown as 98.765 percent.
std::string percentText(double share, const HydraulicResult& run) {
    if (!run.completed) return std::string(text::value_failed_run);
    if (std::isnan(share)) return std::string(text::value_no_demand);
    return formatFigure(share * 100.0) + std::string(text::value_percent);
}

std::string resilienceText(const HydraulicResult& run) {
    if (run.resilience_gap == ResilienceGap::run_failed) return std::string(text::value_failed_run);
    if (run.resilience_gap == ResilienceGap::supply_not_above_required) return std::string(text::value_no_supply_margin);
    return formatFigure(run.resilience);
}

// A count from a run, or why there is none.
std::string countText(int32_t count, const HydraulicResult& run) {
    return run.completed ? std::to_string(count) : std::string(text::value_failed_run);
}

// Only for pressures after closing, since it asks whether that run completed. A negative node
// means that no pressure was found, and it must be caught before the node is used as an index.
std::string pressureText(const ZoneAssessment& assessment, double pressure, int32_t node, long time) {
    if (!assessment.after.completed) return std::string(text::value_failed_run);
    if (node < 0) return std::string(text::value_no_pressure);
    return formatFigure(pressure) + std::string(text::value_at_node) + assessment.model.nodes[node].id +
           std::string(text::value_at_time) + formatClock(time);
}

int32_t countMarked(const std::vector<char>& marks) {
    int32_t count = 0;
    for (const char mark : marks) count += mark != 0;
    return count;
}

// Progress lines appear only on a terminal, so standard error sent to a file does not collect
// them.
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

// A run that the engine stopped gives no figure: its partial means and minima are dropped
// once the run has served what it must (the choice of inlets), so that nothing shows them.
void dropFiguresOfFailedRun(HydraulicResult& run) {
    if (run.completed) return;
    // The vectors are overwritten rather than cleared, so they keep their lengths and can still be
    // indexed by link or node. The error time, error text and warnings stay, as runText and
    // warningsText show them for failed runs too.
    for (std::vector<double>* figures : {&run.mean_flow, &run.mean_demand, &run.demand_volume, &run.mean_requested,
                                         &run.mean_delivered, &run.min_pressure})
        std::fill(figures->begin(), figures->end(), no_value);
}

// Adds the newline itself, so the detail comes without one. The messages of a Status such as
// cannotWrite's already end in one and are printed directly instead.
ExitStatus failWith(Console& console, std::string_view what, const std::string& name, const std::string& detail,
                    ExitStatus status) {
    std::string line = std::string(text::error_prefix) + std::string(what) + name;
    if (!detail.empty()) line += ": " + detail;
    console.error(line + '\n');
    return status;
}

// A session that has failed is reported by the engine's message alone; otherwise the trouble is
// put down to the network file and its name is given. Both end in the same exit status.
ExitStatus engineFailure(Console& console, const EngineSession& session, const Status& status, const std::string& name) {
    if (session.failed()) return failWith(console, text::engine_failed, "", status.message, ExitStatus::toolkit_error);
    return failWith(console, text::engine_cannot_open, name, status.message, ExitStatus::toolkit_error);
}

}  // namespace

// Infinities count as undefined along with NaN. Six significant digits keep 98.765 as it is but
// turn 1234567 into 1.23457e+06, and the longest such text fits well within the buffer.
std::string formatFigure(double value) {
    if (!std::isfinite(value)) return std::string(text::value_undefined);
    char number[32];
    std::snprintf(number, sizeof number, "%.6g", value);
    return number;
}

std::string runText(const HydraulicResult& run) {
    if (run.completed) return std::string(text::value_completed);
    return std::string(text::value_failed_at) + formatClock(run.error_time) + ": " + run.error_text;
}

// Reads the checks of the zones, so it must come after measureAfterClosing. A failed run alone is
// enough to deny that the zones work, even when no zone fails a check.
ZoneVerdict formVerdict(const ZoneAssessment& a) {
    ZoneVerdict verdict;
    for (size_t z = 0; z < a.zones.size(); ++z)
        if (!a.zones[z].checks.all()) verdict.failing_zones.push_back(static_cast<int32_t>(z));
    if (!a.before.completed) verdict.failed_runs.push_back(std::string(text::verdict_run_before) + runText(a.before));
    if (!a.after.completed) verdict.failed_runs.push_back(std::string(text::verdict_run_after) + runText(a.after));
    verdict.works = verdict.failing_zones.empty() && verdict.failed_runs.empty();
    return verdict;
}

// Failed runs come before failing zones. The verdict holds zone positions, while the text shows
// the labels the user knows, so each position is looked up in the assessment's zones.
std::string verdictText(const ZoneAssessment& a, const ZoneVerdict& verdict) {
    if (verdict.works) return std::string(text::value_yes);
    std::string reasons;
    const auto add = [&](const std::string& reason) {
        if (!reasons.empty()) reasons += text::check_line_separator;
        reasons += reason;
    };
    for (const std::string& run : verdict.failed_runs) add(run);
    for (const int32_t z : verdict.failing_zones)
        add(std::string(text::verdict_zone) + std::to_string(a.zones[z].label) + std::string(text::verdict_zone_open) +
            failedZoneChecks(a.zones[z]) + std::string(text::verdict_zone_close));
    return std::string(text::verdict_no) + reasons;
}

std::string requiredPressureText(const PressureRequirement& pressure) {
    return formatFigure(pressure.required) + " " + pressure.unit +
           std::string(pressure.by_default ? text::value_default_pressure : text::value_asked_pressure);
}

// Adds up the zones' figures and the marks on the links. It computes everything anew on each call
// and changes nothing in the assessment, so it can be called once the zones have been measured.
GlobalFigures globalFigures(const ZoneAssessment& a) {
    const ZoneModel& model = a.model;
    GlobalFigures g;
    std::vector<double> demand, nodes, length;
    for (const ZoneFigures& zone : a.zones) {
        // A zone without a junction (a source that links closed in the file cut off) asks for
        // no water and has nothing to meter: it is no district, and it would lower the mean.
        if (zone.junctions > 0) demand.push_back(zone.consumer_demand);
        nodes.push_back(zone.nodes());
        length.push_back(zone.pipe_length);
        g.kept_inlets += static_cast<int32_t>(zone.inlets.size());
        // The comparison adds 1 for a zone without cut-off nodes and 0 for the others.
        g.zones_supplied += zone.cut_off_nodes == 0;
        g.low_pressure_junctions += zone.low_pressure_junctions;
        g.low_pressure_met_before += zone.low_pressure_met_before;
        g.unsupplied_junctions += zone.unsupplied_junctions;
        // Zones without a pressure node are passed over. The strict comparison keeps the first
        // zone on a tie, and the test for a negative lowest_zone lets the first candidate in
        // before there is anything to compare with.
        if (zone.min_pressure_node >= 0 && (g.lowest_zone < 0 || zone.min_pressure < a.zones[g.lowest_zone].min_pressure))
            g.lowest_zone = static_cast<int32_t>(&zone - a.zones.data());
    }
    for (size_t i = 0; i < model.links.size(); ++i)
        if (a.roles.boundary[i]) g.boundary_diameter_sum += model.links[i].diameter;
    g.boundary_links = countMarked(a.roles.boundary);
    g.refused_links = countMarked(a.roles.refused);
    // Refused links keep their closed mark, so they are taken off here: 12 marked closed with 2
    // refused give 10 that really closed.
    g.closed_links = countMarked(a.roles.closed) - g.refused_links;
    g.reopened_links = countMarked(a.after.reopened);
    // The demands come from the first run, so this imbalance has no value when that run failed.
    // Those of nodes and pipe length rest on the network alone.
    g.imbalance_demand = a.before.completed ? imbalance(demand) : no_value;
    g.imbalance_nodes = imbalance(nodes);
    g.imbalance_length = imbalance(length);
    g.modularity = modularity(model);
    // Volumes are summed over the zones before the division, so that large zones weigh more. With
    // 90 of 100 delivered in one zone and 10 of 20 in another, the share is 100 of 120, about 83
    // percent, not the 70 percent that averaging the two shares would give.
    const auto total_share = [&](const HydraulicResult& run) {
        DemandDelivery total;
        for (const DemandDelivery& zone : demandDelivery(model, run, a.zones.size())) {
            total.requested += zone.requested;
            total.delivered += zone.delivered;
        }
        return run.completed ? total.share() : no_value;
    };
    g.delivered_before = total_share(a.before);
    g.delivered_after = total_share(a.after);
    return g;
}

// The order of the rows is the order of the printed summary. The verdict row uses the verdict
// stored in the assessment, so that must have been formed first.
std::vector<FigureRow> globalFigureRows(const ZoneAssessment& a) {
    const GlobalFigures g = globalFigures(a);
    // A null pointer stands for no zone with a pressure; the pressure row then passes node -1,
    // which pressureText turns into words.
    const ZoneFigures* lowest = g.lowest_zone < 0 ? nullptr : &a.zones[g.lowest_zone];
    std::vector<FigureRow> rows = {
        {text::figure_verdict, verdictText(a, a.verdict)},
        {text::figure_zones, std::to_string(a.zones.size())},
        {text::figure_nodes, std::to_string(a.model.nodes.size())},
        {text::figure_links, std::to_string(a.model.links.size())},
        {text::figure_required_pressure, requiredPressureText(a.pressure)},
        {text::figure_boundary_links, std::to_string(g.boundary_links)},
        {text::figure_cut_diameter, formatFigure(g.boundary_diameter_sum)},
        {text::figure_kept_inlets, std::to_string(g.kept_inlets)},
        {text::figure_closed_links, std::to_string(g.closed_links)},
        {text::figure_refused_links, std::to_string(g.refused_links)},
        {text::figure_reopened_links, countText(g.reopened_links, a.after)},
        {text::figure_imbalance_demand, a.before.completed ? formatFigure(g.imbalance_demand) : std::string(text::value_failed_run)},
        {text::figure_imbalance_nodes, formatFigure(g.imbalance_nodes)},
        {text::figure_imbalance_length, formatFigure(g.imbalance_length)},
        {text::figure_modularity, formatFigure(g.modularity)},
        {text::figure_delivered_before, percentText(g.delivered_before, a.before)},
        {text::figure_delivered_after, percentText(g.delivered_after, a.after)},
        {text::figure_resilience_before, resilienceText(a.before)},
        {text::figure_resilience_after, resilienceText(a.after)},
        {text::figure_resilience_loss, formatFigure(a.before.resilience - a.after.resilience)},
        {text::figure_min_pressure, lowest == nullptr ? pressureText(a, no_value, -1, 0)
                                                      : pressureText(a, lowest->min_pressure, lowest->min_pressure_node,
                                                                     lowest->min_pressure_time)},
        {text::figure_low_pressure, countText(g.low_pressure_junctions, a.after)},
        {text::figure_low_met_before, countText(g.low_pressure_met_before, a.after)},
        {text::figure_unsupplied, countText(g.unsupplied_junctions, a.after)},
        {text::figure_zones_supplied,
         std::to_string(g.zones_supplied) + std::string(text::value_of) + std::to_string(a.zones.size())},
        {text::figure_run_before, runText(a.before)},
        {text::figure_warnings_before, warningsText(a.before)},
        {text::figure_run_after, runText(a.after)},
        {text::figure_warnings_after, warningsText(a.after)},
    };
    return rows;
}

// The table is read first, so an unusable one ends the work before the network is loaded. The
// warning about type 0 rows is given even when the network then fails to read.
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
    const Status network_read = readNetworkModel(network_name, input, model);
    if (!network_read.ok()) return network_read;
    return assignZones(table, table_name, model);
}

Status readNetworkModel(const std::string& network_name, NetworkInput& input, ZoneModel& model) {
    if (!loadNetworkInput(network_name, input)) {
        return Status::failure(ExitStatus::file_error, std::string(text::error_prefix) +
                                                           std::string(text::network_cannot_open) + network_name + "\n");
    }
    // A line number of 0 means that there is no NUL byte, so lines count from 1. The test stands
    // before the sections are read, and a file that fails it leaves the model untouched.
    if (const size_t line = lineOfFirstNul(input); line != 0) {
        return Status::failure(ExitStatus::file_error, std::string(text::error_prefix) +
                                                           std::string(text::network_nul_byte) + std::to_string(line) +
                                                           ": " + network_name + "\n");
    }
    NetworkTables network;
    readNetworkQuietly(input, network);
    model = buildZoneModel(network, readVertices(input));
    // Set after the model is assigned, because that assignment replaces the whole model, units
    // included.
    model.units = readUnits(input);
    return Status{};
}

ExitStatus runZoneAssessment(const ZoneOptions& options, Console& console) {
    // Code 0 means that no coordinate system was declared and needs no check. Another code is
    // checked before any file is read, so a bad one costs no hydraulic run.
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
    a.feeds = options.feeds;
    const Status read = readZoneModel(options.network_name, options.node_table_name, a.model, console);
    if (!read.ok()) {
        console.error(read.message);
        return read.exit_status;
    }
    const ZoneOutputNames names = formZoneOutputNames(options.output_prefix);
    // Compares each output, the lock included, with both inputs before anything is created. With
    // the prefix "town" and the network "town.zoned.inp", the zoned network would otherwise
    // overwrite the very file it was made from.
    for (const std::string& output : everyOutputName(names)) {
        for (const std::string* input : {&options.network_name, &options.node_table_name}) {
            if (!sameFile(output, *input)) continue;
            console.error(std::string(text::error_prefix) + std::string(text::output_is_input_before) + output +
                          std::string(text::output_is_input_middle) + *input + std::string(text::output_is_input_after));
            return ExitStatus::file_error;
        }
    }
    // One run at a time writes one output set; a second one refuses rather than mix its files in.
    RunLock lock;
    // The lock is declared at function level, not in a narrower block, because it has to last
    // until the final output is written. It is taken before the engine opens, since the engine's
    // report is itself one of the outputs.
    switch (lock.lockBeside(names.lock)) {
        case RunLock::Result::locked:
            break;
        case RunLock::Result::busy:
            return failWith(console, text::outputs_busy, options.output_prefix + std::string(text::outputs_of_prefix), "",
                            ExitStatus::file_error);
        case RunLock::Result::failed:
            return failWith(console, text::cannot_write_outputs, options.output_prefix + std::string(text::outputs_of_prefix),
                            std::strerror(errno), ExitStatus::file_error);
    }
    findBoundaryLinks(a.model, a.roles);
    a.zones = measureZones(a.model, a.roles);
    a.pairs = countZonePairs(a.model, a.roles);

    EngineSession session;
    EngineView view;
    Status engine = openZoneEngine(session, options.network_name, names.engine_report, a.model, view);
    // A file error at this point concerns the engine's report file, so that name is given. Other
    // failures skip the demand setting and go to engineFailure with the status of the step that
    // failed.
    if (engine.exit_status == ExitStatus::file_error)
        return failWith(console, text::cannot_write, names.engine_report, engine.message, ExitStatus::file_error);
    if (engine.ok()) engine = usePressureDrivenDemands(session, options.min_pressure, view);
    if (!engine.ok()) return engineFailure(console, session, engine, options.network_name);
    // Copied only after the demands are set, so that the assessment shows the requirement the
    // engine view holds for both runs.
    a.pressure = view.pressure;
    progress(console, text::progress_first_run);
    // No link has been closed by this program yet, so the first run watches none, and the nodes it
    // can reach follow from the links that are open at the start.
    const std::vector<char> nothing_watched(a.model.links.size(), 0);
    std::vector<char> open_links(a.model.links.size());
    for (size_t i = 0; i < open_links.size(); ++i) open_links[i] = !view.initially_closed[i];
    engine = runHydraulics(session, a.model, view, nothing_watched, reachFromSources(a.model, open_links), a.before);
    if (!engine.ok()) return engineFailure(console, session, engine, options.network_name);
    addRunDemands(a.model, a.before, a.zones);
    // Needs the mean flows of the first run, so it must stand before the block that blanks them
    // when that run did not complete.
    chooseInlets(a.model, a.before.mean_flow, options.feeds, a.roles, a.zones);
    if (!a.before.completed) {
        dropFiguresOfFailedRun(a.before);
        // By now mean_flow holds no_value for each link, so the copy blanks the inflow ends at the
        // right length. The zones' demands, added from the same run, are blanked on the next line.
        a.roles.inflow_end = a.before.mean_flow;
        for (ZoneFigures& zone : a.zones) zone.mean_demand = zone.consumer_demand = zone.demand_volume = no_value;
    }
    // A refused link keeps its closed mark and gains a refused one; the steps below and
    // globalFigures need both to tell what was wanted from what was done.
    for (const int32_t link : closeLinks(session, view, a.roles.closed)) a.roles.refused[link] = 1;

    progress(console, text::progress_second_run);
    std::vector<char> watched = a.roles.closed;
    // With closed marks 1, 1, 0 and refused marks 0, 1, 0, only the first link is watched. If all
    // three were open at the start, the open links are then 0, 1, 1: the refused link still
    // carries water.
    for (size_t i = 0; i < watched.size(); ++i) watched[i] = watched[i] && !a.roles.refused[i];
    for (size_t i = 0; i < open_links.size(); ++i) open_links[i] = !view.initially_closed[i] && !watched[i];
    a.reached = reachFromSources(a.model, open_links);
    engine = runHydraulics(session, a.model, view, watched, a.reached, a.after);
    if (!engine.ok()) return engineFailure(console, session, engine, options.network_name);
    // Done before the zones are measured, so that no zone figure is drawn from the partial results
    // of a stopped run.
    dropFiguresOfFailedRun(a.after);
    measureAfterClosing(a.model, a.before, a.after, a.reached, a.zones);
    // Must follow the measuring, which completes what the checks rest on, and come before the
    // report and the summary, which show it.
    a.verdict = formVerdict(a);

    progress(console, text::progress_writing);
    engine = saveEngineNetwork(session, names.zoned_network);
    // Only a failed session ends the command here. If just this file could not be saved, the error
    // is reported and the other outputs are still written, with the exit status changed at the
    // end.
    if (!engine.ok() && session.failed()) return engineFailure(console, session, engine, options.network_name);
    bool written = engine.ok();
    if (!written) {
        // A name the file cannot take, or a write of the engine's that failed (message empty).
        failWith(console, engine.exit_status == ExitStatus::file_error ? text::cannot_write : text::engine_cannot_save,
                 names.zoned_network, engine.message.empty() ? std::string(text::write_failed) : engine.message,
                 ExitStatus::file_error);
    }
    closeZoneEngine(session);
    // The braced list calls all the writers, in order, before the loop starts, so one failed file
    // does not keep the others from being written. The loop then only reports the failures.
    for (const Status& file : {writeZoneReport(names.report, a), writeZoneSummaryJson(names.summary, a),
                               writeZoneCsv(names.zones_table, a),
                               writeZoneGeoPackage(names.geopackage, a, options.crs_code),
                               writeZoneGeoJson(names.nodes_geojson, names.links_geojson, a, options.crs_code)}) {
        if (file.ok()) continue;
        console.error(file.message);
        written = false;
    }
    // The figures are printed even when a file failed; only the list of files is then left out.
    printZoneSummary(console, a, names, written);
    if (!written) return ExitStatus::file_error;
    // A file error takes precedence over a failed check. Without the check option, zones that do
    // not work still end in success, and the verdict shows only in the results.
    return options.check && !a.verdict.works ? ExitStatus::check_failed : ExitStatus::success;
}

}  // namespace wdn
