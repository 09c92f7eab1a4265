#include "zones/zone_outputs.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "output/text_output.h"
#include "zones/messages.h"
#include "zones/report_texts.h"

namespace wdn {

namespace {

namespace text = zones_messages;
namespace page = report_texts;

constexpr double map_width = 960.0;
constexpr double map_height = 640.0;
constexpr double map_margin = 16.0;

constexpr const char* palette[] = {"#4e79a7", "#f28e2b", "#e15759", "#76b7b2", "#59a14f",
                                   "#edc948", "#b07aa1", "#ff9da7", "#9c755f", "#bab0ac"};

std::string escapeHtml(std::string_view raw) {
    std::string escaped;
    for (const char c : raw) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

std::string escapeJson(std::string_view raw) {
    std::string escaped = "\"";
    for (const char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            escaped += '\\';
            escaped += c;
        } else if (byte < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", byte);
            escaped += code;
        } else {
            escaped += c;
        }
    }
    return escaped + "\"";
}

// The shortest text that reads back as the same double; JSON has no NaN.
std::string jsonNumber(double value) {
    if (!std::isfinite(value)) return "null";
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, result.ptr);
}

std::string pixel(double value) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.1f", value);
    return digits;
}

std::string_view nodeKindName(NodeKind kind) {
    if (kind == NodeKind::reservoir) return page::kind_reservoir;
    if (kind == NodeKind::tank) return page::kind_tank;
    return page::kind_junction;
}

std::string_view linkKindName(LinkKind kind) {
    if (kind == LinkKind::pump) return page::kind_pump;
    if (kind == LinkKind::valve) return page::kind_valve;
    return page::kind_pipe;
}

// Model coordinates to the map's pixels, y pointing down, the whole network fitted.
struct MapFrame {
    double min_x = 0.0, max_y = 0.0, scale = 1.0, offset_x = 0.0, offset_y = 0.0;

    explicit MapFrame(const ZoneModel& model) {
        double min_y = 0.0, max_x = 0.0;
        bool first = true;
        const auto include = [&](const MapPoint& p) {
            if (first) {
                min_x = max_x = p.x;
                min_y = max_y = p.y;
                first = false;
            }
            min_x = std::min(min_x, p.x);
            max_x = std::max(max_x, p.x);
            min_y = std::min(min_y, p.y);
            max_y = std::max(max_y, p.y);
        };
        for (const ZoneNode& node : model.nodes) include(node.position);
        for (const ZoneLink& link : model.links)
            for (const MapPoint& p : link.vertices) include(p);
        const double span_x = max_x - min_x;
        const double span_y = max_y - min_y;
        const double usable_x = map_width - 2 * map_margin;
        const double usable_y = map_height - 2 * map_margin;
        if (span_x > 0 || span_y > 0)
            scale = std::min(span_x > 0 ? usable_x / span_x : INFINITY, span_y > 0 ? usable_y / span_y : INFINITY);
        offset_x = map_margin + (usable_x - span_x * scale) / 2;
        offset_y = map_margin + (usable_y - span_y * scale) / 2;
    }
    double x(double model_x) const { return offset_x + (model_x - min_x) * scale; }
    double y(double model_y) const { return offset_y + (max_y - model_y) * scale; }
};

std::vector<MapPoint> linkPath(const ZoneModel& model, const ZoneLink& link) {
    std::vector<MapPoint> path;
    path.push_back(model.nodes[link.start].position);
    path.insert(path.end(), link.vertices.begin(), link.vertices.end());
    path.push_back(model.nodes[link.end].position);
    return path;
}

std::string svgPoints(const MapFrame& frame, const std::vector<MapPoint>& path) {
    std::string points;
    for (const MapPoint& p : path) {
        if (!points.empty()) points += ' ';
        points += pixel(frame.x(p.x)) + "," + pixel(frame.y(p.y));
    }
    return points;
}

