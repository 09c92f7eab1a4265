/*
 * Writes an assessment as one HTML page with its style and script inside: a map, the verdict with
 * the zone table, bar plots, tables of figures and the data for the tooltips. The parts stream
 * into a single output in page order, so the order of calls in writeZoneReport is the layout, and
 * texts that open an element rely on the code here to close it. Zones, nodes and links are
 * identified by their position in the assessment's vectors, which ties colours, classes and data
 * attributes together; a zone's label is only for display.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock_text.h"
#include "base/text_output.h"
#include "zones/feature_figures.h"
#include "zones/report_assets.h"
#include "zones/report_texts.h"
#include "zones/zone_colouring.h"
#include "zones/zone_data.h"
#include "zones/zone_outputs.h"

namespace wdn {

namespace {

namespace page = report_texts;

// Size of the map in pixels. Inside the margin on both sides 928 by 608 remain for the network.
constexpr double map_width = 960.0;
constexpr double map_height = 640.0;
constexpr double map_margin = 16.0;

// Makes plain text fit for element content and double-quoted attributes; an apostrophe is left as
// it is, so single-quoted attributes are not covered. Apply it once only: a second pass would turn
// the ampersand of "&lt;" into "&amp;" and show the entity's source. Multi-byte characters pass
// through unchanged.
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

// Map positions keep two decimals: the map is zoomed up to 4096 times.
std::string pixel(double value) {
    // The size passed to snprintf cuts off a number too long for the buffer instead of writing
    // past it. 123.456 gives "123.46".
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.2f", value);
    return digits;
}

// A sort key for the zone table: a number, or empty for a value that is not defined.
std::string sortKey(double value) { return std::isfinite(value) ? jsonNumber(value) : std::string(); }

// Model coordinates to the map's pixels, y pointing down, the whole network fitted.
struct MapFrame {
    // The left and top edges of the network are the anchors. The scale of 1 stays in force when
    // the network has no extent in either direction.
    double min_x = 0.0, max_y = 0.0, scale = 1.0, offset_x = 0.0, offset_y = 0.0;

    // Uses one scale for both axes, the smaller of the two that fit, so that the network keeps its
    // proportions, and centres what is left over. A network 1000 wide and 500 high gets min(928 /
    // 1000, 608 / 500) = 0.928; it fills the width, so offset_x is 16, and it takes 464 of the 608
    // pixels in height, so offset_y is 16 + 144 / 2 = 88.
    explicit MapFrame(const ZoneModel& model) {
        const MapBounds bounds = mapBounds(model);
        min_x = bounds.min_x;
        max_y = bounds.max_y;
        const double span_x = bounds.max_x - bounds.min_x;
        const double span_y = bounds.max_y - bounds.min_y;
        const double usable_x = map_width - 2 * map_margin;
        const double usable_y = map_height - 2 * map_margin;
        // An axis without extent counts as infinitely roomy, which leaves the choice to the other
        // one and avoids a division by zero. If both have none, the single point lands in the
        // centre, at 480, 320.
        if (span_x > 0 || span_y > 0)
            scale = std::min(span_x > 0 ? usable_x / span_x : INFINITY, span_y > 0 ? usable_y / span_y : INFINITY);
        offset_x = map_margin + (usable_x - span_x * scale) / 2;
        offset_y = map_margin + (usable_y - span_y * scale) / 2;
    }
    double x(double model_x) const { return offset_x + (model_x - min_x) * scale; }
    // Measures down from the highest model y, because SVG's y axis points down. In the example of
    // 1000 by 500, model y 500 lies at pixel 88 and model y 0 at 552.
    double y(double model_y) const { return offset_y + (max_y - model_y) * scale; }
    MapPoint at(const MapPoint& p) const { return {x(p.x), y(p.y)}; }
};

// Gives the form of an SVG points attribute, "x,y x,y", and an empty string for an empty path.
std::string svgPoints(const MapFrame& frame, const std::vector<MapPoint>& path) {
    std::string points;
    for (const MapPoint& p : path) {
        if (!points.empty()) points += ' ';
        points += pixel(frame.x(p.x)) + "," + pixel(frame.y(p.y));
    }
    return points;
}

// The middle of the path on the map (by length) and its direction there in degrees.
std::pair<MapPoint, double> pathMiddle(const MapFrame& frame, const std::vector<MapPoint>& path) {
    // The path needs at least one point, since the first one is the fallback result. Lengths and
    // angles are taken from the converted points, so they hold for the map as drawn.
    std::vector<MapPoint> screen;
    for (const MapPoint& p : path) screen.push_back(frame.at(p));
    double total = 0.0;
    for (size_t i = 1; i < screen.size(); ++i)
        total += std::hypot(screen[i].x - screen[i - 1].x, screen[i].y - screen[i - 1].y);
    // The distance still to go, reduced by each leg that is passed. With legs of 30 and 70 pixels
    // it starts at 50, leaves 20 after the first leg, and the middle lies 20/70 along the second.
    double along = total / 2;
    MapPoint middle = screen.front();
    double angle = 0.0;
    for (size_t i = 1; i < screen.size(); ++i) {
        const double dx = screen[i].x - screen[i - 1].x;
        const double dy = screen[i].y - screen[i - 1].y;
        const double length = std::hypot(dx, dy);
        // Repeated points give a leg without direction, and dividing by its length would spoil the
        // position. If the path has no other legs, the first point and angle 0 are returned.
        if (length == 0.0) continue;
        // With y pointing down a positive angle turns clockwise, which is also how SVG's rotate
        // counts.
        angle = std::atan2(dy, dx) * 180.0 / M_PI;
        if (along <= length) {
            middle = {screen[i - 1].x + dx * along / length, screen[i - 1].y + dy * along / length};
            break;
        }
        along -= length;
    }
    return {middle, angle};
}

// Built from the zone's position, not its label: position 3 gives "z3", the same number that
// data-z carries.
std::string zoneClass(size_t zone) {
    std::string name = "z";
    return name.append(std::to_string(zone));
}

// A mark of fixed size on the screen at a map point: the style scales the shape back as the
// map zooms.
std::string mark(const MapPoint& at, double angle, std::string_view shape_class, std::string_view shape,
                 std::string_view extra) {
    // The shape is an element's name with its attributes but without the angle brackets, and extra
    // has to begin with a space, because both are pasted in as they are. The position sits on the
    // surrounding group, which leaves the shape itself free for the scaling by its style.
    return "<g transform=\"translate(" + pixel(at.x) + " " + pixel(at.y) + ")" +
           (angle != 0.0 ? " rotate(" + pixel(angle) + ")" : std::string()) + "\"><" + std::string(shape) +
           " class=\"mk " + std::string(shape_class) + "\"" + std::string(extra) + "/></g>\n";
}

// SVG paints in document order, so the five groups, from links to labels, are also the layers from
// bottom to top. The numbers in data-l and data-n are positions in the model's vectors and must
// stay equal to the positions of the entries that writeFigureData writes.
void writeMap(TextOutput& out, const ZoneAssessment& a, const std::vector<std::string>& colours) {
    const ZoneModel& model = a.model;
    const MapFrame frame(model);
    out.text(page::map_open);
    // Zone links first, so that boundary links, nodes and marks stand above them.
    out.text("<g id=\"links\">\n");
    for (size_t i = 0; i < model.links.size(); ++i) {
        const ZoneLink& link = model.links[i];
        // A negative end means that the link's node is not known; it would be an invalid index
        // below, so such a link is not drawn. Boundary links have their own group. The others take
        // the colour of the zone at their start.
        if (link.start < 0 || link.end < 0 || a.roles.boundary[i]) continue;
        const size_t zone = model.nodes[link.start].zone;
        out.text("<polyline points=\"" + svgPoints(frame, linkPath(model, link)) + "\" stroke=\"" + colours[zone] +
                 "\" class=\"zl " + zoneClass(zone) + (linkCompleted(model, link) ? " done" : "") + "\" data-l=\"" +
                 std::to_string(i) + "\"/>\n");
    }
    out.text("</g>\n<g id=\"boundary\">\n");
    for (size_t i = 0; i < model.links.size(); ++i) {
        if (!a.roles.boundary[i]) continue;
        // Only closed links get a class of their own. Kept inlets and links that cannot be closed
        // share the plain boundary style, and the inlets are told apart by their arrow further
        // down.
        const BoundaryRole role = boundaryRole(a, i);
        out.text("<polyline points=\"" + svgPoints(frame, linkPath(model, model.links[i])) + "\" class=\"bl" +
                 (role == BoundaryRole::closed ? " closed" : "") +
                 (linkCompleted(model, model.links[i]) ? " done" : "") + "\" data-l=\"" + std::to_string(i) + "\"/>\n");
    }
    out.text("</g>\n<g id=\"nodes\">\n");
    for (size_t i = 0; i < model.nodes.size(); ++i) {
        const ZoneNode& node = model.nodes[i];
        // Reservoirs and tanks are left to the marks group, which draws them with their own
        // shapes.
        if (node.kind != NodeKind::junction) continue;
        const MapPoint at = frame.at(node.position);
        const std::string& colour = colours[node.zone];
        // A node placed by completion is drawn as an outline, the others as a filled disc. Both
        // branches also close the class attribute and leave the colour's attribute open, so their
        // quotes have to stay alike.
        out.text("<circle cx=\"" + pixel(at.x) + "\" cy=\"" + pixel(at.y) + "\" class=\"zn " + zoneClass(node.zone) +
                 (node.completed ? " hollow\" stroke=\"" + colour : "\" fill=\"" + colour) + "\" data-n=\"" +
                 std::to_string(i) + "\"/>\n");
    }
    out.text("</g>\n<g id=\"marks\">\n");
    for (size_t i = 0; i < model.links.size(); ++i) {
        // The position of the zone that this link feeds, or a negative number when the link is not
        // a kept inlet.
        const int32_t zone = a.roles.inlet_of[i];
        if (zone < 0) continue;
        const ZoneLink& link = model.links[i];
        auto [middle, angle] = pathMiddle(frame, linkPath(model, link));
        // The arrow's tip lies at 9,0, so unturned it points to the right, and the angle lets it
        // follow the path from start to end. When the end node is not in the fed zone, half a turn
        // makes it point into that zone: 30 degrees become 210.
        if (model.nodes[link.end].zone != zone) angle += 180.0;
        out.text(mark(middle, angle, "inlet", "polygon points=\"9,0 -5.4,-6.3 -5.4,6.3\"",
                      " fill=\"" + colours[zone] + "\" data-l=\"" + std::to_string(i) + "\""));
    }
    for (size_t i = 0; i < model.nodes.size(); ++i) {
        const ZoneNode& node = model.nodes[i];
        const std::string data = " data-n=\"" + std::to_string(i) + "\"";
        if (node.kind == NodeKind::reservoir)
            out.text(mark(frame.at(node.position), 0.0, "src", "rect x=\"-6\" y=\"-6\" width=\"12\" height=\"12\"", data));
        if (node.kind == NodeKind::tank)
            out.text(mark(frame.at(node.position), 0.0, "src", "polygon points=\"0,-8 -7,5 7,5\"", data));
    }
    out.text("</g>\n<g id=\"labels\">\n");
    // A zone's label stands on its node nearest to the mean position of its nodes, so that
    // it lies on the zone whatever the zone's shape; nodes placed by completion only when
    // the zone has no other.
    std::vector<MapPoint> sum(a.zones.size());
    // For each zone, counted is the number of nodes in the sum, and placed the number of nodes
    // that were not placed by completion.
    std::vector<int32_t> counted(a.zones.size(), 0), placed(a.zones.size(), 0);
    for (const ZoneNode& node : model.nodes) placed[node.zone] += !node.completed;
    for (const ZoneNode& node : model.nodes) {
        // A zone with three nodes of its own and two completed ones averages the three; a zone
        // with completed nodes only averages them all.
        if (node.completed && placed[node.zone] > 0) continue;
        sum[node.zone].x += node.position.x;
        sum[node.zone].y += node.position.y;
        ++counted[node.zone];
    }
    std::vector<int32_t> label_node(a.zones.size(), -1);
    std::vector<double> best(a.zones.size(), INFINITY);
    for (size_t i = 0; i < model.nodes.size(); ++i) {
        const ZoneNode& node = model.nodes[i];
        // Must be the same test as in the loop above. A node that passes it was counted there, so
        // the divisor below is at least 1.
        if (node.completed && placed[node.zone] > 0) continue;
        const double distance = std::hypot(node.position.x - sum[node.zone].x / counted[node.zone],
                                           node.position.y - sum[node.zone].y / counted[node.zone]);
        // Strictly nearer, so that the first of several equally near nodes keeps the label and the
        // page comes out the same for the same model.
        if (distance < best[node.zone]) {
            best[node.zone] = distance;
            label_node[node.zone] = static_cast<int32_t>(i);
        }
    }
    for (size_t z = 0; z < a.zones.size(); ++z) {
        // A zone without nodes has no place for a label.
        if (label_node[z] < 0) continue;
        const MapPoint at = frame.at(model.nodes[label_node[z]].position);
        out.text("<text x=\"" + pixel(at.x) + "\" y=\"" + pixel(at.y) + "\" data-z=\"" + std::to_string(z) + "\">" +
                 std::to_string(a.zones[z].label) + "</text>\n");
    }
    out.text("</g>\n");
    out.text(page::map_close);
}

// Escapes labels and values itself, so the rows have to hold plain text.
void writeRows(TextOutput& out, const std::vector<FigureRow>& rows) {
    out.text("<table class=\"fig\">\n");
    for (const FigureRow& row : rows)
        out.text("<tr><th>" + escapeHtml(row.label) + "</th><td>" + escapeHtml(row.value) + "</td></tr>\n");
    out.text("</table>\n");
}

// The result is already escaped and begins with a space: "psi" gives " (psi)". Append it to a
// heading as it is, without escaping it again.
std::string unitText(std::string_view unit) { return " (" + escapeHtml(unit) + ")"; }

// The cell carries the value twice: data-v holds the number for sorting, the visible text the form
// for reading. A value that is not defined gets an empty key.
std::string numberCell(double value) {
    return "<td class=\"n\" data-v=\"" + sortKey(value) + "\">" + escapeHtml(formatFigure(value)) + "</td>";
}

// A count from the run after closing: none when the run failed.
std::string countCell(int32_t count, const HydraulicResult& run) { return numberCell(run.completed ? count : no_value); }

// One value per zone in the order of the zones, as the table and the bar plot both look it up by
// position.
std::vector<double> zonesLowestPressure(const ZoneAssessment& a) {
    std::vector<double> lowest;
    for (const ZoneFigures& zone : a.zones) lowest.push_back(zoneLowestPressure(zone));
    return lowest;
}

void writeVerdictAndTable(TextOutput& out, const ZoneAssessment& a, const std::vector<std::string>& colours) {
    const ZoneUnits& u = a.model.units;
    out.text("<p class=\"verdict\" id=\"verdict\">" + std::string(page::verdict_before) +
             escapeHtml(verdictText(a, a.verdict)) + "</p>\n");
    out.text(page::zones_heading);
    // The table scrolls within its box, its header kept in view, so that many zones do not
    // push the plots far down the page.
    out.text("<div class=\"table-box\"><table id=\"zone-table\">\n<thead><tr>");
    // Each header stands for the cell at the same place in the rows below, 18 in both, so a new
    // column has to be added to both at the same place. The headers go out without escaping; only
    // the units in them have been escaped, by unitText.
    const std::string headers[] = {
        std::string(page::column_zone),
        std::string(page::column_checks),
        std::string(page::column_nodes),
        std::string(page::column_junctions),
        std::string(page::column_sources),
        std::string(page::column_mean_demand) + unitText(u.flow),
        std::string(page::column_base_demand) + unitText(u.flow),
        std::string(page::column_pipe_length) + unitText(u.length),
        std::string(page::column_components),
        std::string(page::column_boundary_links),
        std::string(page::column_inlets),
        std::string(page::column_cut_off),
        std::string(page::column_lowest_pressure) + unitText(u.pressure),
        std::string(page::column_lowest_where),
        std::string(page::column_low_pressure),
        std::string(page::column_low_met_before),
        std::string(page::column_unsupplied),
        std::string(page::column_delivered) + unitText(page::unit_percent),
    };
    for (const std::string& header : headers) out.text("<th>" + header + "</th>");
    out.text("</tr></thead>\n<tbody>\n");
    const std::vector<double> lowest = zonesLowestPressure(a);
    for (size_t z = 0; z < a.zones.size(); ++z) {
        const ZoneFigures& zone = a.zones[z];
        // An empty text means that the zone passed. It decides both the row's class and the
        // wording of the cell.
        const std::string checks = failedZoneChecks(zone);
        std::string inlets;
        // The inlets are positions in the model's links. Their identifiers are joined as plain
        // text and escaped together when the cell is written.
        for (const int32_t link : zone.inlets) inlets += (inlets.empty() ? "" : ", ") + a.model.links[link].id;
        // A negative position means that the zone has no node with a lowest pressure, so there is
        // neither a place nor a time to show.
        const std::string where = zone.min_pressure_node < 0 ? std::string(page::not_available)
                                                             : a.model.nodes[zone.min_pressure_node].id + ", " +
                                                                   formatClock(zone.min_pressure_time);
        // The row's data-z holds the zone's position, while the first cell shows its label and
        // sorts by it. The counts from the run after closing go through countCell, so that a
        // failed run does not pass for a count of zero. The delivered share is a fraction: 0.995
        // is shown as 99.5.
        out.text("<tr data-z=\"" + std::to_string(z) + "\"" + (checks.empty() ? "" : " class=\"fail\"") + ">" +
                 "<td data-v=\"" + std::to_string(zone.label) + "\"><span class=\"sw\" style=\"background:" +
                 colours[z] + "\"></span>" + std::to_string(zone.label) + "</td>" + "<td class=\"checks\">" +
                 (checks.empty() ? std::string(page::checks_pass) : std::string(page::checks_fail) + escapeHtml(checks)) +
                 "</td>" + numberCell(zone.nodes()) + numberCell(zone.junctions) + numberCell(zone.sources()) +
                 numberCell(zone.mean_demand) + numberCell(zone.base_demand) + numberCell(zone.pipe_length) +
                 numberCell(zone.components) + numberCell(zone.boundary_links) + "<td>" +
                 escapeHtml(inlets.empty() ? std::string(page::none) : inlets) + "</td>" +
                 numberCell(zone.cut_off_nodes) + numberCell(lowest[z]) + "<td>" + escapeHtml(where) + "</td>" +
                 countCell(zone.low_pressure_junctions, a.after) + countCell(zone.low_pressure_met_before, a.after) +
                 countCell(zone.unsupplied_junctions, a.after) + numberCell(zone.delivered_after * 100.0) + "</tr>\n");
    }
    out.text("</tbody>\n</table></div>\n");
}

// Round numbers for an axis from `low` to `high`: about five steps of 1, 2 or 5 times a power of ten.
double tickStep(double low, double high) {
    // Looks for the smallest round step that is at least a fifth of the span. From 0 to 60 a fifth
    // is 12 and the power of ten 10, so 10 is too small and 20 is taken, which gives the marks 0,
    // 20, 40 and 60.
    const double span = high - low;
    // Written as a negation so that it also catches a span that is not a number. The logarithm
    // below needs a span above zero.
    if (!(span > 0)) return 1.0;
    const double rough = span / 5;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : {1.0, 2.0, 5.0})
        if (rough <= factor * power) return factor * power;
    // Reached when a fifth of the span is more than 5 times its power of ten: from 0 to 37 it is
    // 7.4, and the step becomes 10.
    return 10 * power;
}

// A bar per zone in its colour; a value that is not defined gets no bar but "n/a". With
// `reference` finite, a dashed line marks it with its label.
void writeBarPlot(TextOutput& out, const ZoneAssessment& a, const std::vector<std::string>& colours,
                  std::string_view title, std::string_view unit, const std::vector<double>& values,
                  double reference, std::string_view reference_label) {
    // The margins leave 880 by 176 pixels for the bars. The SVG element below states the width and
    // height again as text, so both places have to change together.
    constexpr double width = 960, height = 240, left = 64, right = 16, top = 28, bottom = 36;
    // Starting from zero keeps the zero line on the axis, which the bars grow from and the "n/a"
    // texts stand on.
    double low = 0, high = 0;
    for (const double v : values)
        if (std::isfinite(v)) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    // The axis must reach the reference too, or its line would fall outside the plot. Values up to
    // 30 with a reference of 45 give a step of 10 and an axis up to 50.
    if (std::isfinite(reference)) {
        low = std::min(low, reference);
        high = std::max(high, reference);
    }
    const double step = tickStep(low, high);
    low = std::floor(low / step) * step;
    // When the values are all zero, both ends would be 0 and the scale below would divide by zero;
    // one step of height prevents that.
    high = std::max(std::ceil(high / step) * step, low + step);
    // Turns a value into a pixel row with the highest value on top: on an axis from 0 to 40, 40
    // lies at 28 and 0 at 204.
    const auto y = [&](double v) { return top + (high - v) / (high - low) * (height - top - bottom); };
    out.text("<svg class=\"plot\" width=\"960\" height=\"240\" viewBox=\"0 0 960 240\">"
             "<text x=\"" + pixel(left) + "\" y=\"16\" style=\"font-size:13px;font-weight:bold\">" + escapeHtml(title) +
             unitText(unit) + "</text>\n");
    // Adding the step again and again gathers rounding errors, so the end has half a step of
    // tolerance, without which the top mark could be lost. For the same reason a mark within half
    // a step of zero is drawn as the zero line and labelled 0.
    for (double v = low; v <= high + step / 2; v += step) {
        out.text("<line class=\"axis\" x1=\"" + pixel(left - 4) + "\" x2=\"" + pixel(width - right) + "\" y1=\"" +
                 pixel(y(v)) + "\" y2=\"" + pixel(y(v)) + "\" stroke-opacity=\"" + (std::fabs(v) < step / 2 ? "1" : "0.25") +
                 "\"/><text x=\"" + pixel(left - 8) + "\" y=\"" + pixel(y(v) + 4) + "\" text-anchor=\"end\">" +
                 formatFigure(std::fabs(v) < step / 2 ? 0.0 : v) + "</text>\n");
    }
    // The width given to one zone. Counting at least one zone avoids a division by zero when there
    // is none.
    const double slot = (width - left - right) / static_cast<double>(std::max<size_t>(values.size(), 1));
    // Every zone's number where there is room, otherwise every k-th.
    const size_t every = static_cast<size_t>(std::ceil(24.0 / slot));
    for (size_t z = 0; z < values.size(); ++z) {
        const double x = left + slot * static_cast<double>(z);
        const std::string name = std::string(page::zone_word) + std::to_string(a.zones[z].label);
        if (std::isfinite(values[z])) {
            // An SVG rectangle needs its upper edge and a height that is not negative, so a value
            // below zero is turned round and hangs down from the zero line. The bar takes 80 % of
            // its slot, with a tenth left free on either side.
            const double y0 = y(0.0), y1 = y(values[z]);
            out.text("<rect x=\"" + pixel(x + slot * 0.1) + "\" y=\"" + pixel(std::min(y0, y1)) + "\" width=\"" +
                     pixel(slot * 0.8) + "\" height=\"" + pixel(std::fabs(y1 - y0)) + "\" fill=\"" + colours[z] +
                     "\"><title>" + name + ": " + formatFigure(values[z]) + " " + escapeHtml(unit) + "</title></rect>\n");
        } else {
            // The text stands 4 pixels above the zero line, and its title names the zone even
            // where the axis leaves the number out.
            out.text("<text x=\"" + pixel(x + slot / 2) + "\" y=\"" + pixel(y(0.0) - 4) + "\" text-anchor=\"middle\">" +
                     std::string(page::not_available) + "<title>" + name + "</title></text>\n");
        }
        // A number gets at least 24 pixels. With 20 zones a slot is 44 wide and each zone is
        // numbered; with 100 it is 8.8 wide, 24 / 8.8 rounds up to 3, and every third zone is.
        if (z % every == 0)
            out.text("<text x=\"" + pixel(x + slot / 2) + "\" y=\"" + pixel(height - bottom + 14) +
                     "\" text-anchor=\"middle\">" + std::to_string(a.zones[z].label) + "</text>\n");
    }
    if (std::isfinite(reference))
        out.text("<line class=\"req\" x1=\"" + pixel(left) + "\" x2=\"" + pixel(width - right) + "\" y1=\"" +
                 pixel(y(reference)) + "\" y2=\"" + pixel(y(reference)) + "\"/><text x=\"" + pixel(width - right) +
                 "\" y=\"" + pixel(y(reference) - 4) + "\" text-anchor=\"end\" fill=\"#b00\">" +
                 escapeHtml(reference_label) + " " + formatFigure(reference) + "</text>\n");
    out.text("<text x=\"" + pixel((left + width - right) / 2) + "\" y=\"" + pixel(height - 4) +
             "\" text-anchor=\"middle\">" + std::string(page::plot_zone_axis) + "</text></svg>\n");
}

// The value lists run parallel to the zones, because writeBarPlot takes colour and label from the
// same position. Only the pressure plot has a reference line; the other two pass no_value, which
// is not finite and so switches it off.
void writePlots(TextOutput& out, const ZoneAssessment& a, const std::vector<std::string>& colours) {
    const ZoneUnits& u = a.model.units;
    std::vector<double> demand, nodes;
    for (const ZoneFigures& zone : a.zones) {
        demand.push_back(zone.mean_demand);
        nodes.push_back(zone.nodes());
    }
    out.text(page::plots_heading);
    writeBarPlot(out, a, colours, page::plot_demand, u.flow, demand, no_value, {});
    writeBarPlot(out, a, colours, page::plot_pressure, u.pressure, zonesLowestPressure(a), a.pressure.required,
                 page::plot_required);
    writeBarPlot(out, a, colours, page::plot_sizes, page::plot_nodes_unit, nodes, no_value, {});
}

std::string linkRoleText(const ZoneAssessment& a, size_t i) {
    // The inlet role goes on to look up the label of the fed zone, so it needs a valid inlet_of
    // for the link. A link with none of the three boundary roles counts as inside a zone. The
    // boundary table and the tooltips both take their wording from here.
    const BoundaryRole role = boundaryRole(a, i);
    if (role == BoundaryRole::inlet) return std::string(page::role_inlet) + std::to_string(a.zones[a.roles.inlet_of[i]].label);
    if (role == BoundaryRole::cannot_close) return std::string(page::role_refused);
    if (role == BoundaryRole::closed) return std::string(page::role_closed);
    return std::string(page::role_name_inside);
}

void writeBoundaryTable(TextOutput& out, const ZoneAssessment& a) {
    const ZoneModel& model = a.model;
    // The heading texts of both tables also open them; this function writes the rows and the
    // closing tag.
    out.text(page::boundary_heading);
    for (size_t i = 0; i < model.links.size(); ++i) {
        // The rows look up the zones at both ends without a test, so a link may be marked as
        // boundary only if both its nodes are known.
        if (!a.roles.boundary[i]) continue;
        const ZoneLink& link = model.links[i];
        out.text("<tr><td>" + escapeHtml(link.id) + "</td><td>" + std::string(linkKindName(link.kind)) + "</td><td>" +
                 std::to_string(a.zones[model.nodes[link.start].zone].label) + "</td><td>" +
                 std::to_string(a.zones[model.nodes[link.end].zone].label) + "</td><td>" + formatFigure(link.diameter) +
                 "</td><td>" + formatFigure(a.roles.inflow_end[i]) + "</td><td>" + linkRoleText(a, i) + "</td></tr>\n");
    }
    out.text("</table>\n");
    out.text(page::pairs_heading);
    // The members of a pair are positions of zones, which the rows turn into labels.
    for (const ZonePair& pair : a.pairs)
        out.text("<tr><td>" + std::to_string(a.zones[pair.first].label) + "</td><td>" +
                 std::to_string(a.zones[pair.second].label) + "</td><td>" + std::to_string(pair.links) + "</td><td>" +
                 formatFigure(pair.diameter_sum) + "</td></tr>\n");
    out.text("</table>\n");
}

// The figures that the tooltips show, by the node and link positions of the map's data-n
// and data-l attributes.
void writeFigureData(TextOutput& out, const ZoneAssessment& a) {
    const ZoneModel& model = a.model;
    const ZoneUnits& u = model.units;
    // Strings go through jsonString and not escapeHtml, because a browser does not decode entities
    // inside a script element.
    out.text("<script type=\"application/json\" id=\"figures\">{\"units\":{\"flow\":" + jsonString(u.flow) +
             ",\"pressure\":" + jsonString(u.pressure) + ",\"length\":" + jsonString(u.length) +
             ",\"diameter\":" + jsonString(u.diameter) + "},\"zoneWord\":" + jsonString(page::zone_word) +
             ",\"boundaryWord\":" + jsonString(page::tip_boundary) + ",\"completedWord\":" +
             jsonString(page::tip_completed) + ",\"labels\":{\"elevation\":" + jsonString(page::tip_elevation) +
             ",\"demand\":" + jsonString(page::tip_demand) + ",\"pressure\":" + jsonString(page::tip_pressure) +
             ",\"diameter\":" + jsonString(page::tip_diameter) + ",\"length\":" + jsonString(page::tip_length) +
             ",\"flow\":" + jsonString(page::tip_flow) + ",\"role\":" + jsonString(page::tip_role) + "},\n\"zones\":[");
    for (size_t z = 0; z < a.zones.size(); ++z)
        out.text(std::string(z ? "," : "") + "{\"label\":" + std::to_string(a.zones[z].label) + "}");
    out.text("],\n\"nodes\":[");
    for (size_t i = 0; i < model.nodes.size(); ++i) {
        const ZoneNode& node = model.nodes[i];
        // The entries have no names, so their order is the format that the page's script must
        // follow: identifier, kind, zone position, elevation, mean demand before closing, lowest
        // pressure after closing, and 1 for a node placed by completion. The demand list can be
        // shorter than the nodes, and what it lacks is written as no value.
        out.text(std::string(i ? ",\n" : "") + "[" + jsonString(node.id) + ",\"" + std::string(nodeKindName(node.kind)) +
                 "\"," + std::to_string(node.zone) + "," + jsonNumber(node.elevation) + "," +
                 jsonNumber(i < a.before.mean_demand.size() ? a.before.mean_demand[i] : no_value) + "," +
                 jsonNumber(lowestPressureAfter(a, i)) + "," + (node.completed ? "1" : "0") + "]");
    }
    out.text("],\n\"links\":[");
    for (size_t i = 0; i < model.links.size(); ++i) {
        const ZoneLink& link = model.links[i];
        const bool known = link.start >= 0 && link.end >= 0;
        // A boundary link belongs to no single zone and gets -1, as does a link with an unknown
        // end. The last two entries then tell which zones it joins: between positions 2 and 5 the
        // zone is -1 and the entries end in 2, 5.
        const int32_t zone = known && !a.roles.boundary[i] ? model.nodes[link.start].zone : -1;
        // Pumps are written without a diameter, and only pipes with a length, so that the tooltips
        // do not show a figure that means nothing for the kind of link.
        out.text(std::string(i ? ",\n" : "") + "[" + jsonString(link.id) + ",\"" + std::string(linkKindName(link.kind)) +
                 "\"," + std::to_string(zone) + "," + jsonNumber(link.kind == LinkKind::pump ? no_value : link.diameter) +
                 "," + jsonNumber(link.kind == LinkKind::pipe ? link.length : no_value) + "," +
                 jsonNumber(i < a.before.mean_flow.size() ? a.before.mean_flow[i] : no_value) + "," +
                 jsonString(linkRoleText(a, i)) + "," + std::to_string(known ? model.nodes[link.start].zone : -1) + "," +
                 std::to_string(known ? model.nodes[link.end].zone : -1) + "]");
    }
    out.text("]}</script>\n");
}

}  // namespace

Status writeZoneReport(const std::string& file_name, const ZoneAssessment& a) {
    std::vector<std::string> colours;
    // The palette numbers are worked out from the number of zones and the pairs they form, and
    // come back in the order of the zones. The writers below look the colours up by zone position,
    // so this order must be kept.
    for (const int32_t c : colourZones(a.zones.size(), a.pairs)) colours.push_back(paletteColour(c));
    TextOutput out;
    if (!out.open(file_name)) return cannotWrite(file_name);
    out.text(page::head_before_title);
    out.text(escapeHtml(a.network_name));
    out.text(page::head_before_style);
    out.text(report_assets::style);
    out.text(page::head_after_style);
    out.text(escapeHtml(a.network_name));
    out.text(page::header_after_name);
    writeMap(out, a, colours);
    out.text(page::side_panel);
    writeVerdictAndTable(out, a, colours);
    writePlots(out, a, colours);
    // The design section, heading included, appears only when the assessment brings design rows.
    if (!a.design_rows.empty()) {
        out.text(page::design_heading);
        writeRows(out, a.design_rows);
    }
    out.text(page::global_heading);
    writeRows(out, globalFigureRows(a));
    out.text(std::string(page::settings_before_feeds) + std::to_string(a.feeds) + std::string(page::settings_before_pressure) +
             formatFigure(a.pressure.required) + unitText(a.model.units.pressure) + std::string(page::settings_end));
    writeBoundaryTable(out, a);
    out.text(page::formula_note);
    out.text(page::main_end);
    // The data has to stand before the script: a browser runs an inline script as soon as it has
    // read it, and elements further down do not exist yet.
    writeFigureData(out, a);
    out.text("<script>\n");
    out.text(report_assets::script);
    out.text("</script>\n");
    out.text(page::page_end);
    // The outcome of the writing is asked for once, here, so the calls above need no check of
    // their own.
    return out.finish() ? Status{} : cannotWrite(file_name);
}

}  // namespace wdn
