/*
 * Turns a finished zone assessment into a JSON summary and a CSV table with one row per zone. Both
 * writers take a zone's figures from zoneFields, so the two outputs share keys, order and rules
 * for undefined values. Figures travel as DataValue items, which jsonValue and csvValue render in
 * their own format: NaN becomes null in one and an empty field in the other. Larger JSON parts are
 * assembled as strings from jsonObject and appendItem and then passed to a TextOutput, whose open
 * and finish results decide the returned Status.
 */
#include "zones/zone_data.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "base/text_output.h"
#include "zones/messages.h"
#include "zones/feature_figures.h"
#include "zones/zone_outputs.h"

namespace wdn {

namespace {

// One value of a zone's row or a summary member: a number (NaN for none), a truth value
// or a text.
struct DataValue {
    // Tells which of the members below holds the value; the other two keep their defaults and are
    // not read.
    enum class Kind { number, flag, text } kind = Kind::number;
    double number = no_value;
    bool flag = false;
    std::string words;

    // Implicit, so that the tables of fields below read as plain values.
    DataValue(double value) : number(value) {}
    // A double holds every int32_t exactly, so counts lose nothing by sharing the number member.
    DataValue(int32_t value) : number(value) {}
    // A bare string literal would pick this constructor, because pointer to bool is a standard
    // conversion and is preferred over building a std::string. Text values must therefore be
    // passed as std::string, as the callers below do.
    DataValue(bool value) : kind(Kind::flag), flag(value) {}
    DataValue(std::string value) : kind(Kind::text), words(std::move(value)) {}
};

// The key is a view and owns nothing, so its characters must outlive the field. The string
// literals used as keys here do.
struct DataField {
    std::string_view key;
    DataValue value;
};

// Adds `item` to a list, after `separator` unless the list is empty.
void appendItem(std::string& list, std::string_view separator, std::string_view item) {
    // Emptiness of the list stands for "first item", so an empty first item would leave the next
    // one without a separator. The callers here pass items that are not empty where that matters.
    if (!list.empty()) list += separator;
    list += item;
}

std::string jsonValue(const DataValue& value) {
    if (value.kind == DataValue::Kind::flag) return jsonBool(value.flag);
    if (value.kind == DataValue::Kind::text) return jsonString(value.words);
    return jsonNumber(value.number);
}

// RFC 4180: a field with a comma, a quote or a line break is quoted, quotes doubled.
std::string csvValue(const DataValue& value) {
    if (value.kind == DataValue::Kind::flag) return jsonBool(value.flag);
    // A missing number leaves the field empty; going through jsonNumber alone would print the word
    // null in the table.
    if (value.kind == DataValue::Kind::number) return std::isfinite(value.number) ? jsonNumber(value.number) : "";
    if (value.words.find_first_of(",\"\r\n") == std::string::npos) return value.words;
    std::string quoted = "\"";
    for (const char c : value.words) {
        // The quote is added once here and once below, so the text a"b,c is written as "a""b,c".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// Members keep the order of the fields. Keys are escaped like any other string, and an empty list
// gives {}.
std::string jsonObject(const std::vector<DataField>& fields) {
    std::string members;
    for (const DataField& field : fields) appendItem(members, ",", jsonString(field.key) + ":" + jsonValue(field.value));
    return "{" + members + "}";
}

// A count that rests on a run: none when the run failed.
DataValue runCount(int32_t count, const HydraulicResult& run) { return run.completed ? DataValue(count) : DataValue(no_value); }

// A negative position means there is no such node and gives a missing value, so the model is not
// indexed with it.
DataValue nodeId(const ZoneAssessment& a, int32_t node) {
    return node >= 0 ? DataValue(a.model.nodes[node].id) : DataValue(no_value);
}

// The single definition of a zone's figures for both outputs: a field added here appears in the
// JSON objects and as a CSV column. The list of keys must be the same for every zone, because the
// CSV header is taken from the first zone alone.
std::vector<DataField> zoneFields(const ZoneAssessment& a, const ZoneFigures& zone) {
    std::string inlets;
    // Joined with spaces rather than commas, so the list by itself does not force quoting in the
    // CSV. The order is that of zone.inlets, largest inflow first.
    for (const int32_t link : zone.inlets) appendItem(inlets, " ", a.model.links[link].id);
    // One condition governs the pressure, its node and its time, so the three are present or
    // missing together. It fails when the second run did not complete or no node of the zone had a
    // pressure.
    const bool pressure = a.after.completed && zone.min_pressure_node >= 0;
    // Withholds demand figures taken from the first run when that run did not complete, so partial
    // sums are not shown as results.
    const auto before = [&](double value) { return a.before.completed ? value : no_value; };
    return {
        {"zone", zone.label},
        {"works", zone.checks.all()},
        {"connected", zone.checks.connected},
        {"supplied", zone.checks.supplied},
        {"pressure_kept", zone.checks.pressure_kept},
        {"delivered_enough", zone.checks.delivered},
        {"junctions", zone.junctions},
        {"reservoirs", zone.reservoirs},
        {"tanks", zone.tanks},
        {"base_demand", zone.base_demand},
        {"mean_demand", before(zone.mean_demand)},
        {"demand_volume", before(zone.demand_volume)},
        {"pipe_length", zone.pipe_length},
        {"components", zone.components},
        {"sources", zone.sources()},
        {"boundary_links", zone.boundary_links},
        {"inlet_links", inlets},
        {"cut_off_nodes", zone.cut_off_nodes},
        {"delivered_share_before", zone.delivered_before},
        {"delivered_share_after", zone.delivered_after},
        {"unsupplied_junctions", runCount(zone.unsupplied_junctions, a.after)},
        {"min_pressure_after", pressure ? zone.min_pressure : no_value},
        {"min_pressure_node", pressure ? nodeId(a, zone.min_pressure_node) : DataValue(no_value)},
        {"min_pressure_time_s", pressure ? DataValue(static_cast<double>(zone.min_pressure_time)) : DataValue(no_value)},
        {"low_pressure_junctions", runCount(zone.low_pressure_junctions, a.after)},
        {"low_pressure_met_before", runCount(zone.low_pressure_met_before, a.after)},
    };
}

// Gives a missing value when neither gap applies, so the member is null rather than an empty text.
DataValue resilienceGapKey(ResilienceGap gap) {
    if (gap == ResilienceGap::run_failed) return std::string("run_failed");
    if (gap == ResilienceGap::supply_not_above_required) return std::string("supply_not_above_required");
    return no_value;
}

std::string runObject(const HydraulicResult& run) {
    std::string warnings;
    for (const EngineWarning& warning : run.warnings) {
        appendItem(warnings, ",", jsonObject({{"code", warning.code},
                                {"text", warning.text},
                                {"count", warning.count},
                                {"first_time_s", static_cast<double>(warning.first_time)}}));
    }
    // The error code and time are given just for a run that did not complete; otherwise they are
    // null, so a reader cannot take a leftover 0 for an error code.
    const std::vector<DataField> fields = {
        {"completed", run.completed},
        {"status", runText(run)},
        {"error_code", run.completed ? DataValue(no_value) : DataValue(run.error_code)},
        {"error_time_s", run.completed ? DataValue(no_value) : DataValue(static_cast<double>(run.error_time))},
        {"steps", run.steps},
        {"resilience", run.resilience},
        {"resilience_missing_because", resilienceGapKey(run.resilience_gap)},
    };
    std::string object = jsonObject(fields);
    // DataValue has no list kind, so the closing brace is taken off, the warnings array is
    // appended as text and the object is closed again. The fields above are not empty, which makes
    // the leading comma valid.
    object.pop_back();
    return object + ",\"warnings\":[" + warnings + "]}";
}

std::string_view linkRoleKey(BoundaryRole role) {
    switch (role) {
        case BoundaryRole::inside: return "inside";
        case BoundaryRole::inlet: return "inlet";
        case BoundaryRole::closed: return "closed";
        case BoundaryRole::cannot_close: return "cannot_close";
    }
    // Reached just for a value outside the enumerators above; without a default case, compilers
    // can warn when a new role is not handled.
    return {};
}

}  // namespace

std::string jsonString(std::string_view raw) {
    std::string escaped = "\"";
    for (const char c : raw) {
        // Where char is signed, the bytes of UTF-8 sequences are negative and would pass the test
        // for control characters below. As unsigned they are 0x80 or more and are copied
        // unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            escaped += '\\';
            escaped += c;
        } else if (byte < 0x20 || c == '<') {  // "<" escaped too: the page carries JSON inside a script element
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", byte);
            escaped += code;
        } else {
            escaped += c;
        }
    }
    return escaped + "\"";
}

std::string jsonNumber(double value) {
    if (!std::isfinite(value)) return "null";
    char digits[32];
    // to_chars ignores the locale, so the decimal separator is a point everywhere. It writes no
    // terminating null, hence the string is built up to result.ptr. The shortest form of a double
    // takes at most 24 characters, within the 32 given.
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, result.ptr);
}

std::string jsonBool(bool value) { return value ? "true" : "false"; }

Status writeZoneSummaryJson(const std::string& file_name, const ZoneAssessment& a) {
    TextOutput out;
    if (!out.open(file_name)) return cannotWrite(file_name);
    const GlobalFigures g = globalFigures(a);
    // Null when no zone has a lowest pressure or the second run failed; both members that depend
    // on it below then become null.
    const ZoneFigures* lowest = g.lowest_zone < 0 || !a.after.completed ? nullptr : &a.zones[g.lowest_zone];
    out.text("{\"network\":" + jsonString(a.network_name) + ",\n");
    out.text("\"settings\":" + jsonObject({{"feeds", static_cast<int32_t>(a.feeds)},
                                          {"demand_model", std::string("pressure-driven")},
                                          {"minimum_pressure", 0.0},
                                          {"required_pressure", a.pressure.required},
                                          {"required_pressure_is_default", a.pressure.by_default},
                                          {"pressure_unit", a.pressure.unit},
                                          {"delivered_share_needed", delivered_share_needed}}) +
             ",\n");
    std::string failing;
    // The verdict holds zone positions, while readers know zones by label, so each is translated.
    for (const int32_t z : a.verdict.failing_zones) appendItem(failing, ",", std::to_string(a.zones[z].label));
    std::string runs;
    for (const std::string& run : a.verdict.failed_runs) appendItem(runs, ",", jsonString(run));
    out.text("\"verdict\":{\"works_as_dmas\":" + jsonBool(a.verdict.works) + ",\"text\":" +
             jsonString(verdictText(a, a.verdict)) + ",\"failing_zones\":[" + failing + "],\"failed_runs\":[" + runs +
             "]},\n");
    out.text("\"runs\":{\"before_closing\":" + runObject(a.before) + ",\n\"after_closing\":" + runObject(a.after) +
             "},\n");
    out.text("\"global\":" +
             jsonObject({
                 {"zones", static_cast<int32_t>(a.zones.size())},
                 {"nodes", static_cast<int32_t>(a.model.nodes.size())},
                 {"links", static_cast<int32_t>(a.model.links.size())},
                 {"boundary_links", g.boundary_links},
                 {"boundary_diameter_sum", g.boundary_diameter_sum},
                 {"kept_inlets", g.kept_inlets},
                 {"closed_boundary_links", g.closed_links},
                 {"boundary_links_engine_cannot_close", g.refused_links},
                 {"closed_links_reopened", runCount(g.reopened_links, a.after)},
                 {"imbalance_demand", g.imbalance_demand},
                 {"imbalance_nodes", g.imbalance_nodes},
                 {"imbalance_pipe_length", g.imbalance_length},
                 {"modularity", g.modularity},
                 {"delivered_share_before", g.delivered_before},
                 {"delivered_share_after", g.delivered_after},
                 {"resilience_before", a.before.resilience},
                 {"resilience_after", a.after.resilience},
                 {"min_pressure_after", lowest != nullptr ? lowest->min_pressure : no_value},
                 {"min_pressure_node", lowest != nullptr ? nodeId(a, lowest->min_pressure_node) : DataValue(no_value)},
                 {"low_pressure_junctions", runCount(g.low_pressure_junctions, a.after)},
                 {"low_pressure_met_before", runCount(g.low_pressure_met_before, a.after)},
                 {"unsupplied_junctions", runCount(g.unsupplied_junctions, a.after)},
                 {"zones_reaching_a_source", g.zones_supplied},
             }) +
             ",\n\"zones\":[\n");
    std::string zones;
    for (const ZoneFigures& zone : a.zones) appendItem(zones, ",\n", jsonObject(zoneFields(a, zone)));
    out.text(zones + "\n],\n\"boundary_links\":[\n");
    std::string links;
    for (size_t i = 0; i < a.model.links.size(); ++i) {
        if (!a.roles.boundary[i]) continue;
        const ZoneLink& link = a.model.links[i];
        // A zone position, or -1 for a link that is no zone's inlet, which must be tested before
        // it is used to look up the label.
        const int32_t inlet_zone = a.roles.inlet_of[i];
        appendItem(links, ",\n",
                   jsonObject({{"id", link.id},
                             {"kind", std::string(linkKindName(link.kind))},
                             {"start_zone", a.zones[a.model.nodes[link.start].zone].label},
                             {"end_zone", a.zones[a.model.nodes[link.end].zone].label},
                             {"diameter", link.diameter},
                             {"mean_flow_before", a.before.completed ? a.before.mean_flow[i] : no_value},
                             {"role", std::string(linkRoleKey(boundaryRole(a, i)))},
                             {"inlet_zone", inlet_zone >= 0 ? DataValue(a.zones[inlet_zone].label) : DataValue(no_value)},
                             {"reopened_by_controls", a.after.reopened[i] != 0}}));
    }
    out.text(links + "\n]}\n");
    // Success is reported after finish has confirmed the output, so a failure while writing also
    // reaches the caller.
    return out.finish() ? Status{} : cannotWrite(file_name);
}

Status writeZoneCsv(const std::string& file_name, const ZoneAssessment& a) {
    TextOutput out;
    if (!out.open(file_name)) return cannotWrite(file_name);
    for (const ZoneFigures& zone : a.zones) {
        const std::vector<DataField> fields = zoneFields(a, zone);
        // Comparing addresses picks out the first zone, whose keys form the header line. With no
        // zones, neither header nor rows are written.
        if (&zone == a.zones.data()) {
            std::string header;
            for (const DataField& field : fields) appendItem(header, ",", field.key);
            out.text(header + "\n");
        }
        std::string row;
        for (const DataField& field : fields) {
            // The comma depends on the field's position and not on whether row is empty, as
            // appendItem would have it. Missing values give empty fields, and their commas must
            // still be written to keep the columns aligned.
            if (&field != fields.data()) row += ',';
            row += csvValue(field.value);
        }
        out.text(row + "\n");
    }
    return out.finish() ? Status{} : cannotWrite(file_name);
}

}  // namespace wdn