// A triangle at the middle of the path (by length) pointing along it, or against it.
std::string arrowPoints(const MapFrame& frame, const std::vector<MapPoint>& path, bool forward) {
    std::vector<MapPoint> screen;
    for (const MapPoint& p : path) screen.push_back({frame.x(p.x), frame.y(p.y)});
    double total = 0.0;
    for (size_t i = 1; i < screen.size(); ++i)
        total += std::hypot(screen[i].x - screen[i - 1].x, screen[i].y - screen[i - 1].y);
    double along = total / 2;
    MapPoint middle = screen.front();
    MapPoint direction{1.0, 0.0};
    for (size_t i = 1; i < screen.size(); ++i) {
        const double dx = screen[i].x - screen[i - 1].x;
        const double dy = screen[i].y - screen[i - 1].y;
        const double length = std::hypot(dx, dy);
        if (length == 0.0) continue;
        direction = {dx / length, dy / length};
        if (along <= length) {
            middle = {screen[i - 1].x + dx * along / length, screen[i - 1].y + dy * along / length};
            break;
        }
        along -= length;
    }
    if (!forward) direction = {-direction.x, -direction.y};
    constexpr double size = 9.0;
    const MapPoint tip{middle.x + direction.x * size, middle.y + direction.y * size};
    const MapPoint left{middle.x - direction.x * size * 0.6 - direction.y * size * 0.7,
                        middle.y - direction.y * size * 0.6 + direction.x * size * 0.7};
    const MapPoint right{middle.x - direction.x * size * 0.6 + direction.y * size * 0.7,
                         middle.y - direction.y * size * 0.6 - direction.x * size * 0.7};
    return pixel(tip.x) + "," + pixel(tip.y) + " " + pixel(left.x) + "," + pixel(left.y) + " " + pixel(right.x) + "," +
           pixel(right.y);
}

void writeMap(TextOutput& out, const ZoneAssessment& a) {
    const ZoneModel& model = a.model;
    const MapFrame frame(model);
    out.text(page::map_open);
    // Zone links first, so that boundary links, nodes and marks stand above them.
    for (size_t i = 0; i < model.links.size(); ++i) {
        const ZoneLink& link = model.links[i];
        if (link.start < 0 || link.end < 0 || a.roles.boundary[i]) continue;
        out.text("<polyline points=\"" + svgPoints(frame, linkPath(model, link)) + "\" stroke=\"" +
                 zoneColour(model.nodes[link.start].zone) + "\" class=\"zl\"/>\n");
    }
    for (const ZoneNode& node : model.nodes) {
        if (node.kind != NodeKind::junction) continue;
        out.text("<circle cx=\"" + pixel(frame.x(node.position.x)) + "\" cy=\"" + pixel(frame.y(node.position.y)) +
                 "\" r=\"3\" fill=\"" + zoneColour(node.zone) + "\"/>\n");
    }
    for (size_t i = 0; i < model.links.size(); ++i) {
        if (!a.roles.boundary[i]) continue;
        const bool closed = a.roles.closed[i] && !a.roles.refused[i];
        out.text("<polyline points=\"" + svgPoints(frame, linkPath(model, model.links[i])) + "\" class=\"" +
                 (closed ? "bl closed" : "bl") + "\"><title>" + escapeHtml(model.links[i].id) + "</title></polyline>\n");
    }
    for (size_t i = 0; i < model.links.size(); ++i) {
        const int32_t zone = a.roles.inlet_of[i];
        if (zone < 0) continue;
        const ZoneLink& link = model.links[i];
        const bool forward = model.nodes[link.end].zone == zone;
        out.text("<polygon points=\"" + arrowPoints(frame, linkPath(model, link), forward) + "\" fill=\"" +
                 zoneColour(zone) + "\" class=\"inlet\"/>\n");
    }
    for (const ZoneNode& node : model.nodes) {
        const double x = frame.x(node.position.x);
        const double y = frame.y(node.position.y);
        if (node.kind == NodeKind::reservoir)
            out.text("<rect x=\"" + pixel(x - 6) + "\" y=\"" + pixel(y - 6) + "\" width=\"12\" height=\"12\" class=\"src\"><title>" +
                     escapeHtml(node.id) + "</title></rect>\n");
        if (node.kind == NodeKind::tank)
            out.text("<polygon points=\"" + pixel(x) + "," + pixel(y - 8) + " " + pixel(x - 7) + "," + pixel(y + 5) + " " +
                     pixel(x + 7) + "," + pixel(y + 5) + "\" class=\"src\"><title>" + escapeHtml(node.id) +
                     "</title></polygon>\n");
    }
    out.text(page::map_close);
}

