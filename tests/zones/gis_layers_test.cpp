#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/support/test_support.h"

namespace wdn {
namespace {

namespace fs = std::filesystem;
using testing::fixturePath;
using testing::ProcessResult;
using testing::readFile;
using testing::TempDir;

ProcessResult runZones(const std::vector<std::string>& arguments, const fs::path& folder) {
    std::vector<std::string> argv = {WDNZONES_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return testing::runProgram(WDNZONES_BINARY, argv, folder);
}

// A GDAL command-line tool (Debian gdal-bin), found on the PATH.
ProcessResult runGdal(const std::vector<std::string>& arguments, const fs::path& folder) {
    std::vector<std::string> argv = {"/usr/bin/env"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return testing::runProgram(argv[0], argv, folder);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The ids of the GeoPackage layer's features that match an attribute filter.
std::set<std::string> idsWhere(const fs::path& folder, const std::string& layer, const std::string& filter) {
    const ProcessResult info = runGdal({"ogrinfo", "-ro", "-q", "z.zones.gpkg", layer, "-where", filter}, folder);
    EXPECT_EQ(info.exit_status, 0) << info.standard_error;
    std::set<std::string> ids;
    const std::string key = "  id (String) = ";
    for (size_t at = info.standard_output.find(key); at != std::string::npos; at = info.standard_output.find(key, at + 1)) {
        const size_t start = at + key.size();
        ids.insert(info.standard_output.substr(start, info.standard_output.find('\n', start) - start));
    }
    return ids;
}

struct Box {
    double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
};

// The bounding box of the points of a geometry as ogrinfo prints it, from `p` after its name
// to the end of its line.
Box boxOf(const char* p) {
    Box box;
    while (*p != '\0' && *p != '\n') {
        if (*p == '(' || *p == ',' || *p == ')' || *p == ' ') {
            ++p;
            continue;
        }
        char* end = nullptr;
        const double x = std::strtod(p, &end);
        const double y = std::strtod(end, &end);
        box = {std::min(box.min_x, x), std::min(box.min_y, y), std::max(box.max_x, x), std::max(box.max_y, y)};
        p = end;
    }
    return box;
}

// The bounding box of the points of the zones layer's geometry that `where` selects.
Box outlineBox(const fs::path& folder, const std::string& where) {
    const ProcessResult info = runGdal({"ogrinfo", "-ro", "-q", "z.zones.gpkg", "zones", "-where", where}, folder);
    const size_t at = info.standard_output.find("MULTIPOLYGON (");
    EXPECT_NE(at, std::string::npos) << info.standard_output;
    return boxOf(info.standard_output.c_str() + (at == std::string::npos ? info.standard_output.size() : at + 14));
}

struct CrsCase {
    std::vector<std::string> option;
    const char* srs;  // what ogrinfo shows of each layer's CRS
};

// Each layer of the GeoPackage and each GeoJSON file holds one geometry type and the
// attributes to style by, in the declared CRS or, without one, the undefined Cartesian SRS.
TEST(GisLayers, EachLayerHasItsGeometryTypeAndTheDeclaredCrs) {
    const std::vector<CrsCase> cases = {
        {{}, "ENGCRS[\"Undefined Cartesian SRS\""},
        {{"--crs", "EPSG:32633"}, "ID[\"EPSG\",32633]"},
    };
    for (const CrsCase& c : cases) {
        TempDir dir;
        std::vector<std::string> arguments = {fixturePath("zones_two_loops.inp").string(),
                                              fixturePath("zones_two_loops.nodes.txt").string(), "--output", "z"};
        arguments.insert(arguments.end(), c.option.begin(), c.option.end());
        const ProcessResult run = runZones(arguments, dir.path());
        ASSERT_EQ(run.exit_status, 0) << run.standard_error;
        EXPECT_TRUE(contains(run.standard_output, "z.zones.gpkg, z.nodes.geojson, z.links.geojson")) << run.standard_output;

        const ProcessResult layers = runGdal({"ogrinfo", "-ro", "-q", "z.zones.gpkg"}, dir.path());
        ASSERT_EQ(layers.exit_status, 0) << layers.standard_error;
        EXPECT_EQ(layers.standard_output, "1: nodes (Point)\n2: links (Line String)\n3: zones (Multi Polygon)\n");
        struct Layer {
            const char* name;
            const char* geometry;
            const char* count;
        };
        for (const Layer& layer : {Layer{"nodes", "Point", "9"}, Layer{"links", "Line String", "10"},
                                   Layer{"zones", "Multi Polygon", "2"}}) {
            const ProcessResult info = runGdal({"ogrinfo", "-ro", "-so", "z.zones.gpkg", layer.name}, dir.path());
            EXPECT_TRUE(contains(info.standard_output, std::string("Geometry: ") + layer.geometry)) << info.standard_output;
            EXPECT_TRUE(contains(info.standard_output, std::string("Feature Count: ") + layer.count)) << layer.name;
            EXPECT_TRUE(contains(info.standard_output, c.srs)) << layer.name << info.standard_output;
        }
        for (const Layer& file : {Layer{"z.nodes.geojson", "Point", "9"}, Layer{"z.links.geojson", "Line String", "10"}}) {
            const ProcessResult info = runGdal({"ogrinfo", "-ro", "-so", "-al", file.name}, dir.path());
            EXPECT_TRUE(contains(info.standard_output, std::string("Geometry: ") + file.geometry)) << info.standard_output;
            EXPECT_TRUE(contains(info.standard_output, std::string("Feature Count: ") + file.count)) << file.name;
        }

        // The joining pipe is zone 1's inlet; J5 at its end is a boundary node.
        const ProcessResult pipe = runGdal({"ogrinfo", "-ro", "-q", "z.zones.gpkg", "links", "-where", "id = 'PJ'"}, dir.path());
        for (const char* attribute : {"kind (String) = pipe", "zone (Integer) = (null)", "start_zone (Integer) = 0",
                                      "end_zone (Integer) = 1", "diameter (Real) = 150", "length (Real) = 200",
                                      "mean_flow (Real) = 4", "boundary_role (String) = inlet", "inlet_zone (Integer) = 1",
                                      "LINESTRING (20 10,30 12,40 10)"})
            EXPECT_TRUE(contains(pipe.standard_output, attribute)) << attribute << "\n" << pipe.standard_output;
        const ProcessResult node = runGdal({"ogrinfo", "-ro", "-q", "z.zones.gpkg", "nodes", "-where", "id = 'J5'"}, dir.path());
        for (const char* attribute : {"kind (String) = junction", "zone (Integer) = 1", "elevation (Real) = 0",
                                      "mean_demand (Real) = 1", "boundary_role (String) = boundary",
                                      "completed (Integer(Boolean)) = 0", "POINT (40 10)"})
            EXPECT_TRUE(contains(node.standard_output, attribute)) << attribute << "\n" << node.standard_output;
        const ProcessResult zone = runGdal({"ogrinfo", "-ro", "-q", "z.zones.gpkg", "zones", "-where", "zone = 1"}, dir.path());
        for (const char* attribute : {"nodes (Integer) = 4", "mean_demand (Real) = 4", "failed_checks (String) = \n",
                                      "outline (String) = grid cells of side 5 (model units) that its nodes and inside"})
            EXPECT_TRUE(contains(zone.standard_output, attribute)) << attribute << "\n" << zone.standard_output;
        // Each outline spans its own loop (zone 0 from R1 at x 0 to x 20, zone 1 from 40
        // to 50, both from y 10 to 20) and keeps clear of the other's nodes.
        for (const auto& [where, low, high, other] : {std::tuple{"zone = 0", 0.0, 20.0, 40.0},
                                                      std::tuple{"zone = 1", 40.0, 50.0, 20.0}}) {
            const Box box = outlineBox(dir.path(), where);
            EXPECT_LE(box.min_x, low) << where;
            EXPECT_GE(box.max_x, high) << where;
            EXPECT_LE(box.min_y, 10.0) << where;
            EXPECT_GE(box.max_y, 20.0) << where;
            EXPECT_TRUE(other > high ? box.max_x < other : box.min_x > other) << where;
        }
    }
}

// Mixed points and lines were what a shapefile cannot take: the links layer converts alone.
TEST(GisLayers, LinksConvertToAShapefile) {
    TempDir dir;
    const ProcessResult run = runZones({fixturePath("zones_three_loops.inp").string(),
                                        fixturePath("zones_three_loops.nodes.txt").string(), "--output", "z"},
                                       dir.path());
    ASSERT_EQ(run.exit_status, 0) << run.standard_error;
    for (const std::vector<std::string>& source : {std::vector<std::string>{"z.zones.gpkg", "links"},
                                                   std::vector<std::string>{"z.links.geojson"}}) {
        const fs::path shape = dir / (source.size() == 2 ? "from_gpkg.shp" : "from_geojson.shp");
        std::vector<std::string> convert = {"ogr2ogr", "-f", "ESRI Shapefile", shape.string()};
        convert.insert(convert.end(), source.begin(), source.end());
        const ProcessResult converted = runGdal(convert, dir.path());
        ASSERT_EQ(converted.exit_status, 0) << converted.standard_error;
        const ProcessResult info = runGdal({"ogrinfo", "-ro", "-so", "-al", shape.string()}, dir.path());
        EXPECT_TRUE(contains(info.standard_output, "Geometry: Line String")) << info.standard_output;
        EXPECT_TRUE(contains(info.standard_output, "boundary_r: String")) << info.standard_output;
        const ProcessResult inlets = runGdal({"ogrinfo", "-ro", "-q", "-al", shape.string(), "-where", "boundary_r = 'closed'"},
                                             dir.path());
        EXPECT_TRUE(contains(inlets.standard_output, "id (String) = PJ")) << inlets.standard_output;
    }
}

struct KnownPoint {
    const char* crs;
    double x, y;      // in the CRS
    double lon, lat;  // worked out by hand
};

// The reservoir of the one-pipe network placed at a point whose longitude and latitude are
// known: the GeoJSON files hold it reprojected, the GeoPackage as given.
TEST(GisLayers, KnownPointsLandAtTheirLongitudeAndLatitude) {
    // Web Mercator: x = R lon, y = R ln tan(pi/4 + lat/2), R = 6378137 m; for 10 deg E, 45 deg N
    // x = 1113194.908 m, y = 5621521.486 m. UTM 33N: the central meridian 15 deg E lies at
    // E 500000, the equator at N 0. EPSG:4326 is latitude first by its authority: x must
    // still be read as longitude.
    const std::vector<KnownPoint> cases = {
        {"EPSG:3857", 1113194.9079327357, 5621521.486192066, 10.0, 45.0},
        {"EPSG:32633", 500000.0, 0.0, 15.0, 0.0},
        {"EPSG:4326", 7.5, 46.25, 7.5, 46.25},
    };
    const std::string network = readFile(fixturePath("zones_one_pipe.inp"));
    for (const KnownPoint& c : cases) {
        TempDir dir;
        std::string placed = network.substr(0, network.find("[COORDINATES]"));
        char coordinates[200];
        std::snprintf(coordinates, sizeof coordinates, "[COORDINATES]\nR1 %.10f %.10f\nJ1 %.10f %.10f\n\n[END]\n", c.x,
                      c.y, c.x + 0.001, c.y);
        testing::writeFile(dir / "net.inp", placed + coordinates);
        const ProcessResult run = runZones({"net.inp", fixturePath("zones_one_pipe.nodes.txt").string(), "--crs", c.crs,
                                            "--output", "z"},
                                           dir.path());
        ASSERT_EQ(run.exit_status, 0) << c.crs << run.standard_error;
        const std::string nodes = readFile(dir / "z.nodes.geojson");
        EXPECT_FALSE(contains(nodes, "wdnpart_crs")) << c.crs;
        const size_t feature = nodes.find("\"id\": \"R1\"");
        const size_t at = nodes.find("\"coordinates\": [ ", feature);
        ASSERT_NE(at, std::string::npos) << nodes;
        char* end = nullptr;
        const double lon = std::strtod(nodes.c_str() + at + 17, &end);
        const double lat = std::strtod(end + 1, nullptr);
        EXPECT_NEAR(lon, c.lon, 1e-6) << c.crs;
        EXPECT_NEAR(lat, c.lat, 1e-6) << c.crs;

        const ProcessResult kept = runGdal({"ogrinfo", "-ro", "-q", "z.zones.gpkg", "nodes", "-where", "id = 'R1'"}, dir.path());
        const size_t point = kept.standard_output.find("POINT (");
        ASSERT_NE(point, std::string::npos) << kept.standard_output;
        const double x = std::strtod(kept.standard_output.c_str() + point + 7, &end);
        const double y = std::strtod(end, nullptr);
        EXPECT_NEAR(x, c.x, 1e-6 * std::max(1.0, std::fabs(c.x))) << c.crs;
        EXPECT_NEAR(y, c.y, 1e-6 * std::max(1.0, std::fabs(c.y))) << c.crs;
    }
}

struct BadCrs {
    const char* value;
    int exit_status;
    const char* message;
};

TEST(GisLayers, CrsThatIsNotAnEpsgCodeProjKnowsIsRefusedBeforeAnyFile) {
    const std::vector<BadCrs> cases = {
        {"EPSG:999999", 1, "wdnzones: PROJ knows no coordinate reference system EPSG:999999\n"},
        {"WGS84", 1, "wdnzones: invalid coordinate reference system (EPSG:N): 'WGS84'\n"},
        {"EPSG:", 1, "wdnzones: invalid coordinate reference system (EPSG:N): 'EPSG:'\n"},
        {"EPSG:-4326", 1, "wdnzones: invalid coordinate reference system (EPSG:N): 'EPSG:-4326'\n"},
        {"EPSG:4326x", 1, "wdnzones: invalid coordinate reference system (EPSG:N): 'EPSG:4326x'\n"},
    };
    for (const BadCrs& c : cases) {
        TempDir dir;
        const ProcessResult run = runZones({fixturePath("zones_one_pipe.inp").string(),
                                            fixturePath("zones_one_pipe.nodes.txt").string(), "--crs", c.value,
                                            "--output", "z"},
                                           dir.path());
        EXPECT_EQ(run.exit_status, c.exit_status) << c.value;
        EXPECT_EQ(run.standard_error.substr(0, run.standard_error.find('\n') + 1), c.message) << c.value;
        EXPECT_EQ(run.standard_output, "") << c.value;
        EXPECT_TRUE(fs::is_empty(dir.path())) << c.value;
    }
}

// A GIS file that cannot be put in place fails the run after the others are written, and
// leaves no temporary behind.
TEST(GisLayers, FileThatCannotBeWrittenEndsWithStatus2AndNoTemporary) {
    TempDir dir;
    fs::create_directory(dir / "z.zones.gpkg");
    const ProcessResult run = runZones({fixturePath("zones_two_loops.inp").string(),
                                        fixturePath("zones_two_loops.nodes.txt").string(), "--output", "z"},
                                       dir.path());
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.standard_error.rfind("wdnzones: cannot write z.zones.gpkg: ", 0), 0u) << run.standard_error;
    EXPECT_FALSE(contains(run.standard_output, "Written: "));
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"z.links.geojson", "z.nodes.geojson", "z.report.html", "z.summary.json",
                                            "z.zoned.inp", "z.zones.csv", "z.zones.gpkg", "z.zones.rpt"}));
    EXPECT_TRUE(fs::is_directory(dir / "z.zones.gpkg"));
}

// The layers come from the GIS module in the executable's own folder, whatever stands in the
// working folder. Without a module that loads there, each layer is a file error that names
// the reason; the other outputs are written as when a layer cannot be, and no GIS file or
// temporary is left behind.
struct ModuleCase {
    const char* what;
    fs::path beside;       // copied beside the executable as its module; empty: nothing
    bool module_in_working_folder;
    const char* reason;    // the loader's, after the module's path; empty: the layers are written
};

TEST(GisLayers, LayersComeFromTheModuleBesideTheExecutableOnly) {
    const std::vector<ModuleCase> cases = {
        {"the module", WDNZONES_GIS_MODULE_FILE, false, ""},
        {"nothing, the module in the working folder", {}, true, ": cannot open shared object file"},
        {"a text file", fixturePath("zones_one_pipe.inp"), false, ": invalid ELF header"},
        {"a library without the entry point", OTHER_SHARED_LIBRARY, false, ": undefined symbol: wdnzones_gis_layers"},
    };
    const std::string module_name = fs::path(WDNZONES_GIS_MODULE_FILE).filename().string();
    for (const ModuleCase& c : cases) {
        TempDir dir;
        fs::create_directories(dir / "bin");
        fs::create_directories(dir / "run");
        const fs::path program = dir / "bin" / "wdnzones";
        fs::copy_file(WDNZONES_BINARY, program);
        if (!c.beside.empty()) fs::copy_file(c.beside, dir / "bin" / module_name);
        if (c.module_in_working_folder) fs::copy_file(WDNZONES_GIS_MODULE_FILE, dir / "run" / module_name);
        const ProcessResult run = testing::runProgram(
            program.string(),
            {program.string(), fixturePath("zones_two_loops.inp").string(),
             fixturePath("zones_two_loops.nodes.txt").string(), "--output", "z"},
            dir / "run");
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir / "run")) names.insert(entry.path().filename().string());
        std::set<std::string> expected = {"z.report.html", "z.summary.json", "z.zoned.inp", "z.zones.csv", "z.zones.rpt"};
        if (c.module_in_working_folder) expected.insert(module_name);
        if (std::string(c.reason).empty()) {
            EXPECT_EQ(run.exit_status, 0) << c.what << run.standard_error;
            const ProcessResult layers = runGdal({"ogrinfo", "-ro", "-q", "z.zones.gpkg"}, dir / "run");
            EXPECT_EQ(layers.standard_output, "1: nodes (Point)\n2: links (Line String)\n3: zones (Multi Polygon)\n");
            expected.insert({"z.zones.gpkg", "z.nodes.geojson", "z.links.geojson"});
            EXPECT_EQ(names, expected) << c.what;
            continue;
        }
        EXPECT_EQ(run.exit_status, 2) << c.what;
        const std::string loader = ": the GIS module cannot be loaded: " + (dir / "bin" / module_name).string() + c.reason;
        for (const char* layer : {"z.zones.gpkg", "z.nodes.geojson"}) {
            const std::string line = std::string("wdnzones: cannot write ") + layer + loader;
            EXPECT_TRUE(contains(run.standard_error, line)) << c.what << "\n" << line << "\n" << run.standard_error;
        }
        EXPECT_FALSE(contains(run.standard_output, "Written: ")) << c.what;
        EXPECT_EQ(names, expected) << c.what;
    }
}

