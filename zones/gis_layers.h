#pragma once

#include <string>

#include "base/status.h"
#include "zones/zone_run.h"

namespace wdn {

// The assessment as GIS layers, written by GDAL. Every file is written under a temporary
// name and renamed into place once GDAL has closed it without error.

// Whether PROJ knows the coordinate reference system EPSG:`code`.
Status checkCrs(int code);

// PREFIX.zones.gpkg: the layers nodes (points), links (lines through their vertices) and
// zones (one multipolygon per zone: its nodes and inside links buffered), in the declared
// CRS, or with none when `crs_code` is 0.
Status writeZoneGeoPackage(const std::string& file_name, const ZoneAssessment& assessment, int crs_code);

// PREFIX.nodes.geojson and PREFIX.links.geojson: reprojected to WGS 84 longitude and
// latitude (RFC 7946) when a CRS is declared, otherwise in model coordinates and saying so.
Status writeZoneGeoJson(const std::string& nodes_file, const std::string& links_file, const ZoneAssessment& assessment,
                        int crs_code);

}  // namespace wdn
