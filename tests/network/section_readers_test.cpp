/*
 * Pins down which lines of a network text become records, what an incomplete line yields, and what
 * status and console text the reading leaves behind. The reading tests run the whole phase on a
 * fixture or on inline text, then compare tables, captured section bodies and messages. The status
 * is the number of headers not found among the seven interpreted sections, [JUNCTIONS] to
 * [VALVES]; captured sections do not count towards it. Indexes into sections follow the store
 * order, where 6 is [CONTROLS] and 15 is [TIMES]. The last test checks the loading of the bytes by
 * itself.
 */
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

// Keeps table order and duplicates, so one comparison with an Ids list checks the number of
// records, their names and their order together.
std::vector<std::string> ids(const auto& table) {
    std::vector<std::string> result;
    for (const auto& record : table) result.push_back(record.id);
    return result;
}

using Ids = std::vector<std::string>;

// The message opens with a line break and ends without one, so texts that follow each other on the
// error stream can be joined with a plain +.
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
    // The status above is still 0: a section that is there but gives no record is not a missing
    // one.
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
    // Index 3 is T1, as the identifier list above fixes the order.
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
    // The body opens with the keyword as the store spells it, not as the file does. Two ";" lines
    // follow it, then the section's own lines, then two more ";" lines, the last without a line
    // break.
    EXPECT_EQ(read.network.sections[15].body, "[TIMES]\n;\n;\nDuration 0\n;\n;");
}

// The engine knows a header by the start of the line's first word and reads nothing after
// [END]; the reader takes the same sections.
TEST(SectionReaders, HeadersAreKnownByTheirFirstWordUpToEnd) {
    struct Case {
        const char* label;
        std::string text;
        Ids pipes;
    };
    // "[PIPES]x" begins with the whole header and matches. "[PIPE]" differs at its sixth
    // character, "]" against "S", so its P1 line belongs to no section. "[end]ing" counts as
    // [END], which hides the [PIPES] section below it.
    const Case cases[] = {
        {"words after the header", "[PIPES] extra words\nP1 J1 J2\n", {"P1"}},
        {"a tab and a comment after it", "\t[Pipes]\tx ;c\nP1 J1 J2\n", {"P1"}},
        {"the header run on in its word", "[PIPES]x\nP1 J1 J2\n", {"P1"}},
        {"a shorter word", "[PIPE] extra\nP1 J1 J2\n", {}},
        {"a carriage return after it", "[PIPES]\r\r\nP1 J1 J2\n\r\r\n", {"P1"}},
        {"a section after [END]", "[PIPES]\nP1 J1 J2\n[END] here\n[PIPES]\nP2 J1 J2\n", {"P1"}},
        {"[END] in any case, run on", "[end]ing\n[PIPES]\nP2 J1 J2\n", {}},
    };
    for (const Case& c : cases) {
        // Three fields, an identifier and two end nodes, are enough for a pipe record. The other
        // interpreted headers are absent from these texts, so the status is not compared.
        const ReadResult read = readBytes(c.text);
        EXPECT_EQ(ids(read.network.pipes), c.pipes) << c.label;
    }
}

TEST(SectionReaders, AMisspeltHeaderIsMissing) {
    const ReadResult read = readFixture("misspelt_header.inp");
    EXPECT_EQ(read.status, 1);
    EXPECT_TRUE(read.network.junctions.empty());
    // One search over three joined pieces shows that the message stands directly between the two
    // progress lines, and that the reading goes on to the reservoirs after a header it cannot
    // find.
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
    // No reservoirs, yet the status is 0, since a header without records is enough.
    EXPECT_TRUE(read.network.reservoirs.empty());
    EXPECT_EQ(read.network.sections[6].body, "[CONTROLS]\n;\n;\nLink P1 CLOSED AT TIME 2\n;\n;");
    EXPECT_EQ(read.network.sections[15].body, "[TIMES]\n;\n;\nDuration 24:00\n;\n;");
}

TEST(SectionReaders, BlankAndCommentLinesInsideASectionGiveNoRecord) {
    const ReadResult read = readFixture("blank_lines_inside_sections.inp");
    EXPECT_EQ(read.status, 0);
    // " , ,\t," is no blank line: to the engine it is a junction named ",".
    EXPECT_EQ(ids(read.network.junctions), (Ids{"J1", "J2", ",", "J3"}));
    // J3 sits at index 3 because the record named "," takes up index 2.
    EXPECT_EQ(read.network.junctions[3].demand, 3.0);
    EXPECT_EQ(read.network.junctions[3].pattern, "");
    // The capture keeps every line, the empty ones inside the section too.
    EXPECT_EQ(read.network.sections[6].body,
              "[CONTROLS]\n;\n;\nLink P1 OPEN AT TIME 1\n\n;comment after a blank line\n"
              "Link P1 CLOSED AT TIME 15\n;\n;");
}

