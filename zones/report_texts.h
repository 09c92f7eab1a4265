#pragma once

#include <string_view>

// The fixed texts of the report page and the kind names of the GeoJSON file.
namespace wdn::report_texts {

inline constexpr std::string_view kind_junction = "junction";
inline constexpr std::string_view kind_reservoir = "reservoir";
inline constexpr std::string_view kind_tank = "tank";
inline constexpr std::string_view kind_pipe = "pipe";
inline constexpr std::string_view kind_pump = "pump";
inline constexpr std::string_view kind_valve = "valve";

inline constexpr std::string_view head_before_title =
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Zone assessment of ";
// The header has a fixed height so that the map always stands at the same place on the page.
inline constexpr std::string_view head_after_title =
    "</title>\n<style>\n"
    "body{margin:0;font-family:sans-serif;font-size:14px;color:#222;background:#fff}\n"
    "header{height:48px;margin:0;padding:0 16px;display:flex;align-items:center}\n"
    "header h1{font-size:20px;margin:0}\n"
    ".top{display:flex;align-items:flex-start}\n"
    "#map{display:block;flex:none;background:#fff;border:1px solid #ccc}\n"
    "#map polyline{fill:none;stroke-linecap:round;stroke-linejoin:round}\n"
    "#map .zl{stroke-width:2.5}\n"
    "#map .bl{stroke:#111;stroke-width:5}\n"
    "#map .closed{stroke-dasharray:7 5;stroke-linecap:butt}\n"
    "#map .inlet{stroke:#000;stroke-width:1}\n"
    "#map .src{fill:#000;stroke:#fff;stroke-width:1.5}\n"
    ".legend{list-style:none;margin:0;padding:8px 16px;min-width:220px}\n"
    ".legend li{margin:2px 0;break-inside:avoid}\n"
    ".sw{display:inline-block;width:14px;height:14px;margin-right:6px;vertical-align:middle}\n"
    "main{padding:0 16px 24px}\n"
    "table{border-collapse:collapse;margin:8px 0}\n"
    "th,td{border:1px solid #ccc;padding:2px 8px;text-align:left}\n"
    "table.fig th{font-weight:normal;background:#f4f4f4}\n"
    ".zone{display:inline-block;vertical-align:top;margin-right:24px}\n"
    "</style>\n</head>\n<body>\n<header><h1>Zone assessment of ";
inline constexpr std::string_view header_after_name = "</h1></header>\n<div class=\"top\">\n";

inline constexpr std::string_view map_open =
    "<svg id=\"map\" xmlns=\"http://www.w3.org/2000/svg\" width=\"960\" height=\"640\" viewBox=\"0 0 960 640\">\n";
inline constexpr std::string_view map_close = "</svg>\n";

inline constexpr std::string_view legend_open = "<ul class=\"legend\">\n";
inline constexpr std::string_view legend_marks =
    "<li><svg width=\"28\" height=\"10\"><line x1=\"0\" y1=\"5\" x2=\"28\" y2=\"5\" stroke=\"#111\" "
    "stroke-width=\"5\"/></svg> boundary link, open</li>\n"
    "<li><svg width=\"28\" height=\"10\"><line x1=\"0\" y1=\"5\" x2=\"28\" y2=\"5\" stroke=\"#111\" "
    "stroke-width=\"5\" stroke-dasharray=\"7 5\"/></svg> boundary link, closed</li>\n"
    "<li><svg width=\"28\" height=\"14\"><polygon points=\"22,7 8,0 8,14\" fill=\"#fff\" stroke=\"#000\"/></svg> "
    "kept inlet, pointing into the zone it feeds</li>\n"
    "<li><svg width=\"28\" height=\"14\"><rect x=\"8\" y=\"1\" width=\"12\" height=\"12\" fill=\"#000\"/></svg> "
    "reservoir</li>\n"
    "<li><svg width=\"28\" height=\"14\"><polygon points=\"14,0 7,13 21,13\" fill=\"#000\"/></svg> tank</li>\n"
    "</ul>\n</div>\n<main>\n";

inline constexpr std::string_view zone_word = "Zone ";

inline constexpr std::string_view global_heading = "<h2>Global figures</h2>\n";
inline constexpr std::string_view settings_before_feeds = "<p>Inlets kept per zone: ";
inline constexpr std::string_view settings_before_pressure = "; minimum pressure: ";
inline constexpr std::string_view settings_end = " (the network's pressure units).</p>\n";
inline constexpr std::string_view zones_heading = "<h2>Zones</h2>\n";
inline constexpr std::string_view boundary_heading =
    "<h2>Boundary links</h2>\n<table>\n<tr><th>Link</th><th>Kind</th><th>Start zone</th><th>End zone</th>"
    "<th>Diameter</th><th>Mean flow, start to end</th><th>After closing</th></tr>\n";
inline constexpr std::string_view pairs_heading =
    "<h2>Boundary links per pair of zones</h2>\n<table>\n<tr><th>Zone</th><th>Zone</th><th>Links</th>"
    "<th>Diameter sum</th></tr>\n";
inline constexpr std::string_view role_inlet = "open, inlet of zone ";
inline constexpr std::string_view role_closed = "closed";
inline constexpr std::string_view role_refused = "open (check valve, cannot be closed)";

inline constexpr std::string_view formula_note =
    "<h2>How the figures are formed</h2>\n<p>Modularity: Newman's Q on the network graph with one edge per link, "
    "the sum over zones of (links inside the zone / all links) minus (degree sum of the zone / twice all links) "
    "squared.</p>\n<p>Resilience index (Todini): at each hydraulic step, (&Sigma; q (h &minus; h*)) / "
    "(&Sigma; Q H + &Sigma; Q<sub>p</sub> &Delta;H<sub>p</sub> &minus; &Sigma; q h*) over the junctions with a "
    "positive demand and the filling tanks (demand or inflow q, head h, required head h* = elevation + minimum "
    "pressure), the reservoirs (outflow Q, head H) and the pumps (flow and head gain); the mean over the steps "
    "weighted by their length. Imbalance: the largest zone's value over the mean over all zones.</p>\n";
inline constexpr std::string_view page_end = "</main>\n</body>\n</html>\n";

}  // namespace wdn::report_texts
