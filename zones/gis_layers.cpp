#include "zones/gis_layers.h"

#include <cpl_error.h>
#include <gdal_alg.h>
#include <gdal_priv.h>
#include <gdal_frmts.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "zones/feature_figures.h"
#include "zones/messages.h"
#include "zones/report_texts.h"

namespace wdn {

namespace {

namespace text = zones_messages;
namespace page = report_texts;

// GDAL reports through an error handler of its own; its messages are taken from it here and
// handed back with the layer, never printed by GDAL itself.
class QuietGdal {
public:
    QuietGdal() {
        CPLPushErrorHandler(CPLQuietErrorHandler);
        CPLErrorReset();
    }
    ~QuietGdal() { CPLPopErrorHandler(); }
    QuietGdal(const QuietGdal&) = delete;
    QuietGdal& operator=(const QuietGdal&) = delete;
    static std::string lastMessage() {
        const std::string message = CPLGetLastErrorMsg();
        return message.empty() ? std::string(text::gis_unknown_failure) : message;
    }
};

// While the layers are written: only the drivers they need, registered when first needed
// (GDALAllRegister registers some 200 of them, 8 MB more), and on this thread neither the
// validation of creation options, for which the GeoPackage driver builds its list of tiling
// schemes with PROJ, nor SpatiaLite, which GDAL loads into every GeoPackage connection for SQL
// functions the writer does not call and which starts PROJ too. Neither changes a byte
// written; PROJ is then opened only for a layer's coordinate system.
class GdalWriting {
public:
    GdalWriting() {
        static const bool registered = [] {
            GDALRegister_MEM();        // the outline grid
            RegisterOGRMEM();          // its polygons
            RegisterOGRGeoPackage();
            RegisterOGRGeoJSON();
            return true;
        }();
        (void)registered;
        for (Setting& setting : settings_) {
            if (const char* before = CPLGetThreadLocalConfigOption(setting.key, nullptr)) setting.before = before;
            CPLSetThreadLocalConfigOption(setting.key, setting.value);
        }
    }
    ~GdalWriting() {
        for (const Setting& setting : settings_)
            CPLSetThreadLocalConfigOption(setting.key, setting.before ? setting.before->c_str() : nullptr);
    }
    GdalWriting(const GdalWriting&) = delete;
    GdalWriting& operator=(const GdalWriting&) = delete;

private:
    struct Setting {
        const char* key;
        const char* value;
        std::optional<std::string> before;  // none: not set on this thread
    };
    // SQLite's page cache at 1 MB: the GeoPackage is written in one transaction, and with
    // GDAL's larger cache every page of it was held in memory at the commit. The spatial
    // indexes are built on this thread: a thread of GDAL's built them in an in-memory database
    // of its own, in an allocator arena of its own, 2 to 5 MB more on 15,000 nodes (the
    // indexes hold the same rows either way).
    // SQLite keeps no rollback journal: the file is a temporary, renamed into place only
    // when whole, and a journal would be one more file beside it.
    Setting settings_[5] = {{"GDAL_VALIDATE_CREATION_OPTIONS", "NO", std::nullopt},
                            {"SPATIALITE_LOAD", "NO", std::nullopt},
                            {"OGR_SQLITE_CACHE", "1", std::nullopt},
                            {"OGR_GPKG_ALLOW_THREADED_RTREE", "NO", std::nullopt},
                            {"OGR_SQLITE_JOURNAL", "OFF", std::nullopt}};
};

struct DatasetClose {
    void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<GDALDataset, DatasetClose>;

// The spatial reference of EPSG:code with x east and y north, whatever the authority's axis
// order (EPSG:4326 is latitude first).
std::unique_ptr<OGRSpatialReference> spatialReference(int code) {
    if (code == 0) return nullptr;
    auto srs = std::make_unique<OGRSpatialReference>();
    if (srs->importFromEPSG(code) != OGRERR_NONE) return nullptr;
    srs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

OGRLineString lineOf(const ZoneModel& model, const ZoneLink& link) {
    OGRLineString line;
    for (const MapPoint& p : linkPath(model, link)) line.addPoint(p.x, p.y);
    return line;
}

// One attribute of a layer: its name, type and, for booleans, the subtype.
struct Field {
    const char* name;
    OGRFieldType type;
    OGRFieldSubType subtype = OFSTNone;
};

const std::vector<Field> node_fields = {
    {"id", OFTString},          {"kind", OFTString},       {"zone", OFTInteger},
    {"elevation", OFTReal},     {"mean_demand", OFTReal},  {"min_pressure_after", OFTReal},
    {"boundary_role", OFTString}, {"completed", OFTInteger, OFSTBoolean},
};
const std::vector<Field> link_fields = {
    {"id", OFTString},           {"kind", OFTString},         {"zone", OFTInteger},
    {"start_zone", OFTInteger},  {"end_zone", OFTInteger},    {"diameter", OFTReal},
    {"length", OFTReal},         {"mean_flow", OFTReal},      {"boundary_role", OFTString},
    {"inlet_zone", OFTInteger},  {"completed", OFTInteger, OFSTBoolean},
};
const std::vector<Field> zone_fields = {
    {"zone", OFTInteger},        {"nodes", OFTInteger},       {"junctions", OFTInteger},
    {"mean_demand", OFTReal},    {"pipe_length", OFTReal},    {"min_pressure_after", OFTReal},
    {"boundary_links", OFTInteger}, {"failed_checks", OFTString}, {"outline", OFTString},
};

OGRLayer* createLayer(GDALDataset& dataset, const char* name, OGRwkbGeometryType type,
                      OGRSpatialReference* srs, const std::vector<Field>& fields, char** options) {
    OGRLayer* layer = dataset.CreateLayer(name, srs, type, options);
    if (layer == nullptr) return nullptr;
    for (const Field& field : fields) {
        OGRFieldDefn definition(field.name, field.type);
        definition.SetSubType(field.subtype);
        if (layer->CreateField(&definition) != OGRERR_NONE) return nullptr;
    }
    return layer;
}

void setReal(OGRFeature& feature, const char* name, double value) {
    if (std::isfinite(value)) feature.SetField(name, value);
    else feature.SetFieldNull(feature.GetFieldIndex(name));
}

bool addFeature(OGRLayer& layer, OGRFeature& feature) { return layer.CreateFeature(&feature) == OGRERR_NONE; }

bool writeNodes(OGRLayer& layer, const ZoneAssessment& a) {
    const std::vector<char> on_boundary = boundaryNodes(a);
    for (size_t i = 0; i < a.model.nodes.size(); ++i) {
        const ZoneNode& node = a.model.nodes[i];
        OGRFeature feature(layer.GetLayerDefn());
        feature.SetField("id", node.id.c_str());
        feature.SetField("kind", std::string(nodeKindName(node.kind)).c_str());
        feature.SetField("zone", a.zones[node.zone].label);
        feature.SetField("elevation", node.elevation);
        setReal(feature, "mean_demand", i < a.before.mean_demand.size() ? a.before.mean_demand[i] : no_value);
        setReal(feature, "min_pressure_after", lowestPressureAfter(a, i));
        feature.SetField("boundary_role",
                         std::string(on_boundary[i] ? page::role_name_boundary_node : page::role_name_inside).c_str());
        feature.SetField("completed", node.completed ? 1 : 0);
        feature.SetGeometry(std::make_unique<OGRPoint>(node.position.x, node.position.y).get());
        if (!addFeature(layer, feature)) return false;
    }
    return true;
}

bool writeLinks(OGRLayer& layer, const ZoneAssessment& a) {
    const ZoneModel& model = a.model;
    for (size_t i = 0; i < model.links.size(); ++i) {
        const ZoneLink& link = model.links[i];
        if (link.start < 0 || link.end < 0) continue;
        OGRFeature feature(layer.GetLayerDefn());
        const int32_t start_zone = a.zones[model.nodes[link.start].zone].label;
        feature.SetField("id", link.id.c_str());
        feature.SetField("kind", std::string(linkKindName(link.kind)).c_str());
        if (a.roles.boundary[i]) feature.SetFieldNull(feature.GetFieldIndex("zone"));
        else feature.SetField("zone", start_zone);
        feature.SetField("start_zone", start_zone);
        feature.SetField("end_zone", a.zones[model.nodes[link.end].zone].label);
        if (link.kind == LinkKind::pump) feature.SetFieldNull(feature.GetFieldIndex("diameter"));
        else feature.SetField("diameter", link.diameter);
        if (link.kind == LinkKind::pipe) feature.SetField("length", link.length);
        else feature.SetFieldNull(feature.GetFieldIndex("length"));
        setReal(feature, "mean_flow", i < a.before.mean_flow.size() ? a.before.mean_flow[i] : no_value);
        feature.SetField("boundary_role", std::string(boundaryRoleName(boundaryRole(a, i))).c_str());
        if (a.roles.inlet_of[i] >= 0) feature.SetField("inlet_zone", a.zones[a.roles.inlet_of[i]].label);
        else feature.SetFieldNull(feature.GetFieldIndex("inlet_zone"));
        feature.SetField("completed", linkCompleted(model, link) ? 1 : 0);
        OGRLineString line = lineOf(model, link);
        feature.SetGeometry(&line);
        if (!addFeature(layer, feature)) return false;
    }
    return true;
}

// Zone outlines from a grid: every cell that a zone's node lies in or one of its inside
// links passes through belongs to that zone (the first zone to reach a cell keeps it), and
// GDAL turns each zone's cells into polygons. Time and memory grow with the links' length
// in cells and the grid's size, not with the geometry's complexity, as buffering and
// unions of millions of lines would. A cell is as wide as the zone count needs: one byte up
// to 255 zones, so that a grid of 4096 x 4096 cells takes 16 MiB instead of 64.
template <typename Cell>
struct ZoneGrid {
    double min_x = 0.0, max_y = 0.0, cell = 1.0;
    int columns = 1, rows = 1;
    std::vector<Cell> cells;  // zone position + 1, 0 for none; rows from the north

    // The cell's side: half the median length of the drawn links, so that a typical pipe
    // crosses a few cells, but at least 1/4096 of the network's larger side.
    explicit ZoneGrid(const ZoneModel& model) {
        const MapBounds bounds = mapBounds(model);
        min_x = bounds.min_x;
        max_y = bounds.max_y;
        const double max_x = bounds.max_x, min_y = bounds.min_y;
        std::vector<double> lengths;
        for (const ZoneLink& link : model.links) {
            if (link.start < 0 || link.end < 0) continue;
            const double length = lineOf(model, link).get_Length();
            if (length > 0) lengths.push_back(length);
        }
        if (!lengths.empty()) {
            std::nth_element(lengths.begin(), lengths.begin() + lengths.size() / 2, lengths.end());
            cell = lengths[lengths.size() / 2] / 2;
        }
        constexpr double most_cells = 4096;
        cell = std::max(cell, std::max(max_x - min_x, max_y - min_y) / most_cells);
        if (!(cell > 0)) cell = 1.0;
        // One cell of margin on every side.
        min_x -= cell;
        max_y += cell;
        columns = static_cast<int>(std::ceil((max_x - min_x) / cell)) + 2;
        rows = static_cast<int>(std::ceil((max_y - min_y) / cell)) + 2;
        cells.assign(static_cast<size_t>(columns) * rows, 0);
    }

    void mark(int column, int row, int32_t zone) {
        if (column < 0 || row < 0 || column >= columns || row >= rows) return;
        Cell& value = cells[static_cast<size_t>(row) * columns + column];
        if (value == 0) value = static_cast<Cell>(zone + 1);
    }
    double gridX(double x) const { return (x - min_x) / cell; }
    double gridY(double y) const { return (max_y - y) / cell; }
    void markPoint(const MapPoint& p, int32_t zone) {
        mark(static_cast<int>(std::floor(gridX(p.x))), static_cast<int>(std::floor(gridY(p.y))), zone);
    }
    // Every cell the segment passes through (Amanatides and Woo's traversal), so that a
    // line's cells always join edge to edge.
    void markSegment(const MapPoint& a, const MapPoint& b, int32_t zone) {
        const double x0 = gridX(a.x), y0 = gridY(a.y), x1 = gridX(b.x), y1 = gridY(b.y);
        int column = static_cast<int>(std::floor(x0)), row = static_cast<int>(std::floor(y0));
        const int last_column = static_cast<int>(std::floor(x1)), last_row = static_cast<int>(std::floor(y1));
        const double dx = x1 - x0, dy = y1 - y0;
        const int step_x = dx > 0 ? 1 : -1, step_y = dy > 0 ? 1 : -1;
        const double delta_x = dx != 0 ? std::fabs(1 / dx) : INFINITY, delta_y = dy != 0 ? std::fabs(1 / dy) : INFINITY;
        double next_x = dx != 0 ? ((dx > 0 ? column + 1 - x0 : x0 - column) * delta_x) : INFINITY;
        double next_y = dy != 0 ? ((dy > 0 ? row + 1 - y0 : y0 - row) * delta_y) : INFINITY;
        mark(column, row, zone);
        const int steps = std::abs(last_column - column) + std::abs(last_row - row);
        for (int i = 0; i < steps; ++i) {
            if (next_x < next_y) {
                next_x += delta_x;
                column += step_x;
            } else {
                next_y += delta_y;
                row += step_y;
            }
            mark(column, row, zone);
        }
    }
};

template <typename Cell>
constexpr GDALDataType cellType() {
    if constexpr (std::is_same_v<Cell, uint8_t>) return GDT_Byte;
    else if constexpr (std::is_same_v<Cell, uint16_t>) return GDT_UInt16;
    else return GDT_Int32;
}

// One multipolygon per zone, empty for a zone without a cell; false when GDAL fails.
template <typename Cell>
bool zoneOutlines(const ZoneAssessment& a, const ZoneGrid<Cell>& grid, std::vector<OGRMultiPolygon>& outlines) {
    outlines.assign(a.zones.size(), OGRMultiPolygon());
    GDALDriver* raster_driver = GetGDALDriverManager()->GetDriverByName("MEM");
    GDALDriver* vector_driver = GetGDALDriverManager()->GetDriverByName("Memory");
    if (raster_driver == nullptr || vector_driver == nullptr) return false;
    Dataset raster(raster_driver->Create("", grid.columns, grid.rows, 0, cellType<Cell>(), nullptr));
    Dataset vector(vector_driver->Create("", 0, 0, 0, GDT_Unknown, nullptr));
    if (raster == nullptr || vector == nullptr) return false;
    // North up: the grid's top left corner and its cell size.
    double transform[6] = {grid.min_x, grid.cell, 0.0, grid.max_y, 0.0, -grid.cell};
    raster->SetGeoTransform(transform);
    // The band reads the grid's own cells instead of a copy of them.
    char pointer[64];
    std::snprintf(pointer, sizeof pointer, "DATAPOINTER=%p", static_cast<const void*>(grid.cells.data()));
    const char* band_options[] = {pointer, nullptr};
    if (raster->AddBand(cellType<Cell>(), const_cast<char**>(band_options)) != CE_None) return false;
    GDALRasterBand* band = raster->GetRasterBand(1);
    OGRLayer* pieces = vector->CreateLayer("pieces", nullptr, wkbPolygon, nullptr);
    OGRFieldDefn zone_field("zone", OFTInteger);
    if (pieces == nullptr || pieces->CreateField(&zone_field) != OGRERR_NONE) return false;
    // The band is its own mask: cells of no zone give no polygon.
    if (GDALPolygonize(band, band, OGRLayer::ToHandle(pieces), 0, nullptr, nullptr, nullptr) != CE_None) return false;
    pieces->ResetReading();
    for (auto& piece : *pieces) {
        const int zone = piece->GetFieldAsInteger(0) - 1;
        const OGRGeometry* geometry = piece->GetGeometryRef();
        if (zone < 0 || zone >= static_cast<int>(outlines.size()) || geometry == nullptr) continue;
        outlines[zone].addGeometry(geometry);
    }
    return true;
}

// The zones' outlines on a grid of `Cell`s, and the grid's cell size.
template <typename Cell>
bool outlineZones(const ZoneAssessment& a, std::vector<OGRMultiPolygon>& outlines, double& cell) {
    const ZoneModel& model = a.model;
    ZoneGrid<Cell> grid(model);
    for (size_t i = 0; i < model.nodes.size(); ++i) grid.markPoint(model.nodes[i].position, model.nodes[i].zone);
    for (size_t i = 0; i < model.links.size(); ++i) {
        const ZoneLink& link = model.links[i];
        if (link.start < 0 || link.end < 0 || a.roles.boundary[i]) continue;
        const std::vector<MapPoint> path = linkPath(model, link);
        for (size_t k = 1; k < path.size(); ++k) grid.markSegment(path[k - 1], path[k], model.nodes[link.start].zone);
    }
    cell = grid.cell;
    return zoneOutlines(a, grid, outlines);
}

bool writeZones(OGRLayer& layer, const ZoneAssessment& a) {
    std::vector<OGRMultiPolygon> outlines;
    double cell = 0.0;
    const size_t labels = a.zones.size();  // the cells hold zone positions + 1
    const bool outlined = labels <= std::numeric_limits<uint8_t>::max()    ? outlineZones<uint8_t>(a, outlines, cell)
                          : labels <= std::numeric_limits<uint16_t>::max() ? outlineZones<uint16_t>(a, outlines, cell)
                                                                           : outlineZones<int32_t>(a, outlines, cell);
    if (!outlined) return false;
    char method[160];
    std::snprintf(method, sizeof method, "%s%.6g%s", std::string(page::outline_before_cell).c_str(), cell,
                  std::string(page::outline_after_cell).c_str());
    for (size_t z = 0; z < a.zones.size(); ++z) {
        const ZoneFigures& zone = a.zones[z];
        OGRFeature feature(layer.GetLayerDefn());
        feature.SetField("zone", zone.label);
        feature.SetField("nodes", zone.nodes());
        feature.SetField("junctions", zone.junctions);
        feature.SetField("mean_demand", zone.mean_demand);
        feature.SetField("pipe_length", zone.pipe_length);
        setReal(feature, "min_pressure_after", zoneLowestPressure(zone));
        feature.SetField("boundary_links", zone.boundary_links);
        feature.SetField("failed_checks", failedZoneChecks(zone).c_str());
        feature.SetField("outline", method);
        feature.SetGeometry(&outlines[z]);
        if (!addFeature(layer, feature)) return false;
    }
    return true;
}

// Closes the dataset; false when GDAL reported a failure while flushing it.
bool closeDataset(Dataset& dataset) {
    CPLErrorReset();
    GDALClose(dataset.release());
    return CPLGetLastErrorType() != CE_Failure;
}

// The program's temporary file, open for reading and writing, in which SQLite builds the
// GeoPackage in place: GDAL reaches it as /vsiwdnzones/NAME. One file at a time.
struct PlacedFile {
    int descriptor = -1;
    std::string name;      // as the handler is given it: without the prefix
    bool created = false;  // opened for writing: it exists for GDAL from then on
    bool failed = false;   // a write the disk refused
};
PlacedFile placed;
constexpr char placed_prefix[] = "/vsiwdnzones/";

struct PlacedHandle {
    off_t position = 0;
    bool end = false;
};

bool isPlaced(const char* name) { return placed.descriptor >= 0 && placed.name == name; }

extern "C" int placedStat(void*, const char* name, VSIStatBufL* stat_buffer, int) {
    struct stat status {};
    if (!isPlaced(name) || !placed.created || fstat(placed.descriptor, &status) != 0) {
        errno = ENOENT;
        return -1;
    }
    std::memset(stat_buffer, 0, sizeof *stat_buffer);
    stat_buffer->st_mode = S_IFREG | 0644;
    stat_buffer->st_size = status.st_size;
    return 0;
}

extern "C" void* placedOpen(void*, const char* name, const char* access) {
    const bool writes = std::strpbrk(access, "wa+") != nullptr;
    if (!isPlaced(name) || (!placed.created && !writes)) {
        errno = ENOENT;
        return nullptr;
    }
    if (!placed.created) {
        if (ftruncate(placed.descriptor, 0) != 0) return nullptr;
        placed.created = true;
    }
    return new PlacedHandle;
}

extern "C" vsi_l_offset placedTell(void* file) { return static_cast<vsi_l_offset>(static_cast<PlacedHandle*>(file)->position); }

extern "C" int placedSeek(void* file, vsi_l_offset offset, int whence) {
    auto* handle = static_cast<PlacedHandle*>(file);
    off_t base = 0;
    if (whence == SEEK_CUR) base = handle->position;
    if (whence == SEEK_END) {
        struct stat status {};
        if (fstat(placed.descriptor, &status) != 0) return -1;
        base = status.st_size;
    }
    handle->position = base + static_cast<off_t>(offset);
    handle->end = false;
    return 0;
}

extern "C" size_t placedRead(void* file, void* buffer, size_t size, size_t count) {
    auto* handle = static_cast<PlacedHandle*>(file);
    size_t done = 0;
    const size_t wanted = size * count;
    while (done < wanted) {
        const ssize_t got = pread(placed.descriptor, static_cast<char*>(buffer) + done, wanted - done,
                                  handle->position + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    handle->position += static_cast<off_t>(done);
    handle->end = done < wanted;
    return size == 0 ? 0 : done / size;
}

extern "C" size_t placedWrite(void* file, const void* buffer, size_t size, size_t count) {
    auto* handle = static_cast<PlacedHandle*>(file);
    size_t done = 0;
    const size_t wanted = size * count;
    while (done < wanted) {
        const ssize_t put = pwrite(placed.descriptor, static_cast<const char*>(buffer) + done, wanted - done,
                                   handle->position + static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            placed.failed = true;
            break;
        }
        done += static_cast<size_t>(put);
    }
    handle->position += static_cast<off_t>(done);
    return size == 0 ? 0 : done / size;
}

extern "C" int placedEof(void* file) { return static_cast<PlacedHandle*>(file)->end ? 1 : 0; }

extern "C" int placedTruncate(void*, vsi_l_offset size) {
    if (ftruncate(placed.descriptor, static_cast<off_t>(size)) == 0) return 0;
    placed.failed = true;
    return -1;
}

extern "C" int placedClose(void* file) {
    delete static_cast<PlacedHandle*>(file);
    return 0;
}

// Installed once, when the first GeoPackage is written; GDAL keeps it until the process ends.
void installPlacedFiles() {
    static const bool installed = [] {
        VSIFilesystemPluginCallbacksStruct* callbacks = VSIAllocFilesystemPluginCallbacksStruct();
        callbacks->stat = placedStat;
        callbacks->open = placedOpen;
        callbacks->tell = placedTell;
        callbacks->seek = placedSeek;
        callbacks->read = placedRead;
        callbacks->eof = placedEof;
        callbacks->write = placedWrite;
        callbacks->truncate = placedTruncate;
        callbacks->close = placedClose;
        // GDAL keeps a copy of the callbacks.
        const bool done = VSIInstallPluginHandler(placed_prefix, callbacks) == 0;
        VSIFreeFilesystemPluginCallbacksStruct(callbacks);
        return done;
    }();
    (void)installed;
}

// While a GeoPackage is built in the program's file.
class Placing {
public:
    Placing(int descriptor, const std::string& name) { placed = {descriptor, name, false, false}; }
    ~Placing() { placed = {}; }
    Placing(const Placing&) = delete;
    Placing& operator=(const Placing&) = delete;
};

// GDAL's writes to /vsistdout/, gathered into blocks for the sink: the GeoJSON writer writes
// a few bytes at a time.
struct StreamedBytes {
    const LayerSink* sink;
    std::string block;
    void flush() {
        if (!block.empty()) (*sink)(block.data(), block.size());
        block.clear();
    }
};

extern "C" size_t streamToSink(const void* bytes, size_t size, size_t count, FILE* stream) {
    auto* streamed = reinterpret_cast<StreamedBytes*>(stream);
    streamed->block.append(static_cast<const char*>(bytes), size * count);
    if (streamed->block.size() >= (size_t{1} << 16)) streamed->flush();
    return count;
}

// While a file is streamed: GDAL's standard output goes to the sink.
class StreamRedirection {
public:
    explicit StreamRedirection(StreamedBytes& streamed) {
        VSIStdoutSetRedirection(streamToSink, reinterpret_cast<FILE*>(&streamed));
    }
    ~StreamRedirection() { VSIStdoutSetRedirection(fwrite, stdout); }
    StreamRedirection(const StreamRedirection&) = delete;
    StreamRedirection& operator=(const StreamRedirection&) = delete;
};

// Where GDAL writes a file: into the program's open file in place (`descriptor`), streamed
// to the sink as it is written (`streams`), or else into GDAL's memory file system, handed
// to the sink once finished.
struct Destination {
    const LayerSink& sink;
    int descriptor = -1;
    bool streams = false;
};

// Runs `write` on a fresh dataset of `driver_name`, then `amend` on the closed file opened
// again (none when null). GDAL's drivers do not all report a write that fails on the disk
// (the GeoJSON writer does not): the program checks every write of the sink's, and every
// write in place is checked here; the program replaces the name only by the whole file.
template <typename Write>
LayerBuild buildDataset(const char* driver_name, const std::string& file_name, const Destination& to, Write write,
                        bool (*amend)(GDALDataset&) = nullptr) {
    const GdalWriting writing;
    const QuietGdal quiet;
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driver_name);
    if (driver == nullptr) return {false, std::string(text::gis_no_driver) + driver_name};
    // The name keeps the extension, by which GDAL knows the format when opening it.
    const size_t slash = file_name.rfind('/');
    const std::string base_name = file_name.substr(slash == std::string::npos ? 0 : slash + 1);
    const bool in_place = to.descriptor >= 0;
    const std::string name = to.streams ? "/vsistdout/" : (in_place ? placed_prefix : "/vsimem/") + base_name;
    if (in_place) installPlacedFiles();
    std::optional<Placing> placing;
    if (in_place) placing.emplace(to.descriptor, base_name);
    VSIUnlink(name.c_str());
    StreamedBytes streamed{&to.sink, {}};
    std::optional<StreamRedirection> redirection;
    if (to.streams) redirection.emplace(streamed);
    bool written = false;
    std::string detail;
    {
        Dataset dataset(driver->Create(name.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
        if (dataset == nullptr) return {false, QuietGdal::lastMessage()};
        const bool transactions = dataset->TestCapability(ODsCTransactions);
        written = !transactions || dataset->StartTransaction() == OGRERR_NONE;
        written = written && write(*dataset);
        if (written && transactions) written = dataset->CommitTransaction() == OGRERR_NONE;
        if (!written) detail = QuietGdal::lastMessage();
        // Closing flushes the file: only a close without error leaves a whole one.
        if (!closeDataset(dataset) && written) {
            written = false;
            detail = QuietGdal::lastMessage();
        }
    }
    if (written && amend != nullptr) {
        const char* drivers[] = {driver_name, nullptr};
        Dataset dataset(GDALDataset::Open(name.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, drivers));
        written = dataset != nullptr && amend(*dataset);
        written = dataset != nullptr && closeDataset(dataset) && written;
        if (!written) detail = QuietGdal::lastMessage();
    }
    if (to.streams) {
        if (written) streamed.flush();
        return {written, detail};
    }
    if (in_place) {
        // A write the disk refused is named as the program names its own.
        if (placed.failed) return {false, std::string(text::write_failed)};
        return {written, detail};
    }
    vsi_l_offset size = 0;
    const std::unique_ptr<GByte, decltype(&VSIFree)> bytes(VSIGetMemFileBuffer(name.c_str(), &size, TRUE), &VSIFree);
    if (!written) return {false, detail};
    to.sink(reinterpret_cast<const char*>(bytes.get()), static_cast<size_t>(size));
    return {true, {}};
}

// GDAL gives a layer without a CRS GeoPackage's undefined geographic SRS (0); model
// coordinates are planar: the undefined Cartesian SRS (-1) says so. Done on the finished
// file, as GDAL still builds the spatial indexes while the layers are written.
bool markUndefinedCartesian(GDALDataset& dataset) {
    for (const char* update : {"UPDATE gpkg_geometry_columns SET srs_id = -1",
                               "UPDATE gpkg_contents SET srs_id = -1 WHERE data_type = 'features'"}) {
        CPLErrorReset();
        dataset.ExecuteSQL(update, nullptr, nullptr);
        if (CPLGetLastErrorType() == CE_Failure) return false;
    }
    return true;
}

bool knowsCrs(int code) {
    const QuietGdal quiet;
    return spatialReference(code) != nullptr;
}

LayerBuild zoneGeoPackage(const std::string& file_name, const ZoneAssessment& a, int crs_code, const LayerSink& sink,
                          int descriptor) {
    return buildDataset("GPKG", file_name, Destination{sink, descriptor}, [&](GDALDataset& dataset) {
        const std::unique_ptr<OGRSpatialReference> srs = spatialReference(crs_code);
        OGRLayer* nodes = createLayer(dataset, "nodes", wkbPoint, srs.get(), node_fields, nullptr);
        OGRLayer* links = nodes ? createLayer(dataset, "links", wkbLineString, srs.get(), link_fields, nullptr) : nullptr;
        OGRLayer* zones = links ? createLayer(dataset, "zones", wkbMultiPolygon, srs.get(), zone_fields, nullptr) : nullptr;
        return zones != nullptr && writeNodes(*nodes, a) && writeLinks(*links, a) && writeZones(*zones, a);
    }, crs_code == 0 ? markUndefinedCartesian : nullptr);
}

// One GeoJSON file of `features`. Model coordinates are marked in the collection's member
// wdnpart_crs, as a GIS would otherwise take them for longitude and latitude.
LayerBuild geoJson(const std::string& file_name, const char* name, OGRwkbGeometryType type,
                   const std::vector<Field>& fields, bool (*features)(OGRLayer&, const ZoneAssessment&),
                   const ZoneAssessment& a, int crs_code, const LayerSink& sink) {
    const std::string model_note = "{\"wdnpart_crs\":\"" + std::string(page::model_coordinates) + "\"}";
    return buildDataset("GeoJSON", file_name, Destination{sink, -1, true}, [&](GDALDataset& dataset) {
        const std::unique_ptr<OGRSpatialReference> srs = spatialReference(crs_code);
        char** options = nullptr;
        if (srs != nullptr) {
            options = CSLSetNameValue(options, "RFC7946", "YES");
        } else {
            options = CSLSetNameValue(options, "NATIVE_MEDIA_TYPE", "application/vnd.geo+json");
            options = CSLSetNameValue(options, "NATIVE_DATA", model_note.c_str());
        }
        OGRLayer* layer = createLayer(dataset, name, type, srs.get(), fields, options);
        CSLDestroy(options);
        return layer != nullptr && features(*layer, a);
    });
}

LayerBuild nodeGeoJson(const std::string& file_name, const ZoneAssessment& a, int crs_code, const LayerSink& sink) {
    return geoJson(file_name, "nodes", wkbPoint, node_fields, writeNodes, a, crs_code, sink);
}

LayerBuild linkGeoJson(const std::string& file_name, const ZoneAssessment& a, int crs_code, const LayerSink& sink) {
    return geoJson(file_name, "links", wkbLineString, link_fields, writeLinks, a, crs_code, sink);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const GisLayers* wdnzones_gis_layers() {
    static const GisLayers layers = {knowsCrs, zoneGeoPackage, nodeGeoJson, linkGeoJson};
    return &layers;
}

}  // namespace wdn