struct UnloadedCase {
    std::vector<std::string> arguments;
    const char* message;  // how standard error begins
};

// A design writes every file or none, and a declared CRS is checked before anything is
// read: without the module neither writes a file.
TEST(GisLayers, RunsThatNeedTheModuleFirstWriteNothingWithoutIt) {
    const std::string two_loops = fixturePath("zones_two_loops.inp").string();
    const std::vector<UnloadedCase> cases = {
        {{"design", two_loops, "--zones", "2", "--output", "z"},
         "wdnzones: cannot write z.zones.gpkg: the GIS module cannot be loaded: "},
        {{two_loops, fixturePath("zones_two_loops.nodes.txt").string(), "--crs", "EPSG:32633", "--output", "z"},
         "wdnzones: cannot check the coordinate reference system EPSG:32633: the GIS module cannot be loaded: "},
    };
    for (const UnloadedCase& c : cases) {
        TempDir dir;
        fs::create_directories(dir / "run");
        const fs::path program = dir / "wdnzones";
        fs::copy_file(WDNZONES_BINARY, program);
        std::vector<std::string> argv = {program.string()};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const ProcessResult run = testing::runProgram(program.string(), argv, dir / "run");
        EXPECT_EQ(run.exit_status, 2) << c.message;
        EXPECT_EQ(run.standard_error.rfind(c.message, 0), 0u) << run.standard_error;
        EXPECT_TRUE(fs::is_empty(dir / "run")) << c.message;
    }
}

