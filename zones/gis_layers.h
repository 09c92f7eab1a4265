#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "zones/zone_run.h"

namespace wdn {

// The GIS layers are built by GDAL in wdnzones' module (gis_layers.cpp, the only code that
// uses GDAL), which the program loads when it writes the first layer (gis_files.h): GDAL and
// the hundred libraries it brings cost a run that writes no layer nothing. Every file on the
// disk is the program's own output file, so that its signal handlers know every temporary:
// the module hands a file's bytes to a sink of the program's, or builds it in place in the
// file the program opened.

// Takes a layer file's bytes, in order; the program's output file remembers a write that failed.
using LayerSink = std::function<void(const char* bytes, size_t size)>;

// Whether GDAL built the whole file and handed it to the sink, or why not.
struct LayerBuild {
    bool built = false;
    std::string failure;  // when not built: GDAL's reason
};

// The module's calls, which its one C entry point hands out.
struct GisLayers {
    // Whether PROJ knows the coordinate reference system EPSG:`code`.
    bool (*knows_crs)(int code);
    // PREFIX.zones.gpkg: the layers nodes (points), links (lines through their vertices) and
    // zones (one multipolygon per zone: the grid cells of its nodes and inside links), in the
    // declared CRS, or with none when `crs_code` is 0. The file's name gives its extension.
    // SQLite builds it in place in `descriptor`, the program's empty file open for reading
    // and writing; with none (-1: a device or FIFO stands at the name) it goes to the sink.
    LayerBuild (*zone_geopackage)(const std::string& file_name, const ZoneAssessment& assessment, int crs_code,
                                  const LayerSink& sink, int descriptor);
    // PREFIX.nodes.geojson and PREFIX.links.geojson: reprojected to WGS 84 longitude and
    // latitude (RFC 7946) when a CRS is declared, otherwise in model coordinates and saying so.
    LayerBuild (*node_geojson)(const std::string& file_name, const ZoneAssessment& assessment, int crs_code,
                               const LayerSink& sink);
    LayerBuild (*link_geojson)(const std::string& file_name, const ZoneAssessment& assessment, int crs_code,
                               const LayerSink& sink);
};

// The entry point the program looks up in the module.
inline constexpr char gis_layers_entry[] = "wdnzones_gis_layers";
extern "C" const GisLayers* wdnzones_gis_layers();

}  // namespace wdn