void writeLegend(TextOutput& out, const ZoneAssessment& a) {
    out.text(page::legend_open);
    for (size_t z = 0; z < a.zones.size(); ++z)
        out.text("<li><span class=\"sw\" style=\"background:" + zoneColour(z) + "\"></span>" +
                 std::string(page::zone_word) + std::to_string(a.zones[z].label) + "</li>\n");
    out.text(page::legend_marks);
}

void writeRows(TextOutput& out, const std::vector<FigureRow>& rows) {
    out.text("<table class=\"fig\">\n");
    for (const FigureRow& row : rows)
        out.text("<tr><th>" + escapeHtml(row.label) + "</th><td>" + escapeHtml(row.value) + "</td></tr>\n");
    out.text("</table>\n");
}

std::string linkRole(const ZoneAssessment& a, size_t i) {
    if (a.roles.inlet_of[i] >= 0) return std::string(page::role_inlet) + std::to_string(a.zones[a.roles.inlet_of[i]].label);
    if (a.roles.refused[i]) return std::string(page::role_refused);
    return std::string(page::role_closed);
}

void writeBoundaryTable(TextOutput& out, const ZoneAssessment& a) {
    const ZoneModel& model = a.model;
    out.text(page::boundary_heading);
    for (size_t i = 0; i < model.links.size(); ++i) {
        if (!a.roles.boundary[i]) continue;
        const ZoneLink& link = model.links[i];
        out.text("<tr><td>" + escapeHtml(link.id) + "</td><td>" + std::string(linkKindName(link.kind)) + "</td><td>" +
                 std::to_string(a.zones[model.nodes[link.start].zone].label) + "</td><td>" +
                 std::to_string(a.zones[model.nodes[link.end].zone].label) + "</td><td>" + formatFigure(link.diameter) +
                 "</td><td>" + formatFigure(a.roles.inflow_end[i]) + "</td><td>" + linkRole(a, i) + "</td></tr>\n");
    }
    out.text("</table>\n");
    out.text(page::pairs_heading);
    for (const ZonePair& pair : a.pairs)
        out.text("<tr><td>" + std::to_string(a.zones[pair.first].label) + "</td><td>" +
                 std::to_string(a.zones[pair.second].label) + "</td><td>" + std::to_string(pair.links) + "</td><td>" +
                 formatFigure(pair.diameter_sum) + "</td></tr>\n");
    out.text("</table>\n");
}

std::string jsonBool(bool value) { return value ? "true" : "false"; }

}  // namespace

ZoneOutputNames formZoneOutputNames(const std::string& prefix) {
    return {prefix + ".report.html", prefix + ".zones.geojson", prefix + ".zoned.inp", prefix + ".zones.rpt"};
}

