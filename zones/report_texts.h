/*
 * Holds the report's wording and HTML as compile-time string views over literals, so each view
 * stays valid for the whole run and needs no owner. The page's markup is cut where variable text
 * goes in, and an element opened in one piece is often closed in a later one. The frame is
 * therefore well formed only when its pieces are written in order: the head pieces,
 * header_after_name, map_open, map_close, side_panel, main_end, page_end.
 */
#pragma once

#include <string_view>

// The fixed texts of the report page and the names and values of the GIS layers' attributes.
namespace wdn::report_texts {

inline constexpr std::string_view kind_junction = "junction";
inline constexpr std::string_view kind_reservoir = "reservoir";
inline constexpr std::string_view kind_tank = "tank";
inline constexpr std::string_view kind_pipe = "pipe";
inline constexpr std::string_view kind_pump = "pump";
inline constexpr std::string_view kind_valve = "valve";

// What the assessment made of a link, and of a node at the end of a boundary link.
inline constexpr std::string_view role_name_inside = "inside";
inline constexpr std::string_view role_name_inlet = "inlet";
inline constexpr std::string_view role_name_closed = "closed";
// The comma belongs to the value, so a format that separates fields by commas has to quote it.
inline constexpr std::string_view role_name_cannot_close = "open, cannot be closed";
inline constexpr std::string_view role_name_boundary_node = "boundary";

// The cell's side goes between the two halves: a side of 50 reads "grid cells of side 50 (model
// units) that its nodes and inside links touch", and so on. Both halves bring their own space at
// the joint.
inline constexpr std::string_view outline_before_cell = "grid cells of side ";
inline constexpr std::string_view outline_after_cell =
    " (model units) that its nodes and inside links touch, a cell to the zone first met in file order";
inline constexpr std::string_view model_coordinates = "model coordinates";

// Breaks off inside the title element. The network's name follows here and again after
// head_after_style, and as both places are HTML, a name with & or < has to be escaped.
inline constexpr std::string_view head_before_title =
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Zone assessment of ";
// Leaves the style element open for the style sheet; head_after_style closes it. The empty
// highlight-style element comes after that sheet, so a rule put into it wins over one of equal
// specificity there.
inline constexpr std::string_view head_before_style = "</title>\n<style>\n";
// The header has a fixed height so that the map always stands at the same place on the page.
inline constexpr std::string_view head_after_style =
    "</style>\n<style id=\"highlight-style\"></style>\n</head>\n<body>\n<header><h1>Zone assessment of ";
// The div opened here holds the map box and the side panel, and is closed near the end of
// side_panel.
inline constexpr std::string_view header_after_name = "</h1></header>\n<div class=\"top\">\n";

// Width and height equal the viewBox, so at first one drawing unit is one CSS pixel. Code that
// places shapes relies on the 960 by 640 area; change the numbers together. The svg and its box
// stay open until map_close.
inline constexpr std::string_view map_open =
    "<div id=\"mapbox\">\n<svg id=\"map\" xmlns=\"http://www.w3.org/2000/svg\" width=\"960\" height=\"640\" "
    "viewBox=\"0 0 960 640\">\n";
// The tooltip and the zoom buttons come after the svg but inside the map box. The tooltip starts
// hidden; a style rule that sets its display would override that attribute.
inline constexpr std::string_view map_close =
    "</svg>\n<div id=\"tip\" hidden></div>\n<div class=\"zoom\"><button id=\"zoom-in\" title=\"Zoom in\">+</button>"
    "<button id=\"zoom-out\" title=\"Zoom out\">&minus;</button><button id=\"zoom-reset\" title=\"Whole network\">"
    "&#8634;</button></div>\n</div>\n";

// The legend's samples are drawings of their own, not references to the map's shapes, so a changed
// colour, dash or symbol on the map has to be repeated here. The text also promises that
// neighbouring zones differ in colour, which the colouring has to keep. The last line closes the
// side panel and the top block, then opens main, which main_end closes.
inline constexpr std::string_view side_panel =
    "<div class=\"side\">\n<p>Wheel or buttons zoom, dragging pans; pointing at a node or link shows its figures; "
    "clicking a zone (on the map or in the table) highlights it, clicking elsewhere on the map ends that. Zone colours "
    "are in the zone table; neighbouring zones never share one.</p>\n<ul class=\"legend\">\n"
    "<li><svg width=\"28\" height=\"10\"><line x1=\"0\" y1=\"5\" x2=\"28\" y2=\"5\" stroke=\"#111\" "
    "stroke-width=\"5\"/></svg> boundary link, open</li>\n"
    "<li><svg width=\"28\" height=\"10\"><line x1=\"0\" y1=\"5\" x2=\"28\" y2=\"5\" stroke=\"#111\" "
    "stroke-width=\"5\" stroke-dasharray=\"7 5\"/></svg> boundary link, closed</li>\n"
    "<li><svg width=\"28\" height=\"14\"><polygon points=\"22,7 8,0 8,14\" fill=\"#fff\" stroke=\"#000\"/></svg> "
    "kept inlet, pointing into the zone it feeds</li>\n"
    "<li><svg width=\"28\" height=\"14\"><rect x=\"8\" y=\"1\" width=\"12\" height=\"12\" fill=\"#000\"/></svg> "
    "reservoir</li>\n"
    "<li><svg width=\"28\" height=\"14\"><polygon points=\"14,0 7,13 21,13\" fill=\"#000\"/></svg> tank</li>\n"
    "<li><svg width=\"28\" height=\"14\"><circle cx=\"14\" cy=\"7\" r=\"4\" fill=\"#fff\" stroke=\"#555\" "
    "stroke-width=\"1.5\"/><line x1=\"0\" y1=\"7\" x2=\"9\" y2=\"7\" stroke=\"#555\" stroke-width=\"2.5\" "
    "stroke-dasharray=\"1 3\"/></svg> node without coordinates in the file, placed at the mean position, and its "
    "links</li>\n"
    "</ul>\n</div>\n</div>\n<main>\n";

inline constexpr std::string_view verdict_before = "Works as DMAs: ";
// Already HTML: escaping this text again would show the entity's letters instead of the tick. The
// same holds for the cross in checks_fail, whose closing space leaves room for what follows it.
inline constexpr std::string_view checks_pass = "&#10003; passes";
inline constexpr std::string_view checks_fail = "&#10007; ";

inline constexpr std::string_view column_zone = "Zone";
inline constexpr std::string_view column_checks = "Checks";
inline constexpr std::string_view column_nodes = "Nodes";
inline constexpr std::string_view column_junctions = "Junctions";
inline constexpr std::string_view column_sources = "Sources inside";
inline constexpr std::string_view column_mean_demand = "Mean demand";
inline constexpr std::string_view column_base_demand = "Base demand";
inline constexpr std::string_view column_pipe_length = "Pipe length";
inline constexpr std::string_view column_components = "Connected pieces";
inline constexpr std::string_view column_boundary_links = "Boundary links";
inline constexpr std::string_view column_inlets = "Kept inlet links";
inline constexpr std::string_view column_cut_off = "Nodes cut off";
inline constexpr std::string_view column_lowest_pressure = "Lowest pressure after closing";
// Continues the heading before it, so this column only makes sense directly after
// column_lowest_pressure.
inline constexpr std::string_view column_lowest_where = "at node, time";
inline constexpr std::string_view column_low_pressure = "Junctions below the requirement";
// "Them" are the junctions counted under column_low_pressure, so this column has to follow that
// one.
inline constexpr std::string_view column_low_met_before = "of them meeting it before closing";
inline constexpr std::string_view column_unsupplied = "Unsupplied junctions";
inline constexpr std::string_view column_delivered = "Demand delivered after closing";
inline constexpr std::string_view unit_percent = "%";
inline constexpr std::string_view none = "none";
inline constexpr std::string_view not_available = "n/a";

inline constexpr std::string_view plots_heading = "<h2>Plots</h2>\n";
inline constexpr std::string_view plot_demand = "Mean demand per zone";
inline constexpr std::string_view plot_pressure = "Lowest pressure per zone after closing";
inline constexpr std::string_view plot_required = "required";
inline constexpr std::string_view plot_sizes = "Zone sizes";
inline constexpr std::string_view plot_nodes_unit = "nodes";
inline constexpr std::string_view plot_zone_axis = "zone";

// The tooltips' words.
inline constexpr std::string_view tip_boundary = "boundary";
inline constexpr std::string_view tip_completed = "no coordinates in the file";
inline constexpr std::string_view tip_elevation = "elevation";
inline constexpr std::string_view tip_demand = "mean demand";
inline constexpr std::string_view tip_pressure = "lowest pressure after closing";
inline constexpr std::string_view tip_diameter = "diameter";
inline constexpr std::string_view tip_length = "length";
// Names the direction in which the flow counts as positive, from the link's start node to its end
// node.
inline constexpr std::string_view tip_flow = "mean flow, start to end";
inline constexpr std::string_view tip_role = "after closing";

inline constexpr std::string_view zone_word = "Zone ";

inline constexpr std::string_view design_heading = "<h2>Design</h2>\n";
inline constexpr std::string_view global_heading = "<h2>Global figures</h2>\n";
// Opens the settings paragraph, which settings_end closes; the inlet count and the required
// pressure go in between, as in "Inlets kept per zone: 2; required pressure: 20, minimum pressure
// 0."
inline constexpr std::string_view settings_before_feeds = "<p>Inlets kept per zone: ";
inline constexpr std::string_view settings_before_pressure = "; required pressure: ";
// The minimum pressure of 0 is fixed wording, not a value filled in, so it has to be edited if the
// hydraulic runs use another one.
inline constexpr std::string_view settings_end =
    ", minimum pressure 0. Both hydraulic runs are pressure-driven: a junction gets none of its demand at a "
    "pressure of 0 or less and all of it from the required pressure up.</p>\n";
inline constexpr std::string_view zones_heading = "<h2>Zones</h2>\n";
// Leaves the table open after the heading row: the rows that follow need seven cells in this
// order, and the writer has to close the table.
inline constexpr std::string_view boundary_heading =
    "<h2>Boundary links</h2>\n<table>\n<tr><th>Link</th><th>Kind</th><th>Start zone</th><th>End zone</th>"
    "<th>Diameter</th><th>Mean flow, start to end</th><th>After closing</th></tr>\n";
// Also leaves its table open, here for rows of four cells, the first two naming the pair.
inline constexpr std::string_view pairs_heading =
    "<h2>Boundary links per pair of zones</h2>\n<table>\n<tr><th>Zone</th><th>Zone</th><th>Links</th>"
    "<th>Diameter sum</th></tr>\n";
inline constexpr std::string_view role_inlet = "open, inlet of zone ";
inline constexpr std::string_view role_closed = "closed";
inline constexpr std::string_view role_refused = "open (check valve, cannot be closed)";

// Describes the calculations in words, so it must change with them. In resilienceIndex, the
// numerator is delivered minus required and the denominator supplied minus required. For
// modularity, a zone with 4 of 10 links inside and a degree sum of 10 adds 0.4 - (10 / 20) squared
// = 0.15. For imbalance, zones of 10, 20 and 30 give 30 / 20 = 1.5.
inline constexpr std::string_view formula_note =
    "<h2>How the figures are formed</h2>\n<p>Modularity: Newman's Q on the network graph with one edge per link, "
    "the sum over zones of (links inside the zone / all links) minus (degree sum of the zone / twice all links) "
    "squared.</p>\n<p>Resilience index (Todini): at each hydraulic step, (&Sigma; q (h &minus; h*)) / "
    "(&Sigma; Q H + &Sigma; Q<sub>p</sub> &Delta;H<sub>p</sub> &minus; &Sigma; q h*) over the junctions with a "
    "positive demand and the filling tanks (delivered demand or inflow q, head h, required head h* = elevation + "
    "required pressure; nodes that no source reaches left out), the reservoirs (outflow Q, head H) and the pumps (flow and head gain); the mean over the steps "
    "weighted by their length. Imbalance: the largest zone's value over the mean over all zones.</p>\n";
// Whatever is written between this and page_end lies in the body but outside main.
inline constexpr std::string_view main_end = "</main>\n";
inline constexpr std::string_view page_end = "</body>\n</html>\n";

}  // namespace wdn::report_texts
