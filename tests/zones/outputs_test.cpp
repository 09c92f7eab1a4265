// How wdnzones treats the names it writes: links planted there, names that lead to its own
// inputs, a disk that fills up, inputs that are not files, and a second run on the same outputs.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/output_file.h"
#include "tests/support/test_support.h"

namespace wdn {
namespace {

namespace fs = std::filesystem;
using testing::fixturePath;
using testing::ProcessResult;
using testing::readFile;
using testing::TempDir;
using testing::unexpectedNames;
using testing::writeFile;

// The files wdnzones itself writes (the engine's report file aside). The GeoPackage is not the
// same bytes from run to run (GDAL stamps it), so only the others are compared byte for byte.
const char* const own_suffixes[] = {".report.html", ".nodes.geojson", ".links.geojson", ".zoned.inp", ".zones.gpkg"};
constexpr size_t zoned_network = 3;
bool sameBytesEveryRun(size_t output) { return std::string(own_suffixes[output]) != ".zones.gpkg"; }

ProcessResult runZones(const fs::path& folder, const std::vector<std::string>& arguments) {
    return testing::runTool(WDNZONES_BINARY, folder, arguments);
}

// net.inp and its node table a.nodes.txt in `folder`, so that the outputs are named a.*.
void plantInputs(const fs::path& folder) {
    testing::copyInto(fixturePath("zones_two_loops.inp"), folder, "net.inp");
    testing::copyInto(fixturePath("zones_two_loops.nodes.txt"), folder, "a.nodes.txt");
}

const std::vector<std::string> input_names = {"net.inp", "a.nodes.txt"};
const std::vector<std::string> all_names = {"net.inp",         "a.nodes.txt", "a.report.html", "a.summary.json",
                                            "a.zones.csv",     "a.nodes.geojson", "a.links.geojson", "a.zoned.inp",
                                            "a.zones.gpkg",    "a.zones.rpt"};

// The outputs of a complete run, in the order of own_suffixes.
std::vector<std::string> completeOutputs() {
    TempDir folder;
    plantInputs(folder.path());
    const ProcessResult result = runZones(folder.path(), {"net.inp", "a.nodes.txt"});
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    std::vector<std::string> outputs;
    for (const char* suffix : own_suffixes) outputs.push_back(readFile(folder / (std::string("a") + suffix)));
    return outputs;
}

TEST(ZonesOutputs, NamesPlantedAsSymlinksAreReplacedNotFollowed) {
    const std::vector<std::string> complete = completeOutputs();
    TempDir folder, elsewhere;
    plantInputs(folder.path());
    for (const char* suffix : own_suffixes) {
        writeFile(elsewhere / (std::string("precious") + suffix), "precious\n");
        fs::create_symlink(elsewhere / (std::string("precious") + suffix), folder / (std::string("a") + suffix));
    }
    const ProcessResult result = runZones(folder.path(), {"net.inp", "a.nodes.txt"});
    ASSERT_EQ(result.exit_status, 0) << result.standard_error;
    for (size_t i = 0; i < complete.size(); ++i) {
        const fs::path output = folder / (std::string("a") + own_suffixes[i]);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(output))) << output;
        if (sameBytesEveryRun(i)) {
            EXPECT_EQ(readFile(output), complete[i]) << output;
        }
        EXPECT_EQ(readFile(elsewhere / (std::string("precious") + own_suffixes[i])), "precious\n") << output;
    }
    EXPECT_EQ(unexpectedNames(folder.path(), all_names), std::vector<std::string>{});
}

// An output name that leads to one of the inputs, by its name, a hard link or a symlink: the
// run stops before it writes anything, and both inputs keep their bytes.
TEST(ZonesOutputs, AnOutputThatIsAnInputStopsTheRunBeforeAnyWrite) {
    struct Case {
        const char* label;
        std::function<void(const fs::path& folder)> plant;
        std::vector<std::string> arguments;
        std::string output, input;  // named in the message
    };
    const std::vector<Case> cases = {
        {"a network named after the zoned copy",
         [](const fs::path& folder) { fs::rename(folder / "net.inp", folder / "a.zoned.inp"); },
         {"a.zoned.inp", "a.nodes.txt"}, "a.zoned.inp", "a.zoned.inp"},
        {"a hard link of the network at an output name",
         [](const fs::path& folder) { fs::create_hard_link(folder / "net.inp", folder / "a.zoned.inp"); },
         {"net.inp", "a.nodes.txt"}, "a.zoned.inp", "net.inp"},
        {"a symlink to the node table at an output name",
         [](const fs::path& folder) { fs::create_symlink("a.nodes.txt", folder / "a.report.html"); },
         {"net.inp", "a.nodes.txt"}, "a.report.html", "a.nodes.txt"},
        {"an output prefix that names the node table's report",
         [](const fs::path& folder) { fs::rename(folder / "a.nodes.txt", folder / "b.report.html"); },
         {"net.inp", "b.report.html", "--output", "b"}, "b.report.html", "b.report.html"},
    };
    for (const Case& c : cases) {
        TempDir folder;
        plantInputs(folder.path());
        c.plant(folder.path());
        std::vector<std::string> before;
        for (const auto& entry : fs::directory_iterator(folder.path())) before.push_back(entry.path().filename().string());
        const std::string network = readFile(folder / c.arguments[0]);
        const std::string table = readFile(folder / c.arguments[1]);
        const ProcessResult result = runZones(folder.path(), c.arguments);
        EXPECT_EQ(result.exit_status, 2) << c.label;
        EXPECT_EQ(result.standard_error, "wdnzones: the output " + c.output + " is the input " + c.input +
                                             "; nothing was written (choose another --output)\n")
            << c.label;
        EXPECT_EQ(result.standard_output, "") << c.label;
        EXPECT_EQ(unexpectedNames(folder.path(), before), std::vector<std::string>{}) << c.label;
        EXPECT_EQ(readFile(folder / c.arguments[0]), network) << c.label;
        EXPECT_EQ(readFile(folder / c.arguments[1]), table) << c.label;
    }
}