std::string zoneColour(size_t zone) {
    constexpr size_t palette_size = sizeof palette / sizeof palette[0];
    if (zone < palette_size) return palette[zone];
    // HSL with saturation 0.65 and lightness 0.45, hue by the golden angle.
    const double hue = std::fmod(static_cast<double>(zone - palette_size) * 137.508 + 20.0, 360.0) / 60.0;
    const double chroma = (1 - std::fabs(2 * 0.45 - 1)) * 0.65;
    const double second = chroma * (1 - std::fabs(std::fmod(hue, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(hue)) {
        case 0: r = chroma; g = second; break;
        case 1: r = second; g = chroma; break;
        case 2: g = chroma; b = second; break;
        case 3: g = second; b = chroma; break;
        case 4: r = second; b = chroma; break;
        default: r = chroma; b = second; break;
    }
    const double lift = 0.45 - chroma / 2;
    char colour[8];
    std::snprintf(colour, sizeof colour, "#%02x%02x%02x", static_cast<int>(std::lround((r + lift) * 255)),
                  static_cast<int>(std::lround((g + lift) * 255)), static_cast<int>(std::lround((b + lift) * 255)));
    return colour;
}

bool writeZoneReport(const std::string& file_name, const ZoneAssessment& a) {
    TextOutput out;
    if (!out.open(file_name)) return false;
    out.text(page::head_before_title);
    out.text(escapeHtml(a.network_name));
    out.text(page::head_after_title);
    out.text(escapeHtml(a.network_name));
    out.text(page::header_after_name);
    writeMap(out, a);
    writeLegend(out, a);
    out.text(page::global_heading);
    writeRows(out, globalFigureRows(a));
    out.text(std::string(page::settings_before_feeds) + std::to_string(a.feeds) + std::string(page::settings_before_pressure) +
             formatFigure(a.min_pressure) + std::string(page::settings_end));
    out.text(page::zones_heading);
    for (const ZoneFigures& zone : a.zones) {
        const size_t z = static_cast<size_t>(&zone - a.zones.data());
        out.text("<section class=\"zone\"><h3><span class=\"sw\" style=\"background:" + zoneColour(z) + "\"></span>" +
                 std::string(page::zone_word) + std::to_string(zone.label) + "</h3>\n");
        writeRows(out, zoneFigureRows(a, zone));
        out.text("</section>\n");
    }
    writeBoundaryTable(out, a);
    out.text(page::formula_note);
    out.text(page::page_end);
    return out.finish();
}

bool writeZoneGeoJson(const std::string& file_name, const ZoneAssessment& a) {
    const ZoneModel& model = a.model;
    TextOutput out;
    if (!out.open(file_name)) return false;
    out.text("{\"type\":\"FeatureCollection\",\"wdnpart_crs\":\"model coordinates\",\"features\":[\n");
    bool first = true;
    const auto begin = [&] {
        if (!first) out.text(",\n");
        first = false;
    };
    std::vector<char> boundary_node(model.nodes.size(), 0);
    for (size_t i = 0; i < model.links.size(); ++i) {
        if (!a.roles.boundary[i]) continue;
        boundary_node[model.links[i].start] = 1;
        boundary_node[model.links[i].end] = 1;
    }
    for (size_t i = 0; i < model.nodes.size(); ++i) {
        const ZoneNode& node = model.nodes[i];
        begin();
        out.text("{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[" + jsonNumber(node.position.x) +
                 "," + jsonNumber(node.position.y) + "]},\"properties\":{\"id\":" + escapeJson(node.id) + ",\"kind\":\"" +
                 std::string(nodeKindName(node.kind)) + "\",\"zone\":" + std::to_string(a.zones[node.zone].label) +
                 ",\"boundary\":" + jsonBool(boundary_node[i]) + ",\"closed\":false,\"inlet\":false}}");
    }
    for (size_t i = 0; i < model.links.size(); ++i) {
        const ZoneLink& link = model.links[i];
        if (link.start < 0 || link.end < 0) continue;
        std::string coordinates;
        for (const MapPoint& p : linkPath(model, link))
            coordinates += (coordinates.empty() ? "[" : ",[") + jsonNumber(p.x) + "," + jsonNumber(p.y) + "]";
        const int32_t start_zone = a.zones[model.nodes[link.start].zone].label;
        const int32_t end_zone = a.zones[model.nodes[link.end].zone].label;
        const bool closed = a.roles.closed[i] && !a.roles.refused[i];
        begin();
        out.text("{\"type\":\"Feature\",\"geometry\":{\"type\":\"LineString\",\"coordinates\":[" + coordinates +
                 "]},\"properties\":{\"id\":" + escapeJson(link.id) + ",\"kind\":\"" + std::string(linkKindName(link.kind)) +
                 "\",\"zone\":" + (a.roles.boundary[i] ? std::string("null") : std::to_string(start_zone)) +
                 ",\"start_zone\":" + std::to_string(start_zone) + ",\"end_zone\":" + std::to_string(end_zone) +
                 ",\"boundary\":" + jsonBool(a.roles.boundary[i]) + ",\"closed\":" + jsonBool(closed) +
                 ",\"inlet\":" + jsonBool(a.roles.inlet_of[i] >= 0) + ",\"inlet_zone\":" +
                 (a.roles.inlet_of[i] >= 0 ? std::to_string(a.zones[a.roles.inlet_of[i]].label) : std::string("null")) +
                 ",\"mean_flow\":" + jsonNumber(a.before.mean_flow[i]) + "}}");
    }
    out.text("\n]}\n");
    return out.finish();
}

void printZoneSummary(const ZoneAssessment& a, const ZoneOutputNames& names, bool written) {
    for (const FigureRow& row : globalFigureRows(a)) std::cout << row.label << ": " << row.value << '\n';
    if (written)
        std::cout << text::summary_written << names.report << ", " << names.geojson << ", " << names.zoned_network << '\n';
}

}  // namespace wdn