TEST(SectionReaders, EverySectionOfARepeatedHeaderIsRead) {
    const ReadResult read = readFixture("repeated_headers.inp");
    EXPECT_EQ(read.status, 0);
    // The records of a later section are appended to those of the earlier one in the same table,
    // in file order.
    EXPECT_EQ(ids(read.network.junctions), (Ids{"J1", "J2"}));
    EXPECT_EQ(ids(read.network.pipes), (Ids{"P1", "P2"}));
}

TEST(SectionReaders, PumpAndValveParametersAndReservoirPatterns) {
    const ReadResult read = readFixture("pump_valve_parameters.inp");
    EXPECT_EQ(read.status, 0);
    // The size checks are ASSERTs because the lines below index the tables; going on with a
    // shorter table would read past its end.
    ASSERT_EQ(read.network.reservoirs.size(), 3u);
    EXPECT_EQ(read.network.reservoirs[0].pattern, "Pat1");
    // A comma does not separate fields, so "Pata,b" stays one word.
    EXPECT_EQ(read.network.reservoirs[1].pattern, "Pata,b");
    EXPECT_EQ(read.network.reservoirs[2].pattern, "");
    EXPECT_EQ(read.network.reservoirs[1].head, 90.0);
    ASSERT_EQ(read.network.pumps.size(), 3u);
    // The fields after the two end nodes are joined with one space after each, so a filled text
    // ends in a space. A pump line without such fields gives an empty text, with no space.
    EXPECT_EQ(read.network.pumps[0].parameters, "HEAD C1 ");
    EXPECT_EQ(read.network.pumps[1].parameters, "POWER 5.5 SPEED 1.2 ");
    EXPECT_EQ(read.network.pumps[2].parameters, "");
    EXPECT_EQ(read.network.pumps[1].start_id, "R2");
    EXPECT_EQ(read.network.pumps[1].end_id, "J1");
    // The engine passes over a valve line without a diameter and a type (V3, V4).
    ASSERT_EQ(read.network.valves.size(), 2u);
    EXPECT_EQ(read.network.valves[0].diameter, 300.0);
    // The diameter goes to its own field, and the parameters start at the valve type.
    EXPECT_EQ(read.network.valves[0].parameters, "PRV 50 0 ");
    EXPECT_EQ(read.network.valves[1].parameters, "TCV 2.5 ");
}

// A missing number takes the value the engine gives it, never NaN; lines the engine passes
// over leave no record.
TEST(SectionReaders, MissingFieldsTakeTheEnginesValuesAndExtraFieldsAreDropped) {
    const ReadResult read = readFixture("fields_missing_from_lines.inp");
    EXPECT_EQ(read.status, 0);
    const auto& junctions = read.network.junctions;
    ASSERT_EQ(junctions.size(), 3u);
    EXPECT_EQ(junctions[0].pattern, "Pat1");
    EXPECT_EQ(junctions[1].elevation, 11.0);
    EXPECT_EQ(junctions[1].demand, 0.0);
    EXPECT_EQ(junctions[1].pattern, "");
    EXPECT_EQ(junctions[2].elevation, 0.0);
    // T2 has three fields: the engine makes a reservoir of it, with a head pattern.
    ASSERT_EQ(ids(read.network.reservoirs), (Ids{"R1", "T2"}));
    EXPECT_EQ(read.network.reservoirs[0].head, 0.0);
    // The three fields of the T2 line land as identifier, head 21 and pattern "4"; the last stays
    // text although it looks like a number.
    EXPECT_EQ(read.network.reservoirs[1].head, 21.0);
    EXPECT_EQ(read.network.reservoirs[1].pattern, "4");
    ASSERT_EQ(ids(read.network.tanks), (Ids{"T1"}));
    EXPECT_EQ(read.network.tanks[0].volume_curve, "Curve1");
    const auto& pipes = read.network.pipes;
    ASSERT_EQ(ids(pipes), (Ids{"P1", "P2"}));  // P3 lacks its end node
    EXPECT_EQ(pipes[0].minor_loss, 0.5);
    EXPECT_EQ(pipes[0].status, "Closed");
    EXPECT_EQ(pipes[1].roughness, 130.0);  // Hazen-Williams: no [OPTIONS] before the pipe
    EXPECT_EQ(pipes[1].minor_loss, 0.0);
    EXPECT_EQ(pipes[1].status, "");
    EXPECT_TRUE(read.network.pumps.empty());
    EXPECT_TRUE(read.network.valves.empty());
    // A coordinate line without both numbers is a node without coordinates to the engine.
    const auto& coordinates = read.network.coordinates;
    // A lower bound, because nodes that have no coordinate line are added behind the ones that
    // were read and can make the table longer.
    ASSERT_GE(coordinates.size(), 2u);
    for (size_t i : {0, 1}) {
        EXPECT_FALSE(coordinates[i].has_coordinates) << coordinates[i].id;
        EXPECT_EQ(coordinates[i].x, 0.0);  // the mean of no read position
    }
}

