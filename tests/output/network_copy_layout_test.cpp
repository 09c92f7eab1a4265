/*
 * Checks the text of a rewritten network byte by byte, and the errors given when it cannot be
 * written. The first test reads a fixture through the whole reading phase and compares the written
 * copy with the text above it. The others start from tables built in memory: empty ones show the
 * bare frame, and ones with just the stored keywords go to targets that fail.
 */
#include <gtest/gtest.h>

#include <string>

#include "network/network_input.h"
#include "network/reading_phase.h"
#include "output/writers.h"
#include "tests/network/reading_support.h"
#include "tests/support/test_support.h"

namespace wdn {
namespace {

using testing::readFile;
using testing::TempDir;

// network_copy_layout.inp rewritten, written out by hand from the layout rules: every number
// with all its digits, a missing one as the engine's value for it, a [TANKS] line of three
// fields as the reservoir the engine makes of it.
const char* const expected_copy =
    "[JUNCTIONS]\n"
    "J1\t123.4567\t1.5\tDaily\t;\n"
    "J2\t1234567\t1e-07\t;\n"
    "J3\t10\t0\t;\n"
    "\n"
    "[RESERVOIRS]\n"
    "R1\t100\tLevel\t;\n"
    "R2\t90.5\t\t;\n"
    "T2\t21\t4\t;\n"
    "\n"
    "[TANKS]\n"
    "T1\t20\t3\t1\t6\t15\t0\tVol\t\t;\n"
    "\n"
    "[PUMPS]\n"
    "PU1\tR1\tJ1\tHEAD C1 \t\t;\n"
    "\n"
    "[VALVES]\n"
    "V1\tJ1\tJ2\t300\tPRV 50 0 \t\t;\n"
    "\n\n"
    "[PIPES]\n"
    "P1\tJ1\tJ2\t100\t200\t110\t0\t\t;\n"
    "P2\tJ2\tJ3\t1000.5\t150\t0.01\t0.2\tClosed\t;\n"
    "\n\n"
    "[COORDINATES]\n"
    "J1\t512.250000\t3.000000\t;\n"
    "J2\t-1.500000\t7.125000\t;\n"
    "R1\t0.000000\t0.000000\t;\n"
    "T1\t1.000000\t2.000000\t;\n"
    "PU_not_a_node\t2.250000\t0.875000\t;\n"
    ";MISSING COORDINATE value below is an assumed to be the mean of others comment that line if undesired. R2\t;\n"
    "R2\t102.800000\t2.600000\t;\n"
    ";MISSING COORDINATE value below is an assumed to be the mean of others comment that line if undesired. T2\t;\n"
    "T2\t102.800000\t2.600000\t;\n"
    ";MISSING COORDINATE value below is an assumed to be the mean of others comment that line if undesired. J3\t;\n"
    "J3\t102.800000\t2.600000\t;\n"
    "\n\n"
    "\n\n[TITLE]\n[TITLE]\n;\n;\nLayout of the rewritten file\n;\n;\n\n\n"
    "\n\n[TAGS]\n\n\n\n"
    "\n\n[DEMANDS]\n\n\n\n"
    "\n\n[STATUS]\n\n\n\n"
    "\n\n[PATTERNS]\n\n\n\n"
    "\n\n[CURVES]\n\n\n\n"
    "\n\n[CONTROLS]\n[CONTROLS]\n;\n;\nLink P1 OPEN AT TIME 1\n\nLink P1 CLOSED AT TIME 15\n;\n;\n\n\n"
    "\n\n[RULES]\n\n\n\n"
    "\n\n[ENERGY]\n\n\n\n"
    "\n\n[EMITTERS]\n\n\n\n"
    "\n\n[QUALITY]\n\n\n\n"
    "\n\n[SOURCES]\n\n\n\n"
    "\n\n[REACTIONS]\n[REACTIONS]\n;\n;\n;Type Pipe/Tank Coefficient\n;\n;\n\n\n"
    "\n\n[REACTIONS]\n[REACTIONS]\n;\n;\n Global Wall -1\n;\n;\n\n\n"
    "\n\n[MIXING]\n\n\n\n"
    "\n\n[TIMES]\n[TIMES]\n;\n;\n Duration\t24:00\n;\n;\n\n\n"
    "\n\n[REPORT]\n\n\n\n"
    "\n\n[OPTIONS]\n[OPTIONS]\n;\n;\n;\n;\n\n\n"
    "\n\n[VERTICES]\n\n\n\n"
    "\n\n[LABELS]\n\n\n\n"
    "\n\n[BACKDROP]\n\n\n\n"
    "\n\n[END]\n[END]\n;\n;\n;\n;\n\n\n";

TEST(NetworkCopy, ExactLayoutOfTheRewrittenFile) {
    const testing::ReadResult read = testing::readFixture("network_copy_layout.inp");
    EXPECT_EQ(read.status, 0);
    const NetworkTables& network = read.network;

    TempDir folder;
    const std::string name = (folder / "net.inp.out.inp").string();
    EXPECT_TRUE(writeNetworkCopy(name, network).ok());
    // The value for nodes without a position is the mean of the five read ones: x is (512.25 - 1.5
    // + 0 + 1 + 2.25) / 5 = 102.8 and y is (3 + 7.125 + 0 + 2 + 0.875) / 5 = 2.6. PU_not_a_node
    // counts in it too. A filled stored section shows its header twice, once from the writer and
    // once as the first line of its body.
    EXPECT_EQ(readFile(name), expected_copy);
}

TEST(NetworkCopy, EmptyTablesKeepTheirHeadersAndClosings) {
    // Without buildSectionKeywords there are no stored entries, so the copy ends after
    // [COORDINATES].
    NetworkTables network;
    TempDir folder;
    const std::string name = (folder / "empty.out.inp").string();
    // An older file at the target shows that the copy replaces the contents and does not append to
    // them.
    testing::writeFile(name, "old contents that must go");
    EXPECT_TRUE(writeNetworkCopy(name, network).ok());
    // Valves, pipes and coordinates close with two empty lines, the other four tables with one.
    EXPECT_EQ(readFile(name),
              "[JUNCTIONS]\n\n[RESERVOIRS]\n\n[TANKS]\n\n[PUMPS]\n\n[VALVES]\n\n\n[PIPES]\n\n\n[COORDINATES]\n\n\n");
}

TEST(NetworkCopy, AFileThatCannotBeWrittenGivesAFileErrorWithItsMessage) {
    NetworkTables network;
    // The keywords make the copy large enough for the size limit below: 22 empty entries write 320
    // bytes, 188 of keywords and 6 line ends each. Empty tables alone come to 82 bytes and would
    // fit into 200.
    buildSectionKeywords(network);
    TempDir folder;
    const std::string in_missing_folder = (folder / "absent" / "net.out.inp").string();
    const Status missing_folder = writeNetworkCopy(in_missing_folder, network);
    EXPECT_EQ(missing_folder.exit_status, ExitStatus::file_error);
    EXPECT_EQ(missing_folder.message, "\nCould not open the file :" + in_missing_folder + "\n(Fatal Error!)");
    const Status directory = writeNetworkCopy(folder.path().string(), network);
    EXPECT_EQ(directory.exit_status, ExitStatus::file_error);
    // Looks just for the closing words, so a failure on opening and one on writing would both
    // pass.
    EXPECT_NE(directory.message.find("(Fatal Error!)"), std::string::npos);
    // Opens, but the disk fills up: the older copy stays.
    const std::string full_name = (folder / "full.out.inp").string();
    testing::writeFile(full_name, "[TITLE]\n");
    // Declared outside the block because it is checked after full_disk has gone out of scope.
    Status full;
    {
        const testing::FileSizeLimit full_disk(200);  // less than the copy
        full = writeNetworkCopy(full_name, network);
    }
    EXPECT_EQ(full.exit_status, ExitStatus::file_error);
    EXPECT_EQ(full.message, "\nCould not write the file :" + full_name + "\n(Fatal Error!)");
    // Opening the old file for writing in place would already have emptied it, so this fails if
    // the writer touches the target before the new text is complete.
    EXPECT_EQ(testing::readFile(full_name), "[TITLE]\n");
}

}  // namespace
}  // namespace wdn
