/*
 * Designs the zones of a network and writes the result to files. An unchanged run gives the flows
 * and demands on which the zones are formed and their inlets and valves planned. Rounds of
 * checking then close the valves in the engine, simulate, and repair, undo, split, balance or trim
 * the design until nothing more is tried. One Design object carries this state: its request and
 * supply change together, and its results belong to the last check. The engine session stays open
 * through the rounds and until the zoned network is saved, then closes before the remaining files
 * are written.
 */
#include "zones/design_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string_view>

#include "graph/graph_tables.h"
#include "network/section_index.h"
#include "session/engine_session.h"
#include "output/writers.h"
#include "base/clock_text.h"
#include "base/text_output.h"
#include "zones/design_border_shift.h"
#include "zones/design_screening.h"
#include "zones/design_rebalance.h"
#include "zones/design_resplit.h"
#include "zones/design_texts.h"
#include "zones/design_trim.h"
#include "zones/design_zones.h"
#include "zones/messages.h"
#include "zones/feature_figures.h"
#include "zones/gis_files.h"
#include "zones/zone_data.h"
#include "zones/zone_outputs.h"

namespace wdn {

namespace {

namespace text = design_texts;
namespace common = zones_messages;

// Appended to the full output name, so a partial file lies in the same directory as its final one
// and the rename only changes a name.
constexpr std::string_view partial_suffix = ".part";
constexpr double seconds_per_hour = 3600.0;

struct OutputNames {
    std::string nodes, boundary;
    ZoneOutputNames assessment;
};

// The prefix is used as plain text, directory part included: "out/a" gives "out/a.nodes.txt" and
// "out/a.boundary.csv".
OutputNames outputNames(const std::string& prefix) {
    return {prefix + ".nodes.txt", prefix + ".boundary.csv", formZoneOutputNames(prefix)};
}

// The files of a design, in the order they are written.
std::vector<std::string> finalNames(const OutputNames& names) {
    const ZoneOutputNames& a = names.assessment;
    // writeOutputs addresses these by position, from 0 for the nodes to 8 for the zones table, so
    // a change of order here needs the same change there.
    return {names.nodes, names.boundary,    a.summary,         a.zoned_network, a.report,
            a.geopackage, a.nodes_geojson, a.links_geojson, a.zones_table};
}

// Everything the design has found, for the files and the summary.
struct Design {
    // Borrowed, like the session below: both must outlive this object.
    const DesignOptions* options = nullptr;
    double required_pressure = 0.0;
    // Districts wanted, without the trunk: either given as an option or derived from a size range
    // by zonesForSize.
    int32_t requested = 0;
    int32_t component_count = 0;
    int32_t trunk_links = 0;
    bool has_trunk = false;
    Zoning zoning;
    SupplyRequest request;
    Supply supply;
    std::vector<char> failing;  // per zone position, after the last check
    // One line of text per round, telling what failed and what was changed for the next round.
    std::vector<std::string> rounds;
    std::vector<std::pair<int32_t, std::string>> infeasible;  // zone position, why
    // The run of the network as it came, and the run of the latest check. The second one may cover
    // only the first part of the duration while a round is under way.
    HydraulicResult before, after;
    std::vector<char> reached_before, reached_after;
    EngineView view;
    EngineSession* session = nullptr;
    // Districts are labelled from 1 either way. With a trunk, position 0 is the trunk and keeps
    // label 0, so position 3 has label 3; without one, position 0 gets label 1 and position 3
    // label 4.
    int32_t labelOf(int32_t zone) const { return zone + (has_trunk ? 0 : 1); }
};

// The line break is added only where the detail does not bring its own, so a message ends in
// exactly the break it needs. The status is handed back so that callers can report and return in
// one statement.
ExitStatus fail(Console& console, ExitStatus status, std::string_view what, const std::string& detail = "") {
    std::string line = std::string(common::error_prefix) + std::string(what) + detail;
    if (line.back() != '\n') line += '\n';
    console.error(line);
    return status;
}

std::string networkProblem(const std::string& name, std::string_view what) { return name + std::string(what); }

int32_t countRole(const Supply& supply, DesignRole role) {
    return static_cast<int32_t>(std::count(supply.role.begin(), supply.role.end(), role));
}

// A link is open unless the network closes it from the start or the design puts a valve on it.
// Meters and both kinds of open boundary link still carry water, so they count as open here.
std::vector<char> openLinks(const Design& d) {
    std::vector<char> open(d.supply.role.size());
    for (size_t i = 0; i < open.size(); ++i) open[i] = !d.view.initially_closed[i] && d.supply.role[i] != DesignRole::valve;
    return open;
}

// Takes a share, not a percentage: 0.9876 gives "98.76 %".
std::string percent(double share) {
    char value[32];
    std::snprintf(value, sizeof value, "%.2f %%", 100.0 * share);
    return value;
}

// Rows appear on the console in the order given here, and the same rows feed the JSON summary. The
// requested and designed counts both leave the trunk out, so they can be compared directly.
std::vector<FigureRow> designRows(const Design& d, const ZoneAssessment& a) {
    // Joined as "3: reason; 5: reason", with labels rather than zone positions.
    std::string infeasible;
    for (const auto& [zone, why] : d.infeasible)
        infeasible += (infeasible.empty() ? "" : "; ") + std::to_string(d.labelOf(zone)) + ": " + why;
    int32_t failing = 0;
    for (const char mark : d.failing) failing += mark != 0;
    const GlobalFigures figures = globalFigures(a);
    std::vector<FigureRow> rows = {
        {text::figure_requested, std::to_string(d.requested)},
        {text::figure_designed, std::to_string(d.request.zone_count - (d.has_trunk ? 1 : 0))},
        {text::figure_components, std::to_string(d.component_count)},
        {text::figure_trunk_links, std::to_string(d.trunk_links)},
        {text::figure_required_pressure, formatFigure(d.required_pressure)},
        {text::figure_pieces_repaired, std::to_string(d.zoning.pieces_joined)},
        {text::figure_refinement_moves, std::to_string(d.zoning.moves)},
        {text::figure_formed_imbalance, formatFigure(d.zoning.imbalance)},
        {text::figure_meters, std::to_string(countRole(d.supply, DesignRole::meter))},
        {text::figure_valves, std::to_string(countRole(d.supply, DesignRole::valve))},
        {text::figure_open, std::to_string(countRole(d.supply, DesignRole::open_check_valve) +
                                           countRole(d.supply, DesignRole::open_control_valve))},
        {text::figure_rounds, std::to_string(d.rounds.size())},
        {text::figure_delivered, percent(figures.delivered_after)},
        {text::figure_newly_low, std::to_string(figures.low_pressure_met_before)},
        {text::figure_failing, std::to_string(failing)},
        {text::figure_infeasible, infeasible.empty() ? std::string(common::value_none) : infeasible},
    };
    for (const std::string& round : d.rounds) rows.push_back({text::figure_round, round});
    return rows;
}

// The assessment of the final design, as `wdnzones assess` would give it for these zones,
// inlets and valves.
ZoneAssessment assessDesign(const Design& d, const ZoneModel& network) {
    ZoneAssessment a;
    a.network_name = d.options->network_name;
    a.pressure = d.view.pressure;
    a.feeds = d.options->max_inlets;
    // The zones are written into a copy of the network, so the model that the rounds share stays
    // as it was read.
    a.model = network;
    for (size_t v = 0; v < a.model.nodes.size(); ++v) a.model.nodes[v].zone = d.request.zone[v];
    for (int32_t z = 0; z < d.request.zone_count; ++z) a.model.zone_labels.push_back(d.labelOf(z));
    // Needs the zones set just above: the boundary marks that the loop below reads follow from
    // them.
    findBoundaryLinks(a.model, a.roles);
    for (size_t i = 0; i < a.model.links.size(); ++i) {
        if (!a.roles.boundary[i]) continue;
        // Taken from the unchanged run, so it does not shift from round to round as valves close.
        a.roles.inflow_end[i] = d.before.mean_flow[i];
        // Every boundary link without a meter is marked closed, also the two kinds that in fact
        // stay open. Those carry the refused mark as well, so the two marks have to be read
        // together.
        a.roles.closed[i] = d.supply.role[i] != DesignRole::meter;
        a.roles.refused[i] =
            d.supply.role[i] == DesignRole::open_check_valve || d.supply.role[i] == DesignRole::open_control_valve;
    }
    a.zones = measureZones(a.model, a.roles);
    for (size_t z = 0; z < a.zones.size(); ++z) {
        // Can only be filled in now, because measureZones returns the whole list and would have
        // replaced it.
        a.zones[z].inlets = d.supply.inlets[z];
        for (const int32_t link : d.supply.inlets[z]) a.roles.inlet_of[link] = static_cast<int32_t>(z);
    }
    addRunDemands(a.model, d.before, a.zones);
    a.pairs = countZonePairs(a.model, a.roles);
    a.before = d.before;
    a.after = d.after;
    a.reached = d.reached_after;
    measureAfterClosing(a.model, a.before, a.after, a.reached, a.zones);
    // Comes last because it is formed from the whole assessment, the figures after closing
    // included.
    a.verdict = formVerdict(a);
    return a;
}

// Quotes only where a comma, a quote or a line break would split the field, and doubles quotes
// inside: a,b"c becomes "a,b""c".
std::string csvField(const std::string& value) {
    if (value.find_first_of(",\"\n\r") == std::string::npos) return value;
    std::string quoted = "\"";
    for (const char c : value) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// A link inside a zone has no name and gives an empty string; boundaryTable leaves such links out
// before it asks.
std::string roleName(DesignRole role) {
    switch (role) {
        case DesignRole::meter: return std::string(text::role_meter);
        case DesignRole::valve: return std::string(text::role_valve);
        case DesignRole::open_check_valve: return std::string(text::role_open_check_valve);
        case DesignRole::open_control_valve: return std::string(text::role_open_control_valve);
        case DesignRole::inside: break;
    }
    return "";
}

std::string boundaryTable(const Design& d, const ZoneModel& model) {
    std::string table(text::boundary_header);
    // Turns the inlet lists per zone into one entry per link: the position of the zone it feeds,
    // or -1 for a link that is nobody's inlet.
    std::vector<int32_t> fed(model.links.size(), -1);
    for (size_t z = 0; z < d.supply.inlets.size(); ++z)
        for (const int32_t link : d.supply.inlets[z]) fed[link] = static_cast<int32_t>(z);
    for (size_t i = 0; i < model.links.size(); ++i) {
        if (d.supply.role[i] == DesignRole::inside) continue;
        const ZoneLink& link = model.links[i];
        int32_t from = d.request.zone[link.start];
        int32_t to = d.request.zone[link.end];
        double flow = d.before.mean_flow[i];
        // A meter is written in the direction of supply: from the feeding zone into the fed one.
        if (fed[i] >= 0) {
            flow = inflowInto(model, d.before.mean_flow, d.request.zone, static_cast<int32_t>(i), fed[i]);
            // The feeding zone is the one at the end that is not the fed zone. For an inlet of
            // zone 2 drawn from zone 2 to zone 5, the row reads from 5 to 2, against the drawing.
            // Links that feed no zone keep their drawn direction and the sign of their flow.
            from = d.request.zone[link.start] == fed[i] ? d.request.zone[link.end] : d.request.zone[link.start];
            to = fed[i];
        }
        // Only the link id comes from the network and may need quoting; the other fields are
        // labels, fixed role names and numbers.
        table += csvField(link.id) + "," + std::to_string(d.labelOf(from)) + "," + std::to_string(d.labelOf(to)) + "," +
                 roleName(d.supply.role[i]) + ",";
        appendGeneral(table, flow);
        table += ",";
        appendGeneral(table, link.diameter);
        table += "\n";
    }
    return table;
}

// Builds the text by hand, so every value from outside has to pass through jsonString. The design
// rows must already be in the assessment, which runDesign sees to just before writing.
std::string summaryJson(const Design& d, const ZoneAssessment& a) {
    std::string json = "{\"network\":" + jsonString(d.options->network_name) + ",\"global\":{";
    // Shared by both lists of rows, so that a comma also separates the last design row from the
    // first global one.
    bool first = true;
    for (const std::vector<FigureRow>& rows : {a.design_rows, globalFigureRows(a)})
        for (const FigureRow& row : rows) {
            // The round rows all have the same label and would repeat one key in the object; they
            // are written as the array "rounds" instead.
            if (row.label == text::figure_round) continue;
            if (!first) json += ',';
            json += jsonString(row.label) + ":" + jsonString(row.value);
            first = false;
        }
    json += "},\"rounds\":[";
    for (size_t r = 0; r < d.rounds.size(); ++r) {
        if (r > 0) json += ',';
        json += jsonString(d.rounds[r]);
    }
    json += "],\"zones\":[";
    for (size_t z = 0; z < a.zones.size(); ++z) {
        const ZoneFigures& zone = a.zones[z];
        std::string inlets;
        for (const int32_t link : d.supply.inlets[z]) {
            if (!inlets.empty()) inlets += ',';
            inlets += jsonString(a.model.links[link].id);
        }
        // The bare word null, not a string, for a zone that has no reason recorded; a reason
        // replaces it as a quoted string.
        std::string why = "null";
        for (const auto& [zone_position, reason] : d.infeasible)
            if (zone_position == static_cast<int32_t>(z)) why = jsonString(reason);
        if (z > 0) json += ',';
        // The zone index serves the assessment, the request, the supply and the failing marks
        // alike, since all of them are kept by zone position. A negative parent means that no zone
        // feeds this one, and is written as null.
        json += "\n{\"zone\":" + std::to_string(zone.label) + ",\"trunk\":" + jsonBool(d.has_trunk && z == 0) +
                ",\"junctions\":" + std::to_string(zone.junctions) + ",\"sources\":" + std::to_string(zone.sources()) +
                ",\"own_source\":" + jsonBool(d.request.root[z]) + ",\"mean_demand\":" + jsonNumber(zone.mean_demand) +
                ",\"consumer_demand\":" + jsonNumber(zone.consumer_demand) +
                ",\"fed_by\":" + (d.supply.parent[z] >= 0 ? std::to_string(d.labelOf(d.supply.parent[z])) : "null") +
                ",\"inlets\":[" + inlets + "],\"boundary_links\":" + std::to_string(zone.boundary_links) +
                ",\"pieces\":" + std::to_string(zone.components) +
                ",\"delivered_before\":" + jsonNumber(zone.delivered_before) +
                ",\"delivered\":" + jsonNumber(zone.delivered_after) +
                ",\"lowest_pressure\":" + jsonNumber(zone.min_pressure) +
                ",\"newly_low\":" + std::to_string(zone.low_pressure_met_before) +
                ",\"cut_off\":" + std::to_string(zone.cut_off_nodes) + ",\"passes\":" + jsonBool(!d.failing[z]) +
                ",\"failed_checks\":" + jsonString(failedZoneChecks(zone)) + ",\"infeasible\":" + why + "}";
    }
    json += "\n]}\n";
    return json;
}

// One row per node in model order. The demand is the mean requested in the unchanged run, narrowed
// to float for the table.
GraphTables nodeRows(const Design& d, const ZoneModel& model) {
    GraphTables tables;
    for (size_t v = 0; v < model.nodes.size(); ++v) {
        const ZoneNode& node = model.nodes[v];
        Vertex vertex;
        vertex.id = node.id;
        vertex.type = node.kind == NodeKind::junction    ? node_type_junction
                      : node.kind == NodeKind::reservoir ? node_type_reservoir
                                                         : node_type_tank;
        vertex.zone = d.labelOf(d.request.zone[v]);
        vertex.demand = static_cast<float>(d.before.mean_requested[v]);
        vertex.x = node.position.x;
        vertex.y = node.position.y;
        vertex.elevation = d.view.elevation[v];
        tables.vertices.push_back(std::move(vertex));
    }
    return tables;
}

// Opening and finishing can each fail, and both are reported as the same inability to write the
// named file. A write counts as done only when finish agrees.
Status writeWhole(const std::string& name, const std::string& contents) {
    TextOutput out;
    if (!out.open(name)) return cannotWrite(name);
    out.text(contents);
    return out.finish() ? Status{} : cannotWrite(name);
}

// A failure to write a partial file is told of the output it stands for: the partial files are
// the program's own and never stay.
std::string outputNamesIn(std::string message, const std::vector<std::string>& partial,
                          const std::vector<std::string>& finals) {
    // The search goes on behind the inserted name, so replaced text is not scanned again:
    // "a.csv.part" becomes "a.csv" and the scan continues after it.
    for (size_t i = 0; i < partial.size(); ++i)
        for (size_t at = message.find(partial[i]); at != std::string::npos;
             at = message.find(partial[i], at + finals[i].size()))
            message.replace(at, partial[i].size(), finals[i]);
    return message;
}

// Every output goes to a partial file first; only when all of them are whole are they
// renamed into place, and otherwise removed.
bool writeOutputs(const Design& d, const ZoneAssessment& a, const OutputNames& names, Console& console) {
    const ZoneModel& model = a.model;
    const std::vector<std::string> finals = finalNames(names);
    std::vector<std::string> partial;
    for (const std::string& name : finals) partial.push_back(name + std::string(partial_suffix));
    Status status;
    // Runs a write only while all before it succeeded. The first failure therefore stays in the
    // status and is the one reported, and the later writes are skipped.
    const auto step = [&](const std::function<Status()>& write) {
        if (status.ok()) status = write();
    };
    step([&] {
        return writeNodeTable(partial[0], nodeRows(d, model));
    });
    step([&] { return writeWhole(partial[1], boundaryTable(d, model)); });
    step([&] { return writeWhole(partial[2], summaryJson(d, a)); });
    step([&] {
        // Needs the engine open, so it has to stay ahead of the closing below. Its message is
        // built here with the final name, since the engine's own text is only the reason.
        const Status saved = saveEngineNetwork(*d.session, partial[3]);
        if (saved.ok()) return saved;
        return Status::failure(ExitStatus::file_error, std::string(common::error_prefix) +
                                                           std::string(common::engine_cannot_save) + finals[3] + ": " +
                                                           saved.message + "\n");
    });
    // The engine has done its work: its memory goes before the page and the GIS layers.
    closeZoneEngine(*d.session);
    // The session is closed from here on, also when an earlier step failed. The remaining writers
    // work from the assessment alone.
    step([&] { return writeZoneReport(partial[4], a); });
    // The design declares no coordinate system: the layers are in model coordinates.
    step([&] { return writeZoneGeoPackage(partial[5], a, 0); });
    // One call writes two files, which is why the positions jump from 5 to 8 around it.
    step([&] { return writeZoneGeoJson(partial[6], partial[7], a, 0); });
    step([&] { return writeZoneCsv(partial[8], a); });
    if (!status.ok()) console.error(outputNamesIn(status.message, partial, finals));
    bool written = status.ok();
    std::error_code ignored;
    // Skipped entirely after a failed write, so existing outputs are then left untouched. A rename
    // replaces an older file of the same name, and the first one that fails ends the loop.
    for (size_t i = 0; i < finals.size() && written; ++i) {
        std::filesystem::rename(partial[i], finals[i], ignored);
        if (ignored) {
            console.error(cannotWrite(finals[i]).message);
            written = false;
        }
    }
    // Covers success and failure alike: a partial file that was renamed no longer exists, and
    // removing a missing file is not an error.
    for (const std::string& name : partial) std::filesystem::remove(name, ignored);
    if (!written) return false;
    // The figures are printed only after every file is in place, so console output of this kind
    // means the files exist.
    for (const std::vector<FigureRow>& rows : {a.design_rows, globalFigureRows(a)})
        for (const FigureRow& row : rows) console.output(std::string(row.label) + ": " + row.value + "\n");
    std::string list;
    for (const std::string& name : finals) list += (list.empty() ? "" : ", ") + name;
    console.output(std::string(text::summary_written) + list + "\n");
    return true;
}

// The zones above the balance bound (over the mean of the zones that hold a junction, as the
// imbalance is), heaviest first, as many as zones are missing, when fewer zones than
// requested hold a junction. The trunk is never one.
std::vector<int32_t> heavyZonesBelowCount(const Design& d, const ZoneAssessment& a) {
    std::vector<int32_t> districts;
    double total = 0.0;
    for (size_t z = 0; z < a.zones.size(); ++z) {
        if (a.zones[z].junctions == 0 || (d.has_trunk && z == 0)) continue;
        districts.push_back(static_cast<int32_t>(z));
        total += a.zones[z].consumer_demand;
    }
    const auto count = static_cast<int32_t>(districts.size());
    // Written as a negated comparison so that a total that is not a number also ends here. With no
    // zone missing there is nothing to gain from a split.
    if (count == 0 || count >= d.requested || !(total > 0.0)) return {};
    // With 5 zones requested, demands of 60, 30 and 10 and a balance of 0.1, the mean is 33.3 and
    // the bound 36.7. Only the zone with 60 is returned, although two zones are missing.
    const double bound = (1.0 + d.options->balance) * total / count;
    // Stable, so zones of equal demand keep their order by position and the choice is the same in
    // every run.
    std::stable_sort(districts.begin(), districts.end(),
                     [&](int32_t x, int32_t y) { return a.zones[x].consumer_demand > a.zones[y].consumer_demand; });
    std::vector<int32_t> heavy;
    for (const int32_t z : districts)
        if (a.zones[z].consumer_demand > bound && static_cast<int32_t>(heavy.size()) < d.requested - count)
            heavy.push_back(z);
    return heavy;
}

// The design that passed the last whole run, with that run's results. Undoing what was tried
// after it (balancing, splits) often brings it back as it was; its run then stands for the
// check, which would give the same results, as every run starts from the same initial state.
struct PassedDesign {
    int round = 0;  // 0 until a design passes
    std::vector<int32_t> zone;
    std::vector<char> root;
    Supply supply;
    HydraulicResult after;
    std::vector<char> reached_after;
    // True only if zones, roots and the whole supply equal those of the stored design. The round
    // number guards the start, when nothing has passed and the stored fields are empty.
    bool holds(const SupplyRequest& request, const Supply& now) const {
        return round > 0 && request.zone == zone && request.root == root && now == supply;
    }
};

// Applies the design's closed valves to the engine, reopening those a merge made inner links.
void applyStatuses(const Design& d, std::vector<char>& closed_now) {
    std::vector<char> wanted(d.supply.role.size(), 0);
    // Links the network closes from the start are left out: they are not the design's to close,
    // and must not be opened when a valve on them goes away.
    for (size_t i = 0; i < wanted.size(); ++i)
        wanted[i] = d.supply.role[i] == DesignRole::valve && !d.view.initially_closed[i];
    std::vector<char> to_close(wanted.size(), 0);
    std::vector<char> to_open(wanted.size(), 0);
    for (size_t i = 0; i < wanted.size(); ++i) {
        // Only differences from the last call reach the engine. A valve kept from the round before
        // appears in neither list, while one that became a meter is opened again. The caller's
        // closed_now must mirror the engine, so nothing else may close or open links between
        // calls.
        to_close[i] = wanted[i] && !closed_now[i];
        to_open[i] = !wanted[i] && closed_now[i];
    }
    closeLinks(*d.session, d.view, to_close);
    reopenLinks(*d.session, d.view, to_open);
    closed_now = wanted;
}

}  // namespace

// Picks a zone count whose average size can lie between the two limits, near the middle of the
// range, or 0 if none exists. Both sizes must be positive. For 100 junctions and 20 to 30 each, at
// least 4 and at most 5 zones fit; the middle size of 25 gives 4.
int32_t zonesForSize(int32_t demand_junctions, int32_t size_min, int32_t size_max) {
    // Rounds up, in 64 bits so that the sum cannot overflow.
    const int64_t fewest = (static_cast<int64_t>(demand_junctions) + size_max - 1) / size_max;
    const int64_t most = demand_junctions / size_min;
    // No junctions give a fewest of 0. A range can also be too narrow: 50 junctions at 30 to 40
    // each need at least 2 zones but fill at most 1.
    if (fewest < 1 || fewest > most) return 0;
    const int64_t middle = std::llround(2.0 * demand_junctions / (static_cast<double>(size_min) + size_max));
    // Rounding can leave the range: 31 junctions at 15 to 30 each give a middle of 1, while 2
    // zones are needed.
    return static_cast<int32_t>(std::clamp(middle, fewest, most));
}

// Success means that the files were written, not that every zone passes: a design that no repair
// can help is still written, with its failing zones and reasons. Until then each failure returns
// at once, before any output has been touched.
ExitStatus runDesign(const DesignOptions& options, Console& console) {
    // Progress goes to the error stream and only to a terminal, so a redirected stream holds
    // nothing but errors.
    const auto progress = [&](std::string_view line) {
        if (console.errorIsTerminal()) console.error(line);
    };
    // Will hold pointers to the options, the session, the model and the base, all of which live at
    // least as long as this call. None of them may be moved while the design is in use.
    Design d;
    d.options = &options;
    ZoneModel model;
    NetworkInput input;
    std::string error;
    const Status read = readNetworkModel(options.network_name, input, model);
    if (!read.ok()) {
        console.error(read.message);
        return read.exit_status;
    }
    // An output named like the network would replace it.
    for (const std::string& name : finalNames(outputNames(options.output_prefix))) {
        std::error_code ignored;
        // Compares the files themselves, not the spelling of their names, so a link or another
        // path to the network is caught too. An output that does not exist yet gives an error code
        // and false, which lets it through.
        if (std::filesystem::equivalent(name, options.network_name, ignored))
            return fail(console, ExitStatus::file_error, networkProblem(name, text::output_is_input));
    }
    // A junction with negative base demand puts water in and counts as a source. This early test
    // spares opening the engine; a second one follows once the run has shown the flows.
    bool any_source = false;
    for (const ZoneNode& node : model.nodes) any_source = any_source || isSource(node) || node.base_demand < 0.0;
    if (!any_source) return fail(console, ExitStatus::file_error, networkProblem(options.network_name, text::no_source));

    // The engine's report holds nothing the design shows; it is not kept.
    EngineSession session;
    d.session = &session;
    const auto engineFailed = [&](const Status& status) {
        // Tells a session that has failed from a call that was merely refused, as the two get
        // different messages.
        if (session.failed()) return fail(console, ExitStatus::toolkit_error, common::engine_failed, status.message);
        return fail(console, ExitStatus::toolkit_error, common::engine_cannot_open,
                    options.network_name + ": " + status.message);
    };
    Status engine = openZoneEngine(session, options.network_name, "/dev/null", model, d.view);
    if (engine.ok()) engine = usePressureDrivenDemands(session, options.min_pressure, d.view);
    // A negative duration means that none was given and the network keeps its own. Hours become
    // whole seconds: 1.5 gives 5400.
    if (engine.ok() && options.duration_hours >= 0.0)
        engine = setDuration(session, std::lround(options.duration_hours * seconds_per_hour));
    if (!engine.ok()) return engineFailed(engine);
    d.required_pressure = d.view.pressure.required;

    progress(text::progress_base);
    // The unchanged run has none of the design's valves, so no link is marked. The checks later
    // pass their closed links in this place.
    const std::vector<char> nothing_watched(model.links.size(), 0);
    std::vector<char> all_open(model.links.size());
    for (size_t i = 0; i < all_open.size(); ++i) all_open[i] = !d.view.initially_closed[i];
    const std::vector<char> counted_all = reachFromSources(model, all_open);
    engine = runHydraulics(session, model, d.view, nothing_watched, counted_all, d.before);
    if (!engine.ok()) return engineFailed(engine);
    // The call can succeed although the simulation stopped early; the engine's own code and text
    // then explain it. Everything below rests on this run, so an incomplete one cannot be used.
    if (!d.before.completed)
        return fail(console, ExitStatus::toolkit_error, common::engine_failed,
                    std::to_string(d.before.error_code) + " " + d.before.error_text);

    const DesignBase base = designBase(model, d.before.mean_flow, d.before.mean_requested);
    if (std::find(base.source.begin(), base.source.end(), 1) == base.source.end())
        return fail(console, ExitStatus::file_error, networkProblem(options.network_name, text::no_source));
    SourceReach design_sources(model, base.source);
    // Taken from the same sources as the reach of every later round, so that the two can be
    // compared. The reach used for the run above had to be found otherwise, because these sources
    // are only known from its flows.
    d.reached_before = design_sources.reach(all_open);
    int32_t demand_junctions = 0;
    // Tanks, reservoirs and junctions without positive mean demand do not count. This number
    // limits the zones that can be asked for and is what the size range refers to.
    for (size_t v = 0; v < model.nodes.size(); ++v)
        demand_junctions += model.nodes[v].kind == NodeKind::junction && base.mean_demand[v] > 0.0;
    d.requested = options.zones;
    if (options.zones > demand_junctions)
        return fail(console, ExitStatus::file_error,
                    networkProblem(options.network_name, text::too_many_zones_before) + std::to_string(options.zones) +
                        std::string(text::too_many_zones_middle) + std::to_string(demand_junctions) +
                        std::string(text::too_many_zones_after));
    // Zero stands for "not given": the count then follows from the size range.
    if (options.zones == 0) {
        d.requested = zonesForSize(demand_junctions, options.size_min, options.size_max);
        if (d.requested == 0)
            return fail(console, ExitStatus::file_error,
                        networkProblem(options.network_name, text::impossible_size_before) +
                            std::to_string(demand_junctions) + std::string(text::impossible_size_middle) +
                            std::to_string(options.size_min) + ":" + std::to_string(options.size_max) +
                            std::string(text::impossible_size_after));
    }

    progress(text::progress_zones);
    const std::vector<char> joining = joiningLinks(model, d.view.initially_closed);
    const NodeAdjacency adjacency = nodeAdjacency(model, joining);
    const Trunk trunk = findTrunk(model, adjacency, base.source, options.trunk_diameter);
    // Depends on what was found, not on the option: a diameter that no link qualifies for gives a
    // design without a trunk.
    d.has_trunk = trunk.link_count > 0;
    d.trunk_links = trunk.link_count;
    ZoningRequest zoning_request;
    zoning_request.adjacency = &adjacency;
    zoning_request.link_weight = linkWeights(model);
    zoning_request.node_weight.assign(model.nodes.size(), 0.0);
    // Negative demand is raised to 0, so that a junction putting water in does not make its zone
    // look lighter than its consumers are.
    for (size_t v = 0; v < model.nodes.size(); ++v)
        if (model.nodes[v].kind == NodeKind::junction) zoning_request.node_weight[v] = std::max(base.mean_demand[v], 0.0);
    zoning_request.left_out = trunk.trunk_node;
    // Found with the trunk nodes taken out, so a connected network can fall into several
    // components. Nodes that belong to none have a negative entry and are skipped in the sums
    // below.
    zoning_request.component = components(adjacency, trunk.trunk_node, d.component_count);
    std::vector<double> component_demand(static_cast<size_t>(d.component_count), 0.0);
    std::vector<int32_t> component_junctions(static_cast<size_t>(d.component_count), 0);
    for (size_t v = 0; v < model.nodes.size(); ++v) {
        const int32_t c = zoning_request.component[v];
        if (c < 0) continue;
        component_demand[c] += zoning_request.node_weight[v];
        component_junctions[c] += zoning_request.node_weight[v] > 0.0;
    }
    // Shares the requested zones among the components by their demand and the number of junctions
    // that have any.
    zoning_request.component_zones = zonesPerComponent(component_demand, component_junctions, d.requested);
    zoning_request.balance = options.balance;
    zoning_request.seed = options.seed;
    d.zoning = formZones(zoning_request);
    if (!d.zoning.partitioned)
        return fail(console, ExitStatus::partition_error, networkProblem(options.network_name, text::partitioner_failed));

    // The trunk is zone position 0 (label 0) when there is one.
    d.request.model = &model;
    d.request.base = &base;
    d.request.joining = joining;
    d.request.check_valve = d.view.check_valve;
    d.request.zone = d.zoning.zone;
    d.request.zone_count = d.zoning.zone_count + (d.has_trunk ? 1 : 0);
    if (d.has_trunk)
        for (int32_t& z : d.request.zone) z = z < 0 ? 0 : z + 1;
    // A root has a source of its own; the trunk is one in any case. This has to follow the
    // renumbering, because the marks are kept by final zone position.
    d.request.root.assign(static_cast<size_t>(d.request.zone_count), 0);
    if (d.has_trunk) d.request.root[0] = 1;
    for (size_t v = 0; v < model.nodes.size(); ++v)
        if (base.source[v]) d.request.root[d.request.zone[v]] = 1;
    d.supply = planSupply(d.request);

    long whole_duration = 0;
    // Read back from the engine, so it is right whether the option or the network set it. The
    // checks may shorten the duration, and this value is restored before the network is saved.
    engine = getDuration(session, whole_duration);
    if (!engine.ok()) return engineFailed(engine);
    CheckDurations durations = checkDurations(whole_duration, d.before.daily_peak_time, options.screening);
    // Starts all zero because the engine holds none of the design's valves yet.
    std::vector<char> closed_now(model.links.size(), 0);
    const int32_t trunk_zone = d.has_trunk ? 0 : -1;
    // Grows with the repairs that are possible: 6 zones with 2 inlets each give 2 + 6 * 3 = 20. It
    // stops further repairs only; a failed try is still undone after it.
    const int max_rounds = 2 + d.request.zone_count * (options.max_inlets + 1);
    const int32_t label_offset = d.has_trunk ? 0 : 1;
    HeldZones held(d.request.zone_count);
    std::vector<SplitTrial> splits;  // merged zones split again, their parts kept where the check passes
    FailingBeforeSplits failing_before_splits;  // when the splits were made beside failing zones
    int32_t balance_step = 0;  // the next step of the balancing to try
    int32_t heavy_tries_left = heavy_split_tries;  // splits of the heaviest zone beyond its own
    std::vector<int32_t> before_balance;  // the zones before the balancing, until it is checked
    std::vector<char> balance_kept_out;  // per zone position: out of the later balancing steps
    // Once every split and balancing step is done, the borders are trimmed: each try is
    // checked, and one that fails is undone.
    bool trimming = false;
    int32_t trim_tries_left = trim_tries;
    std::vector<int32_t> before_trim;  // the zones before the trim, until it is checked
    std::vector<char> trim_kept_out;   // per zone position: out of the later tries
    BorderShifts shifts(options.max_inlets);  // a moved border is judged by a whole run
    PassedDesign passed;
    ZoneAssessment assessment;
    // Each turn checks the design as it stands. The loop ends after a pass that leaves nothing to
    // try, or when zones fail and neither a repair nor a split is left; otherwise the changed
    // design goes into the next turn.
    for (int round = 1;; ++round) {
        progress(std::string(text::progress_check) + std::to_string(round) + "..\n");
        // The engine must have the design's valves before the check, and the reach must come from
        // the same supply, or the results would describe different designs.
        applyStatuses(d, closed_now);
        d.reached_after = design_sources.reach(openLinks(d));
        // A round's first part decides it when a zone fails there and the repair changes the
        // design; otherwise the whole run does, and only the whole run passes a design.
        enum class Outcome { passed, passed_before, repaired, stuck, undone } outcome = Outcome::stuck;
        std::string line;
        std::vector<char> failing_first_part;  // empty when the round had no first part
        // Runs at most twice: each continue below is reached only in the first part and leads to
        // the whole run. While a moved border waits for its verdict the first part is skipped.
        for (CheckSpan span =
                 durations.screened() && !shifts.pending() ? CheckSpan::first_part : CheckSpan::whole_run;;
             span = CheckSpan::whole_run) {
            engine = runCheck(session, model, d.view, durations, span, closed_now, d.reached_after, d.after);
            if (!engine.ok()) return engineFailed(engine);
            assessment = assessDesign(d, model);
            d.failing = failingZones(assessment.model, assessment.zones, d.reached_before, d.reached_after, span);
            const bool first_part = span == CheckSpan::first_part;
            // Has one entry per zone after a first part, even if none failed, so an empty list
            // later means that there was no first part.
            if (first_part) failing_first_part = d.failing;
            else if (!failing_first_part.empty())
                extendFirstPart(assessment.model, d.before, d.after, d.failing, failing_first_part, durations);
            std::vector<std::string> shift_back;
            // Receives the request and the supply to change, as it may take a moved border back.
            // What it undoes is listed with the other undone tries below.
            shifts.settle(newlyLowJunctions(d.before.low_pressure, d.after.low_pressure), d.failing, adjacency,
                          trunk_zone, label_offset, d.request, d.supply, shift_back);
            std::string failing;
            for (size_t z = 0; z < d.failing.size(); ++z)
                if (d.failing[z])
                    failing += (failing.empty() ? "" : ", ") + std::to_string(d.labelOf(static_cast<int32_t>(z)));
            // Starts afresh in each span, so the text of a first part that decided nothing is
            // dropped when the whole run follows.
            line = std::to_string(round);
            if (failing.empty()) {
                if (first_part) continue;
                outcome = Outcome::passed;
                break;
            }
            line += std::string(text::round_failing) + failing;
            if (first_part) line += std::string(text::failing_in_first_part_before) + formatClock(durations.first_part);
            // The parts of splits that the check fails merge back, and balancing that it fails
            // is undone: what is left of the design that passed is checked again.
            std::vector<std::string> undone = shift_back;
            // For splits made while other zones were already failing, only new failures count
            // against them; the older ones are not their doing.
            settleSplits(held, splits, failing_before_splits.newFailures(d.failing, assessment.zones, span),
                         label_offset, d.request, d.supply, undone);
            // Filled only while a balancing waits for its check. The zones are restored first,
            // then the failing ones are barred from later steps, so that the next step does not
            // repeat what just failed.
            if (!before_balance.empty()) {
                undoBalance(before_balance, d.request, d.supply);
                keepOutOfBalance(d.failing, d.supply, balance_kept_out);
                undone.emplace_back(text::action_unbalance);
            }
            before_balance.clear();
            // Works as for the balancing: undoBalance restores whichever list of zones it is
            // given.
            if (!before_trim.empty()) {
                undoBalance(before_trim, d.request, d.supply);
                keepOutOfBalance(d.failing, d.supply, trim_kept_out);
                undone.emplace_back(text::action_untrim);
            }
            before_trim.clear();
            // The results now describe a design that no longer exists, so no repair may be based
            // on them.
            if (!undone.empty()) {
                for (const std::string& action : undone) line += "; " + action;
                outcome = Outcome::undone;
                break;
            }
            // Splits beside zones that failed before and fail no worse hold once a whole run
            // says so; the repair goes on from there.
            if (!splits.empty()) {
                if (first_part) continue;
                splits.clear();
            }
            // Giving up also waits for the whole run, so that the final figures cover the whole
            // duration.
            if (round >= max_rounds) {
                if (first_part) continue;
                break;
            }
            // The repair works on copies. If a first part finds no repair, the design must be
            // unchanged when the whole run takes it up.
            SupplyRequest request = d.request;
            Supply supply = d.supply;
            RepairRound repair =
                repairFailingZones(d.failing, options.max_inlets, trunk_zone, label_offset, request, supply);
            // Moving a border is the last resort: it is tried only after a whole run, and for the
            // zones that the repair has just given up on.
            if (!repair.changed && !first_part) {
                std::vector<int32_t> stuck;
                for (const auto& [zone, why] : repair.infeasible) stuck.push_back(zone);
                repair.changed = shifts.shift(stuck, newlyLowJunctions(d.before.low_pressure, d.after.low_pressure),
                                              adjacency, trunk_zone, label_offset, request, supply, repair.actions);
            }
            if (!repair.changed && first_part) continue;
            d.request = std::move(request);
            d.supply = std::move(supply);
            // Merges renumber or remove zones, so the record of what may be split again has to
            // follow them at once.
            held.follow(repair.merges);
            for (const std::string& action : repair.actions) line += "; " + action;
            d.infeasible = repair.infeasible;
            if (repair.changed) outcome = Outcome::repaired;
            break;
        }
        // Spares a run when undoing led back to the design that passed. The assessment and the
        // failing marks are rebuilt from the stored results, since those at hand belong to the
        // failed try.
        if (outcome == Outcome::undone && passed.holds(d.request, d.supply)) {
            d.after = passed.after;
            d.reached_after = passed.reached_after;
            assessment = assessDesign(d, model);
            d.failing = failingZones(assessment.model, assessment.zones, d.reached_before, d.reached_after,
                                     CheckSpan::whole_run);
            line += "; " + actionText(text::action_as_passed, passed.round);
            outcome = Outcome::passed_before;
        }
        if (outcome == Outcome::passed || outcome == Outcome::passed_before) {
            // The reasons came from repairs in earlier rounds and no longer hold for a design that
            // passes.
            d.infeasible.clear();
            if (outcome == Outcome::passed) {
                line += std::string(text::round_passed);
                // Stored only after a real run; a design recognised as the stored one is already
                // here.
                passed = {round, d.request.zone, d.request.root, d.supply, d.after, d.reached_after};
            }
            // Balancing that holds is kept; none is tried after it.
            if (!before_balance.empty()) balance_step = balance_steps;
            before_balance.clear();
            // A trim that holds is kept.
            before_trim.clear();
            std::vector<std::string> changes;
            // One kind of change is made per round, in the order splits of merged zones, splits of
            // heavy zones, balancing, trimming. A failing check can then be traced to one change
            // and undone alone.
            if (!trimming) {
                splits = splitMergedZones(held, zoning_request, options.max_inlets, label_offset, d.request, d.supply,
                                          changes);
                failing_before_splits = {};
                // With fewer zones than requested, the zones above the bound split before any balancing.
                if (splits.empty())
                    splits = splitHeavyZones(held, heavyZonesBelowCount(d, assessment), heavy_tries_left,
                                             zoning_request, options.max_inlets, label_offset, d.request, d.supply,
                                             changes);
                int32_t moves = 0;
                // A step that moves nothing needs no check, so the next one is tried in the same
                // round. The counter advances either way, and no step is tried twice.
                while (splits.empty() && moves == 0 && balance_step < balance_steps)
                    moves = balanceDesignZones(zoning_request, d.has_trunk, balance_step++, balance_kept_out,
                                               d.request, d.supply, before_balance);
                if (moves > 0) changes.push_back(actionText(text::action_balance, moves));
            }
            if (splits.empty() && before_balance.empty() && trim_tries_left > 0) {
                trimming = true;
                // The counter drops after its use, so the first try reads entry 0, the second
                // entry 1 and so on. A try is used up even if it trims nothing.
                const int32_t most_nodes = trim_most_nodes[trim_tries - trim_tries_left--];
                const TrimmedBorders trimmed = trimBorders(options.balance, trunk_zone, trim_kept_out, most_nodes,
                                                           d.request, d.supply, before_trim);
                if (trimmed.nodes > 0) changes.push_back(actionText(text::action_trim, trimmed.nodes, trimmed.links_fewer));
            }
            for (const std::string& change : changes) line += "; " + change;
            d.rounds.push_back(line);
            // Nothing was changed after the pass, so the results at hand are those of the final
            // design.
            if (splits.empty() && before_balance.empty() && before_trim.empty()) break;
            continue;
        }
        if (outcome == Outcome::stuck) {
            // Where nothing helps the failing zones, merged zones that pass may still be split again.
            std::vector<std::string> changes;
            splits = splitMergedZones(held, zoning_request, options.max_inlets, label_offset, d.request, d.supply,
                                      changes, d.failing);
            // The design stays as it is, failing zones included, and goes on to be written.
            if (splits.empty()) {
                d.rounds.push_back(line + std::string(text::no_action));
                break;
            }
            // Keeps which zones failed and how badly, so that the next check can tell whether the
            // splits made anything worse.
            failing_before_splits = FailingBeforeSplits(d.failing, assessment.zones);
            for (const std::string& change : changes) line += "; " + change;
            d.rounds.push_back(line);
            continue;
        }
        d.rounds.push_back(line);
    }

    // The saved network holds the final design's valves and the whole duration, also where
    // the last round's changes were undone without a run.
    applyStatuses(d, closed_now);
    // A check of the first part may have left a shorter duration in the engine, and saving would
    // put that into the network file.
    engine = setDuration(session, durations.whole);
    if (!engine.ok()) return engineFailed(engine);
    // Nothing reads the stored run after the rounds; its results are let go before the files are
    // built.
    passed = {};

    progress(text::progress_writing);
    // Has to come before the writing, which takes these rows for the summary and the console.
    assessment.design_rows = designRows(d, assessment);
    const bool written = writeOutputs(d, assessment, outputNames(options.output_prefix), console);
    return written ? ExitStatus::success : ExitStatus::file_error;
}

}  // namespace wdn
