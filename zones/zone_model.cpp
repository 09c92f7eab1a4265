/*
 * Builds the node and link arrays that the zone code works on, gives nodes their zones and finds
 * which nodes the sources reach. Links refer to nodes by position, so buildZoneModel completes the
 * nodes before it adds links, and assignZones fills in the zones afterwards. SourceReach copies
 * those positions into its own adjacency, so its answers fit only a model whose nodes and links
 * keep their order. Where identifiers repeat, lookups settle on the first record.
 */
#include "zones/zone_model.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>
#include <string_view>
#include <utility>

#include "base/identifier_index.h"
#include "network/line_reader.h"
#include "network/section_index.h"
#include "zones/messages.h"

namespace wdn {

namespace {

namespace text = zones_messages;

// Limits only the names quoted in a message; the count printed before them is the full one.
constexpr size_t listed_names = 5;
constexpr std::string_view vertices_header = "[VERTICES]";
constexpr std::string_view options_header = "[OPTIONS]";

bool sameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts matter: toupper is undefined for negative values, which a plain char can hold for
    // bytes above 127.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// The symbol of an EPANET flow unit keyword, empty for a keyword the engine does not know.
std::string_view flowUnitSymbol(std::string_view keyword) {
    // The symbols are string literals, so readUnits can hold the returned views while it reads
    // further lines.
    static constexpr std::pair<std::string_view, std::string_view> symbols[] = {
        {"CFS", "cfs"}, {"GPM", "gpm"}, {"MGD", "MGD"}, {"IMGD", "IMGD"}, {"AFD", "AFD"},
        {"LPS", "L/s"}, {"LPM", "L/min"}, {"MLD", "ML/d"}, {"CMH", "m³/h"}, {"CMD", "m³/d"}, {"CMS", "m³/s"}};
    for (const auto& [word, symbol] : symbols)
        if (sameWord(keyword, word)) return symbol;
    return {};
}

// Empty for an unknown keyword, which makes readUnits keep its earlier choice.
std::string_view pressureUnitSymbol(std::string_view keyword) {
    static constexpr std::pair<std::string_view, std::string_view> symbols[] = {
        {"PSI", "psi"}, {"KPA", "kPa"}, {"METERS", "m"}, {"BAR", "bar"}, {"FEET", "ft"}};
    for (const auto& [word, symbol] : symbols)
        if (sameWord(keyword, word)) return symbol;
    return {};
}

// Turns NaN and infinity into 0, so no missing figure spreads through later sums.
double orZero(double value) { return std::isfinite(value) ? value : 0.0; }

void appendNames(std::string& message, const std::vector<std::string>& names) {
    for (size_t i = 0; i < names.size() && i < listed_names; ++i) {
        if (i > 0) message += text::list_separator;
        message += "\"" + names[i] + "\"";
    }
    // With seven names, five are quoted and this text stands for the other two.
    if (names.size() > listed_names) message += text::list_more;
    message += "\n";
}

}  // namespace

// The kind alone decides: a tank is a source whatever its level.
bool isSource(const ZoneNode& node) { return node.kind != NodeKind::junction; }

namespace {

std::vector<char> reservoirsAndTanks(const ZoneModel& model) {
    std::vector<char> source(model.nodes.size(), 0);
    for (size_t i = 0; i < model.nodes.size(); ++i) source[i] = isSource(model.nodes[i]);
    return source;
}

}  // namespace

SourceReach::SourceReach(const ZoneModel& model) : SourceReach(model, reservoirsAndTanks(model)) {}

// Builds a compact adjacency in two passes: count the entries of each node, then fill them in. The
// neighbours of node n lie in neighbours_ from first_[n] up to, but not including, first_[n + 1],
// which is why first_ has one element more than there are nodes.
SourceReach::SourceReach(const ZoneModel& model, const std::vector<char>& source)
    : first_(model.nodes.size() + 1, 0), reached_(model.nodes.size(), 0) {
    for (size_t i = 0; i < model.nodes.size(); ++i)
        if (source[i]) sources_.push_back(static_cast<int32_t>(i));
    // Both passes must skip the same links, or the entries written would not match the room
    // counted for them.
    const auto known = [&](const ZoneLink& link) { return link.start >= 0 && link.end >= 0; };
    for (const ZoneLink& link : model.links) {
        if (!known(link)) continue;
        // Counts go one place ahead so that the running sum turns them into start positions. Three
        // nodes with links 0-1 and 1-2 count as {0, 1, 2, 1} and sum to {0, 1, 3, 4}: node 1 owns
        // entries 1 and 2.
        ++first_[link.start + 1];
        ++first_[link.end + 1];
    }
    for (size_t i = 1; i < first_.size(); ++i) first_[i] += first_[i - 1];
    neighbours_.resize(static_cast<size_t>(first_.back()));
    // A separate write position per node, since advancing first_ itself would destroy the ranges.
    std::vector<int32_t> next(first_.begin(), first_.end() - 1);
    for (size_t i = 0; i < model.links.size(); ++i) {
        const ZoneLink& link = model.links[i];
        if (!known(link)) continue;
        // Each link is entered at both ends, so reach ignores direction, for pumps and valves too.
        // The link's position in the model is kept, and link_open must follow that order.
        neighbours_[next[link.start]++] = {link.end, static_cast<int32_t>(i)};
        neighbours_[next[link.end]++] = {link.start, static_cast<int32_t>(i)};
    }
}

// Breadth-first search from all sources at once. The result is a reference to a member that the
// next call overwrites, so copy it to keep it; reusing the buffers spares allocations at every
// step.
const std::vector<char>& SourceReach::reach(const std::vector<char>& link_open) {
    std::fill(reached_.begin(), reached_.end(), 0);
    queue_.assign(sources_.begin(), sources_.end());
    // Sources are marked before the search so that none is queued again through a neighbour.
    for (const int32_t source : sources_) reached_[source] = 1;
    // The queue grows inside the loop, so its size is read anew each round and elements are taken
    // by index; push_back could invalidate iterators.
    for (size_t next = 0; next < queue_.size(); ++next) {
        const int32_t node = queue_[next];
        for (int32_t k = first_[node]; k < first_[node + 1]; ++k) {
            const auto [other, link] = neighbours_[k];
            if (reached_[other] || !link_open[link]) continue;
            reached_[other] = 1;
            queue_.push_back(other);
        }
    }
    return reached_;
}

std::vector<char> reachFromSources(const ZoneModel& model, const std::vector<char>& link_open) {
    // Returns a copy, since the buffer belongs to a temporary that ends with this statement.
    return SourceReach(model).reach(link_open);
}

std::vector<std::pair<std::string, MapPoint>> readVertices(NetworkInput& input) {
    std::vector<std::pair<std::string, MapPoint>> vertices;
    FieldList fields;
    DataLines lines(input, vertices_header);
    while (lines.next(fields)) {
        // A vertex needs an identifier and two coordinates; shorter lines are passed over without
        // a message.
        if (fields.size() < 3) continue;
        vertices.emplace_back(std::string(fields[0]), MapPoint{fieldNumber(fields, 1, 0.0), fieldNumber(fields, 2, 0.0)});
    }
    return vertices;
}

ZoneUnits readUnits(NetworkInput& input) {
    // Holds the symbol and not the keyword, which is why the test for US units below compares with
    // symbols.
    std::string_view flow = "gpm";
    std::string_view pressure;
    FieldList fields;
    DataLines lines(input, options_header);
    while (lines.next(fields)) {
        if (fields.size() < 2) continue;
        // An unknown keyword leaves the choice as it was, and the last known one wins: LPS, then
        // CMH, gives m³/h.
        if (sameWord(fields[0], "UNITS") && !flowUnitSymbol(fields[1]).empty()) flow = flowUnitSymbol(fields[1]);
        if (sameWord(fields[0], "PRESSURE") && !pressureUnitSymbol(fields[1]).empty())
            pressure = pressureUnitSymbol(fields[1]);
    }
    const bool us = flow == "cfs" || flow == "gpm" || flow == "MGD" || flow == "IMGD" || flow == "AFD";
    ZoneUnits units;
    units.flow = std::string(flow);
    // A stated pressure unit goes before the one implied by the flow unit. LPS alone gives metres,
    // while LPS with PRESSURE PSI gives psi and still metres and millimetres for lengths and
    // diameters.
    units.pressure = std::string(!pressure.empty() ? pressure : us ? "psi" : "m");
    units.length = us ? "ft" : "m";
    units.diameter = us ? "in" : "mm";
    return units;
}

ZoneModel buildZoneModel(const NetworkTables& network, const std::vector<std::pair<std::string, MapPoint>>& vertices) {
    // Units keep their defaults here; readUnits supplies them separately.
    ZoneModel model;
    for (const Junction& junction : network.junctions)
        model.nodes.push_back(
            {junction.id, NodeKind::junction, {}, orZero(junction.demand), -1, orZero(junction.elevation), false});
    for (const Reservoir& reservoir : network.reservoirs)
        model.nodes.push_back({reservoir.id, NodeKind::reservoir, {}, 0.0, -1, orZero(reservoir.head), false});
    for (const Tank& tank : network.tanks)
        model.nodes.push_back({tank.id, NodeKind::tank, {}, 0.0, -1, orZero(tank.elevation), false});

    IdentifierIndex coordinate_index;
    const auto coordinate_id = [&](int32_t i) -> std::string_view { return network.coordinates[i].id; };
    coordinate_index.build(static_cast<int32_t>(network.coordinates.size()), coordinate_id, IdentifierIndex::Keep::first);
    for (ZoneNode& node : model.nodes) {
        const int32_t found = coordinate_index.find(node.id, coordinate_id);
        if (found < 0) continue;
        node.position = {orZero(network.coordinates[found].x), orZero(network.coordinates[found].y)};
        node.completed = !network.coordinates[found].has_coordinates;
    }

    // Built only now that the node list is complete, because the positions it returns go into the
    // links.
    IdentifierIndex node_index;
    const auto node_id = [&](int32_t i) -> std::string_view { return model.nodes[i].id; };
    node_index.build(static_cast<int32_t>(model.nodes.size()), node_id, IdentifierIndex::Keep::first);
    const auto addLink = [&](const std::string& id, LinkKind kind, const std::string& start_id,
                             const std::string& end_id, double length, double diameter) {
        // A link whose end names no node is kept with a negative position there, so code that
        // indexes by start or end has to test them first.
        model.links.push_back({id, kind, node_index.find(start_id, node_id), node_index.find(end_id, node_id),
                               orZero(length), orZero(diameter), {}});
    };
    for (const Pipe& pipe : network.pipes)
        addLink(pipe.id, LinkKind::pipe, pipe.start_id, pipe.end_id, pipe.length, pipe.diameter);
    for (const Pump& pump : network.pumps) addLink(pump.id, LinkKind::pump, pump.start_id, pump.end_id, 0.0, 0.0);
    for (const Valve& valve : network.valves)
        addLink(valve.id, LinkKind::valve, valve.start_id, valve.end_id, 0.0, valve.diameter);

    IdentifierIndex link_index;
    const auto link_id = [&](int32_t i) -> std::string_view { return model.links[i].id; };
    link_index.build(static_cast<int32_t>(model.links.size()), link_id, IdentifierIndex::Keep::first);
    // Points are appended in file order, which gives the order along the link. Those naming no
    // link are dropped, and those of a repeated identifier all go to its first link.
    for (const auto& [id, point] : vertices) {
        const int32_t link = link_index.find(id, link_id);
        if (link >= 0) model.links[link].vertices.push_back(point);
    }
    return model;
}

Status assignZones(const ZoneTable& table, const std::string& table_name, ZoneModel& model) {
    IdentifierIndex node_index;
    const auto node_id = [&](int32_t i) -> std::string_view { return model.nodes[i].id; };
    node_index.build(static_cast<int32_t>(model.nodes.size()), node_id, IdentifierIndex::Keep::first);

    // Labels are collected outside the model, so a table that fails the checks leaves the model
    // unchanged.
    std::vector<int32_t> label_of_node(model.nodes.size());
    std::vector<char> named(model.nodes.size(), 0);
    std::vector<std::string> unknown;
    for (const ZoneTableRow& row : table.rows) {
        const int32_t node = node_index.find(row.id, node_id);
        if (node < 0) {
            unknown.push_back(row.id);
            continue;
        }
        // Further rows for the same node are ignored without an error, even when they give another
        // zone.
        if (named[node]) continue;
        named[node] = 1;
        label_of_node[node] = row.zone;
    }
    std::vector<std::string> missing;
    // Only the first record of a repeated identifier can be named by a row, so the later ones are
    // not reported as missing.
    for (size_t i = 0; i < model.nodes.size(); ++i)
        if (!named[i] && node_index.find(model.nodes[i].id, node_id) == static_cast<int32_t>(i))
            missing.push_back(model.nodes[i].id);
    // Missing and unknown nodes go into one message, so a single attempt shows both.
    if (!missing.empty() || !unknown.empty()) {
        std::string error;
        if (!missing.empty()) {
            error += std::string(text::error_prefix) + table_name + ": " + std::to_string(missing.size()) +
                     std::string(text::table_missing_nodes);
            appendNames(error, missing);
        }
        if (!unknown.empty()) {
            error += std::string(text::error_prefix) + table_name + ": " + std::to_string(unknown.size()) +
                     std::string(text::table_unknown_nodes);
            appendNames(error, unknown);
        }
        return Status::failure(ExitStatus::file_error, std::move(error));
    }

    model.zone_labels.clear();
    for (size_t i = 0; i < model.nodes.size(); ++i) {
        // A repeated node identifier shares the zone of its first record.
        const int32_t first = node_index.find(model.nodes[i].id, node_id);
        // The first record stands at or before position i and maps to itself, so its label is
        // already final.
        label_of_node[i] = label_of_node[first];
        model.zone_labels.push_back(label_of_node[i]);
    }
    // Sorting serves both unique, which removes only adjacent equals, and the binary search below.
    // Labels 7, 3, 7 become {3, 7}, and the nodes get zones 1, 0 and 1.
    std::sort(model.zone_labels.begin(), model.zone_labels.end());
    model.zone_labels.erase(std::unique(model.zone_labels.begin(), model.zone_labels.end()), model.zone_labels.end());
    for (size_t i = 0; i < model.nodes.size(); ++i)
        model.nodes[i].zone = static_cast<int32_t>(
            std::lower_bound(model.zone_labels.begin(), model.zone_labels.end(), label_of_node[i]) -
            model.zone_labels.begin());
    return {};
}

}  // namespace wdn