// SQLite builds the GeoPackage in place in the output's temporary; a FIFO standing at its
// name cannot be read back, so it takes the finished file, which GDAL then reads whole.
TEST(GisLayers, GeoPackageGoesWholeToAFifoAtItsName) {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "z.zones.gpkg").c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = readFile(dir / "z.zones.gpkg"); });
    const ProcessResult run = runZones({fixturePath("zones_two_loops.inp").string(),
                                        fixturePath("zones_two_loops.nodes.txt").string(), "--output", "z"},
                                       dir.path());
    // A run that never opened the FIFO would leave the reader waiting: a writer of the test's ends it.
    if (run.exit_status != 0) testing::writeFile(dir / "z.zones.gpkg", "");
    reader.join();
    ASSERT_EQ(run.exit_status, 0) << run.standard_error;
    testing::writeFile(dir / "received.gpkg", received);
    const ProcessResult layers = runGdal({"ogrinfo", "-ro", "-q", "received.gpkg"}, dir.path());
    EXPECT_EQ(layers.standard_output, "1: nodes (Point)\n2: links (Line String)\n3: zones (Multi Polygon)\n")
        << layers.standard_error;
}

// The outline grid's cells hold zone positions + 1 in as few bytes as the zone count allows:
// the largest count that fits one byte and the smallest that needs two. A chain of junctions
// 10 m apart, each its own zone (R1 joins zone 0): every zone's outline is the cell of its own
// node, of side 5, clear of its neighbours, whatever its position.
TEST(GisLayers, EveryZoneOfManyHasTheOutlineOfItsOwnNode) {
    for (const int zones : {255, 256}) {
        TempDir dir;
        std::string network = "[JUNCTIONS]\n", pipes = "[PIPES]\n", coordinates = "[COORDINATES]\nR1 0 0\n";
        std::string table = "D#ID\tC#elevation\tC#base_demand\tC#xx\tC#yy\tD#type\tD#zone\nR1\t0\t0\t0\t0\t201\t0\t\n";
        std::string previous = "R1";
        for (int i = 1; i <= zones; ++i) {
            const std::string id = std::string(1, 'J').append(std::to_string(i));
            network += id + " 0 1\n";
            pipes += "P" + id + " " + previous + " " + id + " 10 1000 100 0 Open\n";
            coordinates += id + " " + std::to_string(10 * i) + " 0\n";
            table += id + "\t0\t0\t0\t0\t201\t" + std::to_string(i - 1) + "\t\n";
            previous = id;
        }
        network += "\n[RESERVOIRS]\nR1 60\n\n" + pipes + "\n[OPTIONS]\nUnits LPS\nHeadloss H-W\n\n[TIMES]\nDuration 0\n\n" +
                   coordinates + "\n[END]\n";
        testing::writeFile(dir / "net.inp", network);
        testing::writeFile(dir / "net.nodes.txt", table);
        const ProcessResult run = runZones({"net.inp", "net.nodes.txt", "--output", "z"}, dir.path());
        ASSERT_EQ(run.exit_status, 0) << zones << run.standard_error;

        // ogrinfo prints each feature's attributes, then its geometry on one line.
        const ProcessResult info = runGdal({"ogrinfo", "-ro", "-q", "z.zones.gpkg", "zones"}, dir.path());
        ASSERT_EQ(info.exit_status, 0) << info.standard_error;
        const std::string& text = info.standard_output;
        const std::string key = "  zone (Integer) = ";
        int seen = 0;
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1), ++seen) {
            const int zone = std::atoi(text.c_str() + at + key.size());
            const size_t polygon = text.find("MULTIPOLYGON (", at);
            ASSERT_LT(polygon, text.find(key, at + 1)) << "zone " << zone << " of " << zones << " has no outline";
            const Box box = boxOf(text.c_str() + polygon + 14);
            const double x = 10.0 * (zone + 1);  // its junction's
            EXPECT_LE(box.min_x, x) << "zone " << zone << " of " << zones;
            EXPECT_GE(box.max_x, x) << "zone " << zone << " of " << zones;
            EXPECT_GT(box.min_x, zone == 0 ? -10.0 : x - 10.0) << "zone " << zone << " of " << zones;
            EXPECT_LT(box.max_x, x + 10.0) << "zone " << zone << " of " << zones;
        }
        EXPECT_EQ(seen, zones);
    }
}