// The engine's values for a pipe line's missing numbers follow the flow units and the head
// loss formula of the [OPTIONS] lines above the line; a status may stand for the minor loss.
TEST(SectionReaders, MissingPipeNumbersFollowTheOptionsReadBeforeThem) {
    // P1 has no numbers, so its length, diameter and roughness come from the engine's values. P2
    // has "CV" where the minor loss would stand: it becomes the status and the minor loss stays 0.
    // P3 gives each field in its own place.
    const std::string pipes = "[PIPES]\nP1 J1 J2\nP2 J1 J2 50 6 100 CV\nP3 J1 J2 50 6 100 0.5 Closed\n";
    struct Case {
        const char* label;
        std::string text;
        double length, diameter, roughness;
    };
    // Length and diameter depend on the units alone: 330 and 10 for US units, 100 and 254 for SI,
    // where 254 mm are the same 10 inches. The roughness depends on the formula alone: 130 by
    // default, 0.0005 for D-W and 0.01 for C-M. "lpsx" still selects SI because it begins with
    // LPS. In the row with two [OPTIONS] sections, CFS replaces LPS before the pipes are reached,
    // so the US values return.
    const Case cases[] = {
        {"no options", pipes, 330, 10, 130},
        {"options after the pipes", pipes + "[OPTIONS]\nUnits LPS\nHeadloss D-W\n", 330, 10, 130},
        {"SI units before", "[OPTIONS]\nUnits CMH\n" + pipes, 100, 254, 130},
        {"words matched by their start, any case", "[options]\n units lpsx\n HEADLOSS c-m\n" + pipes, 100, 254, 0.01},
        {"Darcy-Weisbach, US units", "[OPTIONS]\nHeadloss D-W\nUnits GPM\n" + pipes, 330, 10, 0.0005},
        {"the last option line counts", "[OPTIONS]\nUnits LPS\n[OPTIONS]\nUnits CFS\n" + pipes, 330, 10, 130},
        {"options after [END] are not read", pipes + "[END]\n[OPTIONS]\nUnits LPS\n", 330, 10, 130},
    };
    for (const Case& c : cases) {
        const ReadResult read = testing::readBytes(c.text);
        const auto& p = read.network.pipes;
        // Ends the test at the first text with another number of pipes, as p[2] would then not be
        // there to read.
        ASSERT_EQ(p.size(), 3u) << c.label;
        EXPECT_EQ(p[0].length, c.length) << c.label;
        EXPECT_EQ(p[0].diameter, c.diameter) << c.label;
        EXPECT_EQ(p[0].roughness, c.roughness) << c.label;
        EXPECT_EQ(p[0].minor_loss, 0.0) << c.label;
        EXPECT_EQ(p[1].minor_loss, 0.0) << c.label;
        EXPECT_EQ(p[1].status, "CV") << c.label;
        EXPECT_EQ(p[2].minor_loss, 0.5) << c.label;
        EXPECT_EQ(p[2].status, "Closed") << c.label;
    }
}

