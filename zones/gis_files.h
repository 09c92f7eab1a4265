#pragma once

#include <string>

#include "base/status.h"
#include "zones/zone_run.h"

namespace wdn {

// The assessment as GIS layers. GDAL builds them in the program's GIS module, loaded from the
// executable's own folder by the first of these calls; a module that cannot be loaded is a
// file error naming the reason. Every file is written under a temporary name and renamed
// into place once it is whole.

// Whether PROJ knows the coordinate reference system EPSG:`code`: a usage error when not.
Status checkCrs(int code);

// PREFIX.zones.gpkg: the layers nodes, links and zones, in the declared CRS, or with none
// when `crs_code` is 0.
Status writeZoneGeoPackage(const std::string& file_name, const ZoneAssessment& assessment, int crs_code);

// PREFIX.nodes.geojson and PREFIX.links.geojson: in WGS 84 when a CRS is declared, otherwise
// in model coordinates and saying so. Both are attempted; the first failure is returned.
Status writeZoneGeoJson(const std::string& nodes_file, const std::string& links_file, const ZoneAssessment& assessment,
                        int crs_code);

}  // namespace wdn
