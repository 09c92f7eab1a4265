#include "zones/gis_files.h"

#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>

#include "base/output_file.h"
#include "zones/gis_layers.h"
#include "zones/messages.h"
#include "zones/zone_outputs.h"

namespace wdn {

namespace {

namespace text = zones_messages;

// The module loaded, or why it could not be.
struct GisModule {
    const GisLayers* layers = nullptr;
    std::string failure;
};

// The module's file in the executable's own folder, never in the current one nor on a
// library path: the program and its module are built together and belong together.
GisModule loadModule() {
    GisModule module;
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        module.failure = std::string(text::gis_module_unloaded) + std::string(text::gis_no_executable) + error.message();
        return module;
    }
    const std::string file = (executable.parent_path() / WDNZONES_GIS_MODULE).string();
    // Never closed: GDAL keeps its own state until the process ends.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto entry = handle ? reinterpret_cast<const GisLayers* (*)()>(dlsym(handle, gis_layers_entry)) : nullptr;
    if (entry == nullptr) {
        const char* reason = dlerror();
        module.failure = std::string(text::gis_module_unloaded) + (reason ? reason : file);
        return module;
    }
    module.layers = entry();
    return module;
}

}  // namespace

// Defined where the layers' code is linked into the program (the tests' programs), which
// then uses it; wdnzones loads it.
extern "C" const GisLayers* wdnzones_gis_layers() __attribute__((weak));

namespace {

// Loaded by the first call that needs it, once for the run.
const GisModule& gisModule() {
    static const GisModule module = wdnzones_gis_layers != nullptr ? GisModule{wdnzones_gis_layers(), {}} : loadModule();
    return module;
}

// `build` fills the open file (or hands its bytes to the sink that writes them there).
Status writeLayerFile(const std::string& file_name, int access,
                      const std::function<LayerBuild(const GisLayers&, OutputFile&, const LayerSink&)>& build) {
    const GisModule& gis = gisModule();
    if (gis.layers == nullptr) return cannotWrite(file_name, gis.failure);
    OutputFile file;
    if (!file.create(file_name, access)) return cannotWrite(file_name, std::strerror(errno));
    const LayerBuild layer = build(*gis.layers, file, [&](const char* bytes, size_t size) { file.write(bytes, size); });
    if (!layer.built) return cannotWrite(file_name, layer.failure);
    if (!file.commit()) return cannotWrite(file_name, std::string(text::write_failed));
    return {};
}

}  // namespace

Status checkCrs(int code) {
    const GisModule& gis = gisModule();
    if (gis.layers == nullptr) {
        return Status::failure(ExitStatus::file_error, std::string(text::error_prefix) +
                                                           std::string(text::crs_unchecked_before) +
                                                           std::to_string(code) + ": " + gis.failure + "\n");
    }
    if (gis.layers->knows_crs(code)) return {};
    return Status::failure(ExitStatus::usage, std::string(text::error_prefix) + std::string(text::crs_unknown_before) +
                                                  std::to_string(code) + std::string(text::crs_unknown_after));
}

Status writeZoneGeoPackage(const std::string& file_name, const ZoneAssessment& a, int crs_code) {
    // SQLite reads back and rewrites the file it builds; a device or FIFO takes the finished bytes.
    const bool in_place = !OutputFile::writesThrough(file_name);
    return writeLayerFile(file_name, in_place ? O_RDWR : O_WRONLY,
                          [&](const GisLayers& gis, OutputFile& file, const LayerSink& sink) {
                              return gis.zone_geopackage(file_name, a, crs_code, sink, in_place ? file.descriptor() : -1);
                          });
}

Status writeZoneGeoJson(const std::string& nodes_file, const std::string& links_file, const ZoneAssessment& a,
                        int crs_code) {
    const auto layer = [&](const std::string& file_name, auto GisLayers::*build) {
        return writeLayerFile(file_name, O_WRONLY, [&](const GisLayers& gis, OutputFile&, const LayerSink& sink) {
            return (gis.*build)(file_name, a, crs_code, sink);
        });
    };
    const Status nodes = layer(nodes_file, &GisLayers::node_geojson);
    const Status links = layer(links_file, &GisLayers::link_geojson);
    return nodes.ok() ? links : nodes;
}

}  // namespace wdn
