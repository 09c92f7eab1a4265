#include "network/section_readers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "network/reading_phase.h"
#include "tests/network/reading_support.h"

namespace wdn {
namespace {

using testing::readBytes;
using testing::readFixture;
using testing::ReadResult;

std::vector<std::string> ids(const auto& table) {
    std::vector<std::string> result;
    for (const auto& record : table) result.push_back(record.id);
    return result;
}

using Ids = std::vector<std::string>;

std::string missing(const std::string& header) {
    return "\nFatal error. no keyword " + header + " found!!. Check your datafile.";
}

TEST(SectionReaders, SectionsInAnyOrderAreAllRead) {
    const ReadResult read = readFixture("sections_in_any_order.inp");
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(ids(read.network.junctions), (Ids{"J1", "J2"}));
    EXPECT_EQ(ids(read.network.reservoirs), (Ids{"R1"}));
    EXPECT_EQ(ids(read.network.tanks), (Ids{"T1"}));
    EXPECT_EQ(ids(read.network.coordinates), (Ids{"J1", "J2", "R1", "T1"}));
    EXPECT_EQ(ids(read.network.pipes), (Ids{"P1", "P2"}));
    EXPECT_EQ(ids(read.network.valves), (Ids{"V1"}));
    EXPECT_TRUE(read.network.pumps.empty());

    const Pipe& pipe = read.network.pipes[0];
    EXPECT_EQ(pipe.start_id, "J1");
    EXPECT_EQ(pipe.end_id, "J2");
    EXPECT_EQ(pipe.length, 100.0);
    EXPECT_EQ(pipe.diameter, 200.0);
    EXPECT_EQ(pipe.roughness, 110.0);
    EXPECT_EQ(pipe.minor_loss, 0.0);
    EXPECT_EQ(pipe.status, "Open");
    const Tank& tank = read.network.tanks[0];
    EXPECT_EQ(tank.elevation, 20.0);
    EXPECT_EQ(tank.initial_level, 3.0);
    EXPECT_EQ(tank.min_level, 1.0);
    EXPECT_EQ(tank.max_level, 6.0);
    EXPECT_EQ(tank.diameter, 15.0);
    EXPECT_EQ(tank.min_volume, 0.0);
    EXPECT_EQ(tank.volume_curve, "");
    EXPECT_EQ(read.network.junctions[0].elevation, 10.0);
    EXPECT_EQ(read.network.junctions[0].demand, 1.5);
    EXPECT_EQ(read.network.coordinates[3].x, 7.0);
    EXPECT_EQ(read.network.coordinates[3].y, 8.0);
    EXPECT_TRUE(read.network.coordinates[3].has_coordinates);
    EXPECT_EQ(read.standard_output, "");
}

TEST(SectionReaders, HeadersAreFoundInAnyLetterCase) {
    const ReadResult read = readFixture("headers_in_any_letter_case.inp");
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(ids(read.network.junctions), (Ids{"J1"}));
    EXPECT_EQ(ids(read.network.reservoirs), (Ids{"R1"}));
    EXPECT_EQ(ids(read.network.coordinates), (Ids{"J1", "R1"}));
    EXPECT_EQ(ids(read.network.pipes), (Ids{"P1"}));
    EXPECT_EQ(read.standard_error.find("Fatal error. no keyword [JUNCTIONS]"), std::string::npos);
    EXPECT_EQ(read.network.sections[15].keyword, "[TIMES]");
    EXPECT_EQ(read.network.sections[15].body, "[TIMES]\n;\n;\nDuration 0\n;\n;");
}

TEST(SectionReaders, AMisspeltHeaderIsMissing) {
    const ReadResult read = readFixture("misspelt_header.inp");
    EXPECT_EQ(read.status, 1);
    EXPECT_TRUE(read.network.junctions.empty());
    EXPECT_NE(read.standard_error.find("\n Reading junctions.." + missing("[JUNCTIONS]") + "\n Reading reservoirs.."),
              std::string::npos);
    // Its lines are not taken by the section before or after it.
    EXPECT_EQ(ids(read.network.reservoirs), (Ids{"R1"}));
    EXPECT_EQ(ids(read.network.coordinates), (Ids{"R1"}));
}

TEST(SectionReaders, ASectionEndsAtTheNextHeader) {
    const ReadResult read = readFixture("section_without_closing_blank_line.inp");
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(ids(read.network.junctions), (Ids{"J1", "J2"}));
    EXPECT_EQ(ids(read.network.pipes), (Ids{"P1"}));
    EXPECT_EQ(ids(read.network.coordinates), (Ids{"J1", "J2"}));
    EXPECT_TRUE(read.network.reservoirs.empty());
    EXPECT_EQ(read.network.sections[6].body, "[CONTROLS]\n;\n;\nLink P1 CLOSED AT TIME 2\n;\n;");
    EXPECT_EQ(read.network.sections[15].body, "[TIMES]\n;\n;\nDuration 24:00\n;\n;");
}

TEST(SectionReaders, BlankAndCommentLinesInsideASectionGiveNoRecord) {
    const ReadResult read = readFixture("blank_lines_inside_sections.inp");
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(ids(read.network.junctions), (Ids{"J1", "J2", "J3"}));
    EXPECT_EQ(read.network.junctions[2].demand, 3.0);
    EXPECT_EQ(read.network.junctions[2].pattern, "");
    // The capture keeps every line, the empty ones inside the section too.
    EXPECT_EQ(read.network.sections[6].body,
              "[CONTROLS]\n;\n;\nLink P1 OPEN AT TIME 1\n\n;comment after a blank line\n"
              "Link P1 CLOSED AT TIME 15\n;\n;");
}

TEST(SectionReaders, EverySectionOfARepeatedHeaderIsRead) {
    const ReadResult read = readFixture("repeated_headers.inp");
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(ids(read.network.junctions), (Ids{"J1", "J2"}));
    EXPECT_EQ(ids(read.network.pipes), (Ids{"P1", "P2"}));
}

TEST(SectionReaders, PumpAndValveParametersAndReservoirPatterns) {
    const ReadResult read = readFixture("pump_valve_parameters.inp");
    EXPECT_EQ(read.status, 0);
    ASSERT_EQ(read.network.reservoirs.size(), 3u);
    EXPECT_EQ(read.network.reservoirs[0].pattern, "Pat1");
    EXPECT_EQ(read.network.reservoirs[1].pattern, "Patab");
    EXPECT_EQ(read.network.reservoirs[2].pattern, "");
    EXPECT_EQ(read.network.reservoirs[1].head, 90.0);
    ASSERT_EQ(read.network.pumps.size(), 3u);
    EXPECT_EQ(read.network.pumps[0].parameters, "HEAD C1 ");
    EXPECT_EQ(read.network.pumps[1].parameters, "POWER 5.5 SPEED 1.2 ");
    EXPECT_EQ(read.network.pumps[2].parameters, "");
    EXPECT_EQ(read.network.pumps[1].start_id, "R2");
    EXPECT_EQ(read.network.pumps[1].end_id, "J1");
    ASSERT_EQ(read.network.valves.size(), 4u);
    EXPECT_EQ(read.network.valves[0].diameter, 300.0);
    EXPECT_EQ(read.network.valves[0].parameters, "PRV 50 0 ");
    EXPECT_EQ(read.network.valves[1].parameters, "TCV 2.5 ");
    EXPECT_EQ(read.network.valves[2].diameter, 100.0);
    EXPECT_EQ(read.network.valves[2].parameters, "");
    EXPECT_TRUE(std::isnan(read.network.valves[3].diameter));
}

TEST(SectionReaders, MissingFieldsGiveNaNAndEmptyTextsAndExtraFieldsAreDropped) {
    const ReadResult read = readFixture("fields_missing_from_lines.inp");
    EXPECT_EQ(read.status, 0);
    const auto& junctions = read.network.junctions;
    ASSERT_EQ(junctions.size(), 3u);
    EXPECT_EQ(junctions[0].pattern, "Pat1");
    EXPECT_EQ(junctions[1].elevation, 11.0);
    EXPECT_TRUE(std::isnan(junctions[1].demand));
    EXPECT_EQ(junctions[1].pattern, "");
    EXPECT_TRUE(std::isnan(junctions[2].elevation));
    ASSERT_EQ(read.network.reservoirs.size(), 1u);
    EXPECT_TRUE(std::isnan(read.network.reservoirs[0].head));
    const auto& tanks = read.network.tanks;
    ASSERT_EQ(tanks.size(), 2u);
    EXPECT_EQ(tanks[0].volume_curve, "Curve1");
    EXPECT_EQ(tanks[1].initial_level, 4.0);
    for (double value : {tanks[1].min_level, tanks[1].max_level, tanks[1].diameter, tanks[1].min_volume}) {
        EXPECT_TRUE(std::isnan(value));
    }
    const auto& pipes = read.network.pipes;
    ASSERT_EQ(pipes.size(), 3u);
    EXPECT_EQ(pipes[0].minor_loss, 0.5);
    EXPECT_EQ(pipes[0].status, "Closed");
    EXPECT_TRUE(std::isnan(pipes[1].roughness));
    EXPECT_TRUE(std::isnan(pipes[1].minor_loss));
    EXPECT_EQ(pipes[1].status, "");
    EXPECT_EQ(pipes[2].start_id, "J1");
    EXPECT_EQ(pipes[2].end_id, "");
    EXPECT_TRUE(std::isnan(pipes[2].length));
    ASSERT_EQ(read.network.pumps.size(), 1u);
    EXPECT_EQ(read.network.pumps[0].end_id, "");
    ASSERT_EQ(read.network.valves.size(), 1u);
    EXPECT_TRUE(std::isnan(read.network.valves[0].diameter));
    const auto& coordinates = read.network.coordinates;
    ASSERT_GE(coordinates.size(), 2u);
    EXPECT_EQ(coordinates[0].x, 1.0);
    EXPECT_TRUE(std::isnan(coordinates[0].y));
    EXPECT_TRUE(std::isnan(coordinates[1].x));
}

TEST(SectionReaders, LinesOfAnyLengthDoNotEndASection) {
    const ReadResult read = readFixture("long_lines_inside_sections.inp");
    EXPECT_EQ(read.status, 5);  // no reservoirs, tanks, coordinates, pumps or valves
    EXPECT_EQ(ids(read.network.junctions), (Ids{"J1", "J2"}));
    EXPECT_EQ(ids(read.network.pipes), (Ids{"P1", "P2", "P3", "P4"}));
    EXPECT_EQ(read.network.pipes[1].status, "Open");
    EXPECT_EQ(read.network.pipes[3].status, "Closed");
    const std::string& controls = read.network.sections[6].body;
    EXPECT_EQ(controls, "[CONTROLS]\n;\n;\nLink P1 OPEN AT TIME 1 ;" + std::string(600, 'y') +
                            "\nLink P1 CLOSED AT TIME 15\n;\n;");
}

TEST(ReadingPhase, AFileWithoutTheSevenHeadersGivesSevenMessagesInOrder) {
    const ReadResult read = readFixture("no_interpreted_headers.inp");
    EXPECT_EQ(read.status, 7);
    std::string expected;
    for (const char* keyword : {"[TAGS]", "[DEMANDS]", "[STATUS]", "[PATTERNS]", "[CURVES]", "[CONTROLS]", "[RULES]",
                                "[ENERGY]", "[EMITTERS]", "[QUALITY]", "[SOURCES]", "[REACTIONS]", "[REACTIONS]",
                                "[MIXING]", "[REPORT]", "[VERTICES]", "[LABELS]", "[BACKDROP]"}) {
        expected += missing(keyword);
    }
    expected += "\n Reading junctions.." + missing("[JUNCTIONS]");
    expected += "\n Reading reservoirs.." + missing("[RESERVOIRS]");
    expected += "\n Reading tanks.." + missing("[TANKS]");
    expected += "\n Reading nodes.." + missing("[COORDINATES]");
    expected += "\n <b><font  color=\"blue\">Fixing entries possibly missing in [COORDINATES]<b></font></b>\n";
    expected += "\n Reading pipes.." + missing("[PIPES]");
    expected += "\n Reading pumps.." + missing("[PUMPS]");
    expected += "\n Reading valves..\n" + missing("[VALVES]");
    EXPECT_EQ(read.standard_error, expected);
    EXPECT_EQ(read.standard_output, "");
    EXPECT_TRUE(read.network.junctions.empty());
    EXPECT_TRUE(read.network.coordinates.empty());
}

TEST(ReadingPhase, HostileBytesNeverCrash) {
    const std::string cases[] = {
        "",
        std::string("\0\0\0[PIPES]\0\n\0P1 \0 J1\n", 22),
        "\xEF\xBB\xBF[JUNCTIONS]\nJ1 1 1\n",
        "[",
        "[PIPES]",
        "[PIPES]\r",
        "\r\n\r\n[PIPES]\r\nP1 A B 1 2 3 4 Open\r\n",
        std::string(1 << 20, '['),
        "[JUNCTIONS]\n" + std::string(1 << 20, ','),
        "[COORDINATES]\nA 1e999999 -1e999999\n[JUNCTIONS]\nA\n",
    };
    for (const std::string& bytes : cases) {
        const ReadResult read = readBytes(bytes);
        EXPECT_GE(read.status, 0);
        EXPECT_LE(read.status, 7);
    }
    // CR LF ends: a header still matches, the data lose their CR.
    const ReadResult crlf = readBytes("\r\n\r\n[PIPES]\r\nP1 A B 1 2 3 4 Open\r\n");
    ASSERT_EQ(crlf.network.pipes.size(), 1u);
    EXPECT_EQ(crlf.network.pipes[0].status, "Open");
}

TEST(NetworkInputLoad, ReadsTheWholeFileOrReportsFalse) {
    testing::TempDir folder;
    NetworkInput input;
    EXPECT_FALSE(loadNetworkInput((folder / "absent.inp").string(), input));
    EXPECT_FALSE(loadNetworkInput(folder.path().string(), input));  // a directory
    const std::string bytes = std::string("[JUNCTIONS]\r\nJ1 1\0 2\n", 22) + std::string(200000, 'x');
    testing::writeFile(folder / "net.inp", bytes);
    ASSERT_TRUE(loadNetworkInput((folder / "net.inp").string(), input));
    EXPECT_EQ(input.bytes, bytes);
    EXPECT_EQ(input.position, 0u);
    testing::writeFile(folder / "empty.inp", "");
    ASSERT_TRUE(loadNetworkInput((folder / "empty.inp").string(), input));
    EXPECT_EQ(input.bytes, "");
}

}  // namespace
}  // namespace wdn
