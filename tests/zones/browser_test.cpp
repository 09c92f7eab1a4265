/*
 * Runs the zones program on a real network, opens the HTML report it writes in headless Chromium,
 * and checks the screenshot for the colours listed in the report's own zone table. The node table
 * fed to the program is built here by cutting the network into west-to-east bands. The screenshot
 * is decoded by a small PNG reader on top of zlib, and its pixels are counted by colour inside the
 * map's rectangle. Each step needs the file left by the one before: node table, report,
 * screenshot.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "network/reading_phase.h"
#include "tests/support/test_support.h"

namespace wdn {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;

struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;  // 3 bytes a pixel, rows top to bottom
};

// The caller makes sure that four bytes follow `at`. Each char goes through uint8_t first, since a
// signed char of 0x80 or more would otherwise spread its sign bit over the higher bytes. Bytes 00
// 00 05 00 give 1280.
uint32_t bigEndian(const std::string& bytes, size_t at) {
    return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
           (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
}

// Picks whichever of left (a), above (b) and upper left (c) lies nearest to a + b - c. Ties go to
// a, then b, and this order must match the encoder's. For 50, 60 and 55 the estimate is 55, so c
// is taken.
int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// An 8-bit RGB or RGBA PNG without interlacing, as Chromium writes its screenshots.
bool decodePng(const std::string& file, Image& image, std::string& error) {
    if (file.size() < 8 || file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
        error = "not a PNG file";
        return false;
    }
    std::string compressed;
    int channels = 0;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, hence 12 bytes
    // besides the data.
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = bigEndian(file, at);
        const std::string type = file.substr(at + 4, 4);
        if (at + 12 + length > file.size()) break;
        if (type == "IHDR") {
            image.width = bigEndian(file, at + 8);
            image.height = bigEndian(file, at + 12);
            const int depth = uint8_t(file[at + 16]);
            const int colour = uint8_t(file[at + 17]);
            const int interlace = uint8_t(file[at + 20]);
            channels = colour == 2 ? 3 : colour == 6 ? 4 : 0;
            if (depth != 8 || channels == 0 || interlace != 0) {
                error = "unsupported PNG form: depth " + std::to_string(depth) + ", colour type " + std::to_string(colour);
                return false;
            }
        } else if (type == "IDAT") {
            // One zlib stream may be split over several IDAT chunks at arbitrary points, so the
            // pieces are joined before inflating.
            compressed += file.substr(at + 8, length);
        }
        at += 12 + length;
    }
    // Each row is stored with a filter byte in front: an RGB image 1280 wide has a stride of 3840
    // and takes 3841 bytes a row. Without an IHDR chunk channels is still 0, which the next check
    // rejects.
    const size_t stride = size_t(image.width) * channels;
    std::vector<uint8_t> raw((stride + 1) * image.height);
    uLongf raw_size = raw.size();
    if (channels == 0 ||
        uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()) != Z_OK ||
        raw_size != raw.size()) {
        error = "the image data do not inflate to the image's size";
        return false;
    }
    // The filters take the row above the first one as all zeros.
    std::vector<uint8_t> previous(stride, 0), row(stride);
    image.rgb.resize(size_t(image.width) * image.height * 3);
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t filter = raw[y * (stride + 1)];
        const uint8_t* line = &raw[y * (stride + 1) + 1];
        for (size_t i = 0; i < stride; ++i) {
            // The neighbour is the same channel of the pixel to the left, already restored in
            // `row`, so bytes must be handled from left to right. The first pixel has no left
            // neighbour and uses 0.
            const int left = i >= size_t(channels) ? row[i - channels] : 0;
            const int up = previous[i];
            const int up_left = i >= size_t(channels) ? previous[i - channels] : 0;
            int predictor = 0;
            if (filter == 1) predictor = left;
            if (filter == 2) predictor = up;
            if (filter == 3) predictor = (left + up) / 2;
            if (filter == 4) predictor = paeth(left, up, up_left);
            // The sum wraps modulo 256, as the filters require: 200 + 100 is stored as 44.
            row[i] = uint8_t(line[i] + predictor);
        }
        for (uint32_t x = 0; x < image.width; ++x)
            for (int c = 0; c < 3; ++c) image.rgb[(size_t(y) * image.width + x) * 3 + c] = row[x * channels + c];
        previous = row;
    }
    return true;
}

// Returns the first executable match in PATH order, or an empty string when there is none or PATH
// is unset. Empty PATH entries are skipped.
std::string findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const fs::path candidate = fs::path(folder) / program;
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

// A node table that puts the nodes into `zones` bands of equal count from west to east.
std::string bandedNodeTable(const fs::path& network_file, int zones, std::set<int>& used) {
    NetworkInput input;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(loadNetworkInput(network_file.string(), input));
    NetworkTables network;
    buildSectionKeywords(network);
    QuietConsole console;
    readNetworkSections(input, network, console);
    std::map<std::string, double> x;
    for (const Coordinate& c : network.coordinates) x.emplace(c.id, c.x);
    std::vector<std::string> ids;
    for (const Junction& j : network.junctions) ids.push_back(j.id);
    for (const Reservoir& r : network.reservoirs) ids.push_back(r.id);
    for (const Tank& t : network.tanks) ids.push_back(t.id);
    // A node without coordinates gets x = 0 from the map's operator[]. Nodes with equal x keep the
    // order in which they were collected.
    std::stable_sort(ids.begin(), ids.end(), [&](const auto& a, const auto& b) { return x[a] < x[b]; });
    std::string table = "D#ID\tD#zone\n";
    for (size_t i = 0; i < ids.size(); ++i) {
        // With 97 nodes and 12 zones, index 8 gives 96 / 97 = 0, index 9 gives 108 / 97 = 1 and
        // the last, 96, gives 11. With fewer nodes than zones some numbers are skipped, which
        // `used` reveals to the caller.
        const int zone = int(i * zones / ids.size());
        used.insert(zone);
        table += ids[i] + "\t" + std::to_string(zone) + "\n";
    }
    return table;
}

// The zone table's swatch colours, in zone order.
std::vector<std::string> zoneColours(const std::string& page) {
    std::vector<std::string> colours;
    const std::string table = page.substr(page.find("<table id=\"zone-table\">"));
    const std::string mark = "class=\"sw\" style=\"background:";
    // Takes the seven characters of "#rrggbb" after each mark, up to the table's end. Repeated
    // colours stay in, so the result's size can be compared with the number of zones.
    for (size_t at = table.find(mark); at != std::string::npos && at < table.find("</table>"); at = table.find(mark, at + 1))
        colours.push_back(table.substr(at + mark.size(), 7));
    return colours;
}

// The report page rendered by a real browser: the map must show every colour of the zones.
TEST(ZonesReportInBrowser, MapShowsEveryZoneColour) {
    const std::string chromium = findOnPath("chromium");
    ASSERT_FALSE(chromium.empty()) << "chromium is not installed: the test command installs the Debian package chromium";

    TempDir dir;
    const fs::path network = testing::copyInto(testing::sharedNetworkPath("Net3.inp"), dir.path(), "net.inp");
    constexpr int zones = 12;  // beyond the nine colours of the preferred palette
    std::set<int> used;
    testing::writeFile(dir / "net.inp.nodes.txt", bandedNodeTable(network, zones, used));
    ASSERT_EQ(used.size(), size_t(zones));
    const testing::ProcessResult run =
        testing::runProgram(WDNZONES_BINARY, {WDNZONES_BINARY, "net.inp", "net.inp.nodes.txt"}, dir.path());
    ASSERT_EQ(run.exit_status, 0) << run.standard_error;
    const std::string page = readFile(dir / "net.inp.report.html");
    const std::vector<std::string> zone_colours = zoneColours(page);
    ASSERT_EQ(zone_colours.size(), size_t(zones));
    // Zones that do not touch may share a colour; each colour used must show on the map.
    const std::set<std::string> colours(zone_colours.begin(), zone_colours.end());

    const fs::path profile = dir / "profile";
    fs::create_directory(profile);
    // timeout ends a hanging browser with a non-zero status, which fails the test below. The first
    // three entries must stay in front of the browser's flags, as the insertion below counts on.
    std::vector<std::string> arguments = {"/usr/bin/timeout", "120", chromium, "--headless", "--disable-gpu",
                                          "--no-first-run", "--disable-background-networking",
                                          "--disable-component-update", "--disable-sync",
                                          "--user-data-dir=" + profile.string(),
                                          "--screenshot=" + (dir / "page.png").string(), "--window-size=1280,1000",
                                          "file://" + (dir / "net.inp.report.html").string()};
    // Chromium refuses to start as root with its sandbox on.
    if (geteuid() == 0) arguments.insert(arguments.begin() + 4, "--no-sandbox");
    const testing::ProcessResult browser = testing::runProgram(arguments[0], arguments, dir.path());
    ASSERT_EQ(browser.exit_status, 0) << browser.standard_error;
    Image image;
    std::string error;
    ASSERT_TRUE(decodePng(readFile(dir / "page.png"), image, error)) << error;
    // The map's rectangle is given in page pixels, so the screenshot must have one pixel for each.
    // The column loop below also relies on this width, having no bound check of its own.
    ASSERT_EQ(image.width, 1280u);

    // The map: below the 48-pixel header, 960 by 640 pixels at the left edge.
    std::map<std::string, int> pixels;
    for (uint32_t y = 49; y < 689 && y < image.height; ++y) {
        for (uint32_t x = 1; x < 961; ++x) {
            const uint8_t* p = &image.rgb[(size_t(y) * image.width + x) * 3];
            // Seven characters and the terminating NUL. The lower-case hex form has to equal the
            // page's swatch text, since colours are compared as strings.
            char colour[8];
            std::snprintf(colour, sizeof colour, "#%02x%02x%02x", p[0], p[1], p[2]);
            ++pixels[colour];
        }
    }
    int shown = 0;
    std::string missing;
    for (const std::string& colour : colours) {
        // Only exact matches count, so pixels blended at edges do not help a colour reach five. A
        // colour never seen reads as 0 and is listed in the failure message.
        if (pixels[colour] >= 5) ++shown;
        else missing += " " + colour;
    }
    EXPECT_EQ(shown, int(colours.size())) << "zone colours missing from the map:" << missing;
}

}  // namespace
}  // namespace wdn