TEST(SectionReaders, LinesOfAnyLengthDoNotEndASection) {
    const ReadResult read = readFixture("long_lines_inside_sections.inp");
    EXPECT_EQ(read.status, 5);  // no reservoirs, tanks, coordinates, pumps or valves
    EXPECT_EQ(ids(read.network.junctions), (Ids{"J1", "J2"}));
    EXPECT_EQ(ids(read.network.pipes), (Ids{"P1", "P2", "P3", "P4"}));
    EXPECT_EQ(read.network.pipes[1].status, "Open");
    EXPECT_EQ(read.network.pipes[3].status, "Closed");
    const std::string& controls = read.network.sections[6].body;
    // The capture does not cut a long line: the 600 characters of the comment come back whole, and
    // the next line is still part of the section.
    EXPECT_EQ(controls, "[CONTROLS]\n;\n;\nLink P1 OPEN AT TIME 1 ;" + std::string(600, 'y') +
                            "\nLink P1 CLOSED AT TIME 15\n;\n;");
}

TEST(ReadingPhase, AFileWithoutTheSevenHeadersGivesSevenMessagesInOrder) {
    const ReadResult read = readFixture("no_interpreted_headers.inp");
    EXPECT_EQ(read.status, 7);
    std::string expected;
    // These are 18 of the 22 stored entries; [TITLE], [TIMES], [OPTIONS] and [END] give no
    // message. [REACTIONS] stands twice because two entries carry that keyword and both report
    // when no section is found.
    for (const char* keyword : {"[TAGS]", "[DEMANDS]", "[STATUS]", "[PATTERNS]", "[CURVES]", "[CONTROLS]", "[RULES]",
                                "[ENERGY]", "[EMITTERS]", "[QUALITY]", "[SOURCES]", "[REACTIONS]", "[REACTIONS]",
                                "[MIXING]", "[REPORT]", "[VERTICES]", "[LABELS]", "[BACKDROP]"}) {
        expected += missing(keyword);
    }
    // The captured sections report first, then each interpreted section prints its progress line
    // followed by its own message.
    expected += "\n Reading junctions.." + missing("[JUNCTIONS]");
    expected += "\n Reading reservoirs.." + missing("[RESERVOIRS]");
    expected += "\n Reading tanks.." + missing("[TANKS]");
    expected += "\n Reading nodes.." + missing("[COORDINATES]");
    // This step runs between nodes and pipes even when [COORDINATES] is missing. With no node in
    // any table it adds nothing, so coordinates stays empty below.
    expected += "\n <b><font  color=\"blue\">Fixing entries possibly missing in [COORDINATES]<b></font></b>\n";
    expected += "\n Reading pipes.." + missing("[PIPES]");
    expected += "\n Reading pumps.." + missing("[PUMPS]");
    // The valves line ends with a line break of its own, unlike the six before it, which leaves an
    // empty line ahead of the message.
    expected += "\n Reading valves..\n" + missing("[VALVES]");
    EXPECT_EQ(read.standard_error, expected);
    EXPECT_EQ(read.standard_output, "");
    EXPECT_TRUE(read.network.junctions.empty());
    EXPECT_TRUE(read.network.coordinates.empty());
}

TEST(ReadingPhase, HostileBytesNeverCrash) {
    // The second text needs its explicit length: its first byte is NUL, so a string built from the
    // pointer alone would be empty. The 22 bytes take in the closing NUL of the literal. The two
    // long texts hold a mebibyte of one character, and 1e999999 lies beyond the range of a double.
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
        // The records are left open here; what must hold is that the reading returns and that its
        // status stays a count of at most seven headers.
        EXPECT_GE(read.status, 0);
        EXPECT_LE(read.status, 7);
    }
    // CR LF ends: a header still matches, the data lose their CR.
    const ReadResult crlf = readBytes("\r\n\r\n[PIPES]\r\nP1 A B 1 2 3 4 Open\r\n");
    ASSERT_EQ(crlf.network.pipes.size(), 1u);
    // The status is the last field of the line, so a carriage return left in place would show up
    // here as "Open\r".
    EXPECT_EQ(crlf.network.pipes[0].status, "Open");
}

TEST(NetworkInputLoad, ReadsTheWholeFileOrReportsFalse) {
    testing::TempDir folder;
    // One input serves all the loads on purpose of the last check: the empty file comes after the
    // long one, so bytes must be replaced by a load, not added to.
    NetworkInput input;
    EXPECT_FALSE(loadNetworkInput((folder / "absent.inp").string(), input));
    EXPECT_FALSE(loadNetworkInput(folder.path().string(), input));  // a directory
    // Holds a carriage return, a NUL and 200000 further bytes, so a load that translated line
    // ends, stopped at a NUL or kept just a first block would fail the comparison.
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
