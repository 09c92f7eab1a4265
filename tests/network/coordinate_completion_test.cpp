/*
 * Checks how nodes without coordinates are completed: they are appended after the coordinates that
 * were read, placed at the mean of those, and reported one line each. Some tests run the whole
 * reading phase on a fixture and cut the completion's lines out of its error text. Others fill the
 * tables by hand and call completeCoordinates directly, where the console holds its output alone.
 */
#include "network/coordinate_completion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "tests/network/reading_support.h"

namespace wdn {
namespace {

using testing::readFixture;
using testing::ReadResult;

const std::string fixing_line =
    "\n <b><font  color=\"blue\">Fixing entries possibly missing in [COORDINATES]<b></font></b>\n";

// What the reading phase wrote between the fixing line and the next progress line.
std::string completionLines(const std::string& standard_error) {
    const size_t begin = standard_error.find(fixing_line);
    const size_t end = standard_error.find("\n Reading pipes..");
    // Returns a text that no expected output equals, so the comparison fails readably; calling
    // substr with npos as the start would throw instead.
    if (begin == std::string::npos || end == std::string::npos) return "<lines not found>";
    // `end` points at the newline in front of "Reading pipes..", so that newline is left out while
    // the one ending the last completion line is kept.
    return standard_error.substr(begin + fixing_line.size(), end - begin - fixing_line.size());
}

TEST(CoordinateCompletion, AddsReservoirsJunctionsThenTanksAtTheMeanPosition) {
    const ReadResult read = readFixture("nodes_without_coordinates.inp");
    EXPECT_EQ(read.status, 0);
    const auto& coordinates = read.network.coordinates;
    ASSERT_EQ(coordinates.size(), 9u);
    // Read ones first, duplicates kept; then the added ones in completion order. Identifiers
    // that differ in letter case are different nodes; a tank sharing a junction's identifier
    // gets nothing more.
    const char* const order[] = {"J1", "R1", "J1", "X9", "R2", "J2", "j1", "Dup", "T1"};
    for (size_t i = 0; i < coordinates.size(); ++i) {
        EXPECT_EQ(coordinates[i].id, order[i]) << i;
        // The first four records were read; the five after them were added and stay marked as
        // having no coordinates of their own.
        EXPECT_EQ(coordinates[i].has_coordinates, i < 4) << i;
    }
    // Mean of (0,0), (10,20), (30,40) and (20,0): both J1 lines and the coordinate of no
    // node count.
    for (size_t i = 4; i < coordinates.size(); ++i) {
        // x is (0 + 10 + 30 + 20) / 4 and y is (0 + 20 + 40 + 0) / 4, both 15.
        EXPECT_EQ(coordinates[i].x, 15.0);
        EXPECT_EQ(coordinates[i].y, 15.0);
    }
    // The second J1 line keeps its own position; completion does not change records that were
    // read.
    EXPECT_EQ(coordinates[2].x, 30.0);
    // The reservoir's line alone goes to standard output.
    EXPECT_EQ(read.standard_output, "\nAdding a coordinateless node for reservior ID=R2\n");
    EXPECT_EQ(completionLines(read.standard_error),
              "Adding a coordinateless node for junction ID=J2\n"
              "Adding a coordinateless node for junction ID=j1\n"
              "Adding a coordinateless node for junction ID=Dup\n"
              "Adding a coordinateless node for tank ID=T1\n");
}

// With nothing read there is no mean to take, and dividing 0 by 0 would give NaN; the origin is
// expected instead.
TEST(CoordinateCompletion, WithNoCoordinatesReadEveryNodeGoesToTheOrigin) {
    const ReadResult read = readFixture("no_coordinates_read.inp");
    EXPECT_EQ(read.status, 0);
    const auto& coordinates = read.network.coordinates;
    ASSERT_EQ(coordinates.size(), 3u);
    EXPECT_EQ(coordinates[0].id, "R1");
    EXPECT_EQ(coordinates[1].id, "J1");
    EXPECT_EQ(coordinates[2].id, "T1");
    for (const Coordinate& coordinate : coordinates) {
        // The flag stays false although x and y now hold numbers, so it tells a filled-in position
        // from a read one.
        EXPECT_FALSE(coordinate.has_coordinates);
        EXPECT_EQ(coordinate.x, 0.0);
        EXPECT_EQ(coordinate.y, 0.0);
    }
}

TEST(CoordinateCompletion, NothingToAddWritesNothing) {
    NetworkTables network;
    network.junctions.push_back({"J1", 1.0, 1.0, ""});
    network.coordinates.push_back({"J1", 2.0, 3.0, true});
    RecordingConsole console;
    completeCoordinates(network, console);
    EXPECT_EQ(console.errors, "");
    EXPECT_EQ(console.outputs, "");
    ASSERT_EQ(network.coordinates.size(), 1u);
    EXPECT_EQ(network.coordinates[0].x, 2.0);
}

TEST(CoordinateCompletion, AMissingReadCoordinateMakesTheMeanNaN) {
    NetworkTables network;
    network.junctions.push_back({"J1", 1.0, 1.0, ""});
    network.junctions.push_back({"J2", 1.0, 1.0, ""});
    // The record counts as read although its y is missing. Each axis is averaged by itself, so x
    // stays 2.0 and only y turns NaN.
    network.coordinates.push_back({"J1", 2.0, missing_number, true});
    QuietConsole console;
    completeCoordinates(network, console);
    ASSERT_EQ(network.coordinates.size(), 2u);
    EXPECT_EQ(network.coordinates[1].x, 2.0);
    // NaN is unequal to itself, so an equality check could not be used here.
    EXPECT_TRUE(std::isnan(network.coordinates[1].y));
}

std::string junctionId(int i) { return std::string("J").append(std::to_string(i)); }

TEST(CoordinateCompletion, AHundredThousandNodesWithoutCoordinates) {
    NetworkTables network;
    for (int i = 0; i < 100000; ++i) network.junctions.push_back({junctionId(i), 1.0, 1.0, ""});
    // Every even-numbered junction gets a coordinate, which leaves 50000 odd ones to complete.
    // Searching the whole table for each junction would take billions of comparisons.
    for (int i = 0; i < 100000; i += 2) network.coordinates.push_back({junctionId(i), 4.0, 6.0, true});
    RecordingConsole console;
    completeCoordinates(network, console);
    const std::string& lines = console.errors;
    ASSERT_EQ(network.coordinates.size(), 100000u);
    // Indexes 0 to 49999 hold the records that were read, so the first added one, J1, stands at
    // 50000.
    EXPECT_EQ(network.coordinates[50000].id, "J1");
    EXPECT_EQ(network.coordinates.back().id, "J99999");
    EXPECT_EQ(network.coordinates.back().x, 4.0);
    // The 46 characters reach up to the J of the first identifier. They stand at the very start,
    // so completeCoordinates does not write the fixing line itself.
    EXPECT_EQ(lines.substr(0, 46), "Adding a coordinateless node for junction ID=J");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 50000);
}

}  // namespace
}  // namespace wdn