// A disk that fills up: each of its own outputs larger than the room left fails and keeps its
// older contents, the run ends with status 2 and lists no file as written. The page and the
// zoned network each say so; the GIS files stop at the first that fails, which says so.
TEST(ZonesOutputs, ADiskThatFillsUpIsAFailedWrite) {
    const std::vector<std::string> complete = completeOutputs();
    // Room short of the zoned network by one byte (every larger output fails with it); room for
    // none of the three, but for the engine's report.
    for (const size_t room : {complete[zoned_network].size() - 1, size_t{2048}}) {
        TempDir folder;
        plantInputs(folder.path());
        for (const char* suffix : own_suffixes) writeFile(folder / (std::string("a") + suffix), "older\n");
        ProcessResult result;
        {
            const testing::FileSizeLimit full_disk(room);
            result = runZones(folder.path(), {"net.inp", "a.nodes.txt"});
        }
        const std::string label = "room for " + std::to_string(room) + " bytes";
        EXPECT_EQ(result.exit_status, 2) << label << result.standard_error;
        EXPECT_EQ(result.standard_output.find("Written: "), std::string::npos) << label;
        for (size_t i = 0; i < complete.size(); ++i) {
            const std::string name = std::string("a") + own_suffixes[i];
            const bool fits = complete[i].size() <= room;
            if (fits && !sameBytesEveryRun(i)) continue;
            EXPECT_EQ(readFile(folder / name), fits ? complete[i] : "older\n") << label << name;
            const bool says_so = name == "a.report.html" || name == "a.zoned.inp";
            if (!fits && says_so) {
                EXPECT_NE(result.standard_error.find(name), std::string::npos) << label << result.standard_error;
            }
        }
        EXPECT_NE(result.standard_error.find("wdnzones: cannot write a.zones.gpkg: "), std::string::npos) << label;
        EXPECT_EQ(unexpectedNames(folder.path(), all_names), std::vector<std::string>{}) << label;
    }
}

// A FIFO, a socket or a device as the network or the node table fails at once with the
// open-failure message, whichever of the two it is.
TEST(ZonesOutputs, InputsThatAreNotRegularFiles) {
    TempDir folder;
    plantInputs(folder.path());
    const testing::NonRegularFiles special(folder.path(), "x");
    const std::vector<std::string> others = {"net.inp", "a.nodes.txt", "x.fifo", "x.socket"};
    for (const std::string& odd : {special.fifo.string(), special.socket.string(), std::string("/dev/zero")}) {
        ProcessResult result = runZones(folder.path(), {odd, "a.nodes.txt"});
        EXPECT_EQ(result.exit_status, 2) << odd;
        EXPECT_EQ(result.standard_error, "wdnzones: cannot open the network file " + odd + "\n");
        result = runZones(folder.path(), {"net.inp", odd});
        EXPECT_EQ(result.exit_status, 2) << odd;
        EXPECT_EQ(result.standard_error, "wdnzones: cannot open the node table " + odd + "\n");
        EXPECT_EQ(unexpectedNames(folder.path(), others), std::vector<std::string>{}) << odd;
    }
}

// While another run holds the outputs, a run on the same prefix refuses and writes nothing;
// once it has gone, the next run goes ahead and leaves no lock file behind.
TEST(ZonesOutputs, ASecondRunOnTheSameOutputsIsRefused) {
    TempDir folder;
    plantInputs(folder.path());
    {
        RunLock other_run;
        ASSERT_EQ(other_run.lockBeside((folder / "a.lock").string()), RunLock::Result::locked);
        const ProcessResult result = runZones(folder.path(), {"net.inp", "a.nodes.txt"});
        EXPECT_EQ(result.exit_status, 2);
        EXPECT_EQ(result.standard_error, "wdnzones: another run is writing the outputs a.*\n");
        EXPECT_EQ(unexpectedNames(folder.path(), {"net.inp", "a.nodes.txt", "a.lock"}), std::vector<std::string>{});
    }
    const ProcessResult result = runZones(folder.path(), {"net.inp", "a.nodes.txt"});
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    EXPECT_EQ(unexpectedNames(folder.path(), all_names), std::vector<std::string>{});
}

// A failed allocation gives one line and its own exit status, never an abort, and no output.
TEST(ZonesOutputs, NotEnoughMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves address space of its own and reports failed allocations itself";
#else
    TempDir folder;
    plantInputs(folder.path());
    fs::resize_file(folder / "net.inp", 64ull << 30);  // sparse: no disk space taken
    ProcessResult result;
    {
        const testing::ProcessLimit address_space(RLIMIT_AS, 4ull << 30);
        result = runZones(folder.path(), {"net.inp", "a.nodes.txt"});
    }
    EXPECT_EQ(result.exit_status, 6) << result.standard_error;
    EXPECT_EQ(result.standard_error, "wdnzones: not enough memory for this assessment\n");
    EXPECT_EQ(unexpectedNames(folder.path(), input_names), std::vector<std::string>{});
#endif
}

}  // namespace
}  // namespace wdn