// Nodes without coordinates in the file are marked, and so are their links; a node that no
// source reaches after closing has no pressure figure.
TEST(GisLayers, CompletedCoordinatesAndUnreachedNodesAreMarked) {
    TempDir dir;
    std::string network = readFile(fixturePath("zones_three_loops.inp"));
    const size_t coordinates = network.find("[COORDINATES]");
    const size_t j9 = network.find("\nJ9 ", coordinates);
    ASSERT_NE(j9, std::string::npos);
    network.erase(j9, network.find('\n', j9 + 1) - j9);
    testing::writeFile(dir / "net.inp", network);
    const ProcessResult run =
        runZones({"net.inp", fixturePath("zones_three_loops.nodes.txt").string(), "--output", "z"}, dir.path());
    ASSERT_EQ(run.exit_status, 0) << run.standard_error;
    EXPECT_EQ(idsWhere(dir.path(), "nodes", "completed = 1"), std::set<std::string>{"J9"});
    EXPECT_EQ(idsWhere(dir.path(), "links", "completed = 1"), (std::set<std::string>{"PK", "P9", "P12"}));
    // The page draws J9 (node 8) hollow and its links dotted, nothing else.
    const std::string page = readFile(dir / "z.report.html");
    std::set<std::string> hollow, dotted;
    for (size_t at = page.find("<circle "); at != std::string::npos; at = page.find("<circle ", at + 1)) {
        const std::string element = page.substr(at, page.find('>', at) - at);
        if (contains(element, " hollow\"")) hollow.insert(element.substr(element.find("data-n=")));
    }
    for (size_t at = page.find("<polyline "); at != std::string::npos; at = page.find("<polyline ", at + 1)) {
        const std::string element = page.substr(at, page.find('>', at) - at);
        if (contains(element, " done\"")) dotted.insert(element.substr(element.find("data-l=")));
    }
    EXPECT_EQ(hollow, std::set<std::string>{"data-n=\"8\"/"});
    // Links in file order: PK is link 10, P9 11, P12 14.
    EXPECT_EQ(dotted, (std::set<std::string>{"data-l=\"10\"/", "data-l=\"11\"/", "data-l=\"14\"/"}));
    // Loop B of zone 1 (J5 to J8) loses its inlet PJ with one feed: no pressure there.
    EXPECT_EQ(idsWhere(dir.path(), "nodes", "kind = 'junction' AND min_pressure_after IS NULL"),
              (std::set<std::string>{"J5", "J6", "J7", "J8"}));
}

}  // namespace
}  // namespace wdn
