/*
 * Tests the zone assessment's building blocks one by one, from text to figures, against results
 * worked out by hand. Tables are parsed from strings or read with fixture networks into a
 * ZoneModel, whose links are marked as boundary before measureZones, chooseInlets and
 * measureAfterClosing fill the figures of each zone. That order matters: the later steps write
 * into the LinkRoles and ZoneFigures that the earlier ones made. Hydraulic results are built by
 * hand, so a check can be made to fail for one known cause. Resilience, number formats and
 * command-line options are tested without a model.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/clock_text.h"
#include "tests/support/test_support.h"
#include "zones/resilience.h"
#include "zones/zone_assessment.h"
#include "zones/zone_options.h"
#include "zones/zone_run.h"
#include "zones/zone_table.h"

namespace wdn {
namespace {

using testing::fixturePath;

// Seven tab-separated column names. The rows appended to it below end in a further tab, so the
// parser has to accept an empty eighth field.
constexpr const char* header = "D#ID\tC#elevation\tC#base_demand\tC#xx\tC#yy\tD#type\tD#zone\n";

// One table text and the verdict expected of parseZoneTable.
struct TableCase {
    const char* name;
    std::string contents;
    bool accepted;
    // Left empty for accepted tables, whose message is not looked at.
    const char* message_part;  // expected in the message of a rejected table
};

TEST(ZoneTable, AcceptsWhatTheToolWritesAndRejectsTheRest) {
    const std::vector<TableCase> cases = {
        {"as written", std::string(header) + "J1\t0\t0\t0\t0\t201\t3\t\nJ2\t0\t0\t0\t0\t201\t0\t\n\n\n", true, ""},
        {"CR LF and columns in another order", "D#zone\tD#ID\r\n1\tJ1\r\n-2\tJ2\r\n", true, ""},
        {"no zone column", "D#ID\tC#xx\nJ1\t0\n", false, "has no column D#zone"},
        {"no identifier column", "D#zone\n1\n", false, "has no column D#ID"},
        {"fractional zone", std::string(header) + "J1\t0\t0\t0\t0\t201\t1.5\t\n", false, "line 2: the zone \"1.5\""},
        {"word as zone", std::string(header) + "J1\t0\t0\t0\t0\t201\tzero\t\n", false, "\"zero\" is not an integer"},
        {"empty zone", std::string(header) + "J1\t0\t0\t0\t0\t201\t\t\n", false, "\"\" is not an integer"},
        {"zone beyond 32 bits", std::string(header) + "J1\t0\t0\t0\t0\t201\t99999999999\t\n", false, "not an integer"},
        {"short row", std::string(header) + "J1\t0\n", false, "line 2: the row has no value in column D#zone"},
        {"header only", std::string(header) + "\n\n", false, "holds no node"},
        {"rows of type 0 only", std::string(header) + "label\t0\t0\t0\t0\t0\t0\t\n", false, "holds no node"},
        {"empty file", "", false, "holds no node"},
    };
    for (const TableCase& c : cases) {
        ZoneTable table;
        const Status parsed = parseZoneTable("t.nodes.txt", c.contents, table);
        const std::string& error = parsed.message;
        EXPECT_EQ(parsed.ok(), c.accepted) << c.name;
        if (c.accepted) continue;
        EXPECT_NE(error.find(c.message_part), std::string::npos) << c.name << ": " << error;
        // rfind with position 0 is a test for a prefix: the message has to begin with the
        // program's name and the file name that was passed in.
        EXPECT_EQ(error.rfind("wdnzones: t.nodes.txt", 0), 0u) << c.name << ": " << error;
    }
    // The reordered table is parsed again to look at its values. D#ID is its last column, so the
    // identifier would read "J2\r" if the CR were not removed, and zone and identifier would be
    // swapped if columns were taken by position.
    ZoneTable table;
    ASSERT_TRUE(parseZoneTable("t", "D#zone\tD#ID\r\n1\tJ1\r\n-2\tJ2\r\n", table).ok());
    ASSERT_EQ(table.rows.size(), 2u);
    EXPECT_EQ(table.rows[1].id, "J2");
    EXPECT_EQ(table.rows[1].zone, -2);
    // Without a column D#type no row can count as type 0, so both rows are kept.
    EXPECT_EQ(table.type_zero_rows, 0);

    // Rows of type 0 are counted and left out, whatever their zone; other types stay.
    ASSERT_TRUE(parseZoneTable("t", std::string(header) + "J1\t0\t0\t0\t0\t201\t1\t\nX\t0\t0\t0\t0\t0\tnone\t\n"
                                    "T1\t0\t0\t0\t0\t203\t0\t\nY\t0\t0\t0\t0\t0\t2\t\n",
                               table)
                    .ok());
    // The table still held two rows from the parse before, so a size of 2 also shows that parsing
    // replaces the earlier content instead of adding to it. The zone "none" of row X raises no
    // error because its type excludes the row first.
    ASSERT_EQ(table.rows.size(), 2u);
    EXPECT_EQ(table.rows[1].id, "T1");
    EXPECT_EQ(table.type_zero_rows, 2);
}

// Reads a fixture network together with its node table. The check is an EXPECT because an ASSERT
// cannot be used in a function that returns a value; after a failed read the test therefore goes
// on with whatever the model holds.
ZoneModel loadModel(const std::string& network, const std::string& table) {
    ZoneModel model;
    QuietConsole quiet;
    const Status read = readZoneModel(fixturePath(network).string(), fixturePath(table).string(), model, quiet);
    EXPECT_TRUE(read.ok()) << read.message;
    return model;
}

TEST(ZoneModelMatching, NamesTheMissingAndTheUnknownNodes) {
    testing::TempDir dir;
    // J3 and J4 lack a row; X1 and x2 name nothing (identifiers are case-sensitive).
    std::string contents = header;
    // Nine rows for nine nodes, so comparing counts alone would find nothing wrong. The row j3
    // matters on both sides: J3 stays without a row, and j3 names no node.
    for (const char* id : {"R1", "J1", "J2", "j3", "X1", "J5", "J6", "J7", "J8"})
        contents += std::string(id) + "\t0\t0\t0\t0\t201\t0\t\n";
    testing::writeFile(dir / "t.nodes.txt", contents);
    ZoneModel model;
    QuietConsole quiet;
    const Status read = readZoneModel(fixturePath("zones_two_loops.inp").string(), (dir / "t.nodes.txt").string(), model, quiet);
    const std::string& error = read.message;
    EXPECT_FALSE(read.ok());
    // Both lists are expected in the same message, so one run shows everything that has to be
    // corrected in the table.
    EXPECT_NE(error.find("2 nodes of the network are missing from the node table: \"J3\", \"J4\"\n"), std::string::npos)
        << error;
    EXPECT_NE(error.find("2 rows of the node table name no node of the network: \"j3\", \"X1\"\n"), std::string::npos)
        << error;
}

TEST(ZoneModelMatching, ListsOnlyTheFirstFewNames) {
    ZoneModel model = loadModel("zones_two_loops.inp", "zones_two_loops.nodes.txt");
    ZoneTable table;
    // With a row for R1 alone, 8 of the 9 nodes are left over. The message gives the full count
    // but names five of them, then an ellipsis.
    table.rows.push_back({"R1", 0, 2});
    const Status assigned = assignZones(table, "t", model);
    const std::string& error = assigned.message;
    EXPECT_FALSE(assigned.ok());
    EXPECT_NE(error.find("8 nodes of the network are missing from the node table: \"J1\", \"J2\", \"J3\", \"J4\", "
                         "\"J5\", ...\n"),
              std::string::npos)
        << error;
}

TEST(ZoneModelMatching, ReadsZonesCoordinatesAndVertices) {
    const ZoneModel model = loadModel("zones_two_loops.inp", "zones_two_loops.nodes.txt");
    ASSERT_EQ(model.nodes.size(), 9u);
    ASSERT_EQ(model.links.size(), 10u);
    EXPECT_EQ(model.zone_labels, (std::vector<int32_t>{0, 1}));
    // The junctions J1 to J8 take positions 0 to 7 and the reservoir follows at 8. The tests below
    // rely on this when they address J5 as position 4.
    EXPECT_EQ(model.nodes[8].id, "R1");
    EXPECT_EQ(model.nodes[8].kind, NodeKind::reservoir);
    EXPECT_EQ(model.nodes[4].zone, 1);  // J5
    EXPECT_DOUBLE_EQ(model.nodes[4].position.x, 40.0);
    const ZoneLink& joining = model.links[5];
    EXPECT_EQ(joining.id, "PJ");
    // Just the bend between the two end nodes is stored as a vertex; the positions of the ends
    // come from the nodes.
    ASSERT_EQ(joining.vertices.size(), 1u);
    EXPECT_DOUBLE_EQ(joining.vertices[0].y, 12.0);
}

// Two loops joined by PJ; zone 0 holds the reservoir and the left loop. By hand, with one
// unit edge per link: m = 10; zone 0 has 5 links inside and degree sum 1+3+3+2+2 = 11,
// zone 1 has 4 links inside and degree sum 3+2+2+2 = 9, so
// Q = (5/10 - (11/20)^2) + (4/10 - (9/20)^2) = 0.5 - 0.3025 + 0.4 - 0.2025 = 0.395.
TEST(ZoneStructure, TwoLoopsJoinedByOnePipe) {
    const ZoneModel model = loadModel("zones_two_loops.inp", "zones_two_loops.nodes.txt");
    LinkRoles roles;
    findBoundaryLinks(model, roles);
    // One flag per link, in link order. PJ at index 5 is the one link whose ends lie in different
    // zones.
    EXPECT_EQ(roles.boundary, (std::vector<char>{0, 0, 0, 0, 0, 1, 0, 0, 0, 0}));
    const std::vector<ZoneFigures> zones = measureZones(model, roles);
    ASSERT_EQ(zones.size(), 2u);
    EXPECT_EQ(zones[0].components, 1);
    EXPECT_EQ(zones[1].components, 1);
    EXPECT_EQ(zones[0].sources(), 1);
    EXPECT_EQ(zones[1].sources(), 0);
    EXPECT_EQ(zones[0].boundary_links, 1);
    // 500 m inside zone 0, 400 m inside zone 1, and half of PJ's 200 m to each.
    EXPECT_DOUBLE_EQ(zones[0].pipe_length, 600.0);
    EXPECT_DOUBLE_EQ(zones[1].pipe_length, 500.0);
    EXPECT_DOUBLE_EQ(zones[0].base_demand, 4.0);
    const std::vector<ZonePair> pairs = countZonePairs(model, roles);
    // The two zones form one pair, not one for each direction.
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].links, 1);
    EXPECT_DOUBLE_EQ(pairs[0].diameter_sum, 150.0);
    EXPECT_NEAR(modularity(model), 0.395, 1e-12);
}

TEST(ZoneStructure, ModularityOfOneZoneIsZeroAndOfSingletonsNegative) {
    ZoneModel model = loadModel("zones_two_loops.inp", "zones_two_loops.nodes.txt");
    for (ZoneNode& node : model.nodes) node.zone = 0;
    // The labels are changed together with the nodes' zones, so that the model stays consistent.
    // With everything in one zone, all 10 links are inside and the degree sum is 20: Q = 10/10 -
    // (20/20)^2 = 0.
    model.zone_labels = {0};
    EXPECT_NEAR(modularity(model), 0.0, 1e-12);
    // Every node alone: no link inside, Q = -sum (k_i / 2m)^2 = -(1+9+9+4+4+9+4+4+4)/400 = -0.12.
    model.zone_labels.clear();
    for (size_t i = 0; i < model.nodes.size(); ++i) {
        model.nodes[i].zone = static_cast<int32_t>(i);
        model.zone_labels.push_back(static_cast<int32_t>(i));
    }
    EXPECT_NEAR(modularity(model), -0.12, 1e-12);
}

// Zone 1 is loop B (on PJ) and loop C (on PK): two pieces, two inlets to choose from.
TEST(ZoneStructure, ZoneInTwoPiecesAndTheChoiceOfInlets) {
    const ZoneModel model = loadModel("zones_three_loops.inp", "zones_three_loops.nodes.txt");
    LinkRoles roles;
    findBoundaryLinks(model, roles);
    // Not const, because chooseInlets writes each zone's inlets into these figures.
    std::vector<ZoneFigures> zones = measureZones(model, roles);
    EXPECT_EQ(zones[0].components, 1);
    EXPECT_EQ(zones[1].components, 2);

    // Mean flows, positive from start to end: PJ (index 5) 4 into zone 1, PK (index 10) 8.
    std::vector<double> flow(model.links.size(), 0.0);
    flow[5] = 4.0;
    flow[10] = 8.0;
    // The number of feeds is an upper limit per zone, and the inlets are listed from the largest
    // inflow down. With one feed PK (8) is kept and PJ (4) closed; with two the order is 10, 5;
    // asking for five still gives the two that exist.
    struct InletCase {
        int feeds;
        std::vector<int32_t> inlets_of_zone_1;
    };
    for (const InletCase& c : std::vector<InletCase>{{0, {}}, {1, {10}}, {2, {10, 5}}, {5, {10, 5}}}) {
        // The same roles and zones go through every round, so each call has to clear the choice of
        // the one before. A closed flag left over from 0 feeds would fail the round with 1.
        chooseInlets(model, flow, c.feeds, roles, zones);
        EXPECT_EQ(zones[1].inlets, c.inlets_of_zone_1) << c.feeds;
        EXPECT_TRUE(zones[0].inlets.empty()) << "outflows are never inlets";
        EXPECT_EQ(roles.closed[5], c.feeds < 2) << c.feeds;
        EXPECT_EQ(roles.closed[10], c.feeds < 1) << c.feeds;
    }

    // A reversed flow feeds the start's zone; equal inflows keep the earlier link.
    flow[5] = -3.0;
    // Both links now carry 3 from zone 1 into zone 0, which may keep one feed. PJ wins the tie by
    // its lower index, and PK, being no zone's inlet, is marked -1.
    flow[10] = -3.0;
    chooseInlets(model, flow, 1, roles, zones);
    EXPECT_EQ(zones[0].inlets, (std::vector<int32_t>{5}));
    EXPECT_EQ(roles.inlet_of[5], 0);
    EXPECT_EQ(roles.inlet_of[10], -1);

    // With PJ closed, loop B (J5 to J8) is cut off from the reservoir.
    std::vector<char> open(model.links.size(), 1);
    // Reachability depends on these flags alone, not on the roles chosen above. PK stays open, so
    // loop C of the same zone is still reached.
    open[5] = 0;
    const std::vector<char> reached = reachFromSources(model, open);
    for (size_t i = 0; i < model.nodes.size(); ++i) {
        // Identifiers compare as text, so a longer one such as J51 would also fall between J5 and
        // J8. The length test keeps such names out.
        const bool in_loop_b = model.nodes[i].id >= "J5" && model.nodes[i].id <= "J8" && model.nodes[i].id.size() == 2;
        EXPECT_EQ(reached[i] != 0, !in_loop_b) << model.nodes[i].id;
    }
}

// By hand: a reservoir of head 60 gives 10 L/s (Q H = 600); a pump lifts 5 L/s by 20 m
// (100); demands: a junction of 8 L/s at head 40 and elevation 10, a filling tank of 7 L/s
// at head 30 and bottom 20. With a required pressure of 5 m:
// delivered = 8*40 + 7*30 = 530; required = 8*(10+5) + 7*(20+5) = 295;
// index = (530 - 295) / (700 - 295) = 235 / 405.
TEST(Resilience, TodiniIndexByHand) {
    ResilienceStep step;
    step.delivered = 8 * 40 + 7 * 30;
    // Elevation and demand are summed apart, so the required power can be worked out for any
    // pressure p as demand_elevation + p * demand_total. For p = 5 that is 220 + 5 * 15 = 295; for
    // p = 40 it is 820, more than the 700 supplied, which leaves the index undefined.
    step.demand_elevation = 8 * 10 + 7 * 20;
    step.demand_total = 15;
    step.supplied = 600 + 100;
    EXPECT_NEAR(resilienceIndex(step, 5.0), 235.0 / 405.0, 1e-12);
    // The supply no larger than the required power: undefined.
    EXPECT_TRUE(std::isnan(resilienceIndex(step, 40.0)));

    // Over a run: steps weighted by length; undefined steps left out; equal weights when
    // no step has a length (a single-period run).
    ResilienceStep other = step;
    other.delivered = 295 + 0.5 * 405;  // index 0.5
    step.weight = 3600;
    other.weight = 1800;
    ResilienceStep undefined;
    undefined.weight = 7200;
    // 3600 s and 1800 s weigh 2 to 1. The undefined step must drop out of the sum of weights as
    // well: if its 7200 s counted, the divisor would be 7 instead of 3.
    EXPECT_NEAR(runResilience({step, other, undefined}, 5.0), (235.0 / 405.0 * 2 + 0.5) / 3, 1e-12);
    step.weight = other.weight = 0;
    EXPECT_NEAR(runResilience({step, other}, 5.0), (235.0 / 405.0 + 0.5) / 2, 1e-12);
    EXPECT_TRUE(std::isnan(runResilience({undefined}, 5.0)));
}

// A run in which every junction of the two-loop model asks for 1 and gets it at 30.
HydraulicResult sufficientRun(const ZoneModel& model) {
    HydraulicResult run;
    const size_t nodes = model.nodes.size();
    // The reservoir keeps a request of 0, so it adds nothing to its zone's delivered share. The
    // completed flag is left at its default, which the cases below rely on as meaning a finished
    // run.
    run.mean_requested.assign(nodes, 0.0);
    run.mean_delivered.assign(nodes, 0.0);
    for (size_t i = 0; i < nodes; ++i)
        if (model.nodes[i].kind == NodeKind::junction) run.mean_requested[i] = run.mean_delivered[i] = 1.0;
    run.min_pressure.assign(nodes, 30.0);
    run.min_pressure_time.assign(nodes, 0);
    run.low_pressure.assign(nodes, 0);
    run.unsupplied.assign(nodes, 0);
    return run;
}

// One disturbance of an otherwise sufficient pair of runs, and what zone 1 should then show. The
// changes are lambdas without captures, since only those convert to a plain function pointer.
struct CheckCase {
    const char* name;
    void (*change)(HydraulicResult& before, HydraulicResult& after, std::vector<char>& reached);
    // In the order connected, supplied, pressure_kept, delivered.
    ZoneChecks zone_1;  // expected; zone 0 passes every check throughout
    // Junctions of zone 1 with low pressure after closing, and how many of those had enough
    // before. Only the second number makes the pressure check fail: a junction that was low
    // already counts 1 and 0, and the check passes.
    int32_t low_pressure, met_before;
};

// Zone 1 of the two loops is J5 to J8, node positions 4 to 7.
TEST(ZoneChecksAfterClosing, EachCheckFailsForItsOwnCause) {
    const ZoneModel model = loadModel("zones_two_loops.inp", "zones_two_loops.nodes.txt");
    LinkRoles roles;
    findBoundaryLinks(model, roles);
    // The delivered share is taken over the whole zone, so J5 at 0.998 gives (0.998 + 3) / 4 =
    // 0.9995, which passes, and J5 at 0.992 gives 0.998, which fails; the limit lies between them.
    // A node cut off from the sources fails "supplied", not "connected", which concerns the zone's
    // own pieces. After a failed run the three checks that need its results fail, and no
    // low-pressure junctions are counted.
    const std::vector<CheckCase> cases = {
        {"all kept", [](HydraulicResult&, HydraulicResult&, std::vector<char>&) {}, {true, true, true, true}, 0, 0},
        {"J5 falls below the requirement",
         [](HydraulicResult&, HydraulicResult& after, std::vector<char>&) { after.low_pressure[4] = 1; },
         {true, true, false, true}, 1, 1},
        {"J5 was below it already",
         [](HydraulicResult& before, HydraulicResult& after, std::vector<char>&) {
             before.low_pressure[4] = after.low_pressure[4] = 1;
         },
         {true, true, true, true}, 1, 0},
        {"J6 gets no water at some step",
         [](HydraulicResult&, HydraulicResult& after, std::vector<char>&) { after.unsupplied[5] = 1; },
         {true, false, true, true}, 0, 0},
        {"J7 cut off", [](HydraulicResult&, HydraulicResult&, std::vector<char>& reached) { reached[6] = 0; },
         {true, false, true, true}, 0, 0},
        {"99.95 % delivered",
         [](HydraulicResult&, HydraulicResult& after, std::vector<char>&) { after.mean_delivered[4] = 0.998; },
         {true, true, true, true}, 0, 0},
        {"99.8 % delivered",
         [](HydraulicResult&, HydraulicResult& after, std::vector<char>&) { after.mean_delivered[4] = 0.992; },
         {true, true, true, false}, 0, 0},
        {"the run after closing failed",
         [](HydraulicResult&, HydraulicResult& after, std::vector<char>&) { after.completed = false; },
         {true, false, false, false}, 0, 0},
    };
    for (const CheckCase& c : cases) {
        // Measured anew for each case, because measureAfterClosing writes its checks and counts
        // into the figures and a result of the previous case could hide a fault.
        std::vector<ZoneFigures> zones = measureZones(model, roles);
        HydraulicResult before = sufficientRun(model);
        HydraulicResult after = sufficientRun(model);
        std::vector<char> reached(model.nodes.size(), 1);
        c.change(before, after, reached);
        measureAfterClosing(model, before, after, reached, zones);
        const ZoneChecks& got = zones[1].checks;
        EXPECT_EQ(got.connected, c.zone_1.connected) << c.name;
        EXPECT_EQ(got.supplied, c.zone_1.supplied) << c.name;
        EXPECT_EQ(got.pressure_kept, c.zone_1.pressure_kept) << c.name;
        EXPECT_EQ(got.delivered, c.zone_1.delivered) << c.name;
        EXPECT_EQ(zones[1].low_pressure_junctions, c.low_pressure) << c.name;
        EXPECT_EQ(zones[1].low_pressure_met_before, c.met_before) << c.name;
        // A failed run affects the whole network, so zone 0 is not held to passing in that case.
        EXPECT_TRUE(zones[0].checks.all() || !after.completed) << c.name;
    }
}

// A zone in two pieces fails "connected" whatever the runs give; a zone that asks for no
// water has no delivered share and passes the delivery check.
TEST(ZoneChecksAfterClosing, PiecesAndZonesWithoutDemand) {
    const ZoneModel model = loadModel("zones_three_loops.inp", "zones_three_loops.nodes.txt");
    LinkRoles roles;
    findBoundaryLinks(model, roles);
    std::vector<ZoneFigures> zones = measureZones(model, roles);
    HydraulicResult before = sufficientRun(model);
    HydraulicResult after = sufficientRun(model);
    for (size_t i = 0; i < model.nodes.size(); ++i)
        if (model.nodes[i].zone == 0) after.mean_requested[i] = after.mean_delivered[i] = 0.0;
    // Every node is marked as reached, so the failure of "connected" can come only from the two
    // pieces that measureZones counted.
    measureAfterClosing(model, before, after, std::vector<char>(model.nodes.size(), 1), zones);
    EXPECT_FALSE(zones[1].checks.connected);
    EXPECT_TRUE(zones[1].checks.supplied && zones[1].checks.pressure_kept && zones[1].checks.delivered);
    EXPECT_TRUE(std::isnan(zones[0].delivered_after));
    EXPECT_TRUE(zones[0].checks.delivered);
    // Each junction of zone 1 asks for 1 and gets 1, so the share is exactly 1.
    EXPECT_DOUBLE_EQ(zones[1].delivered_after, 1.0);
}

TEST(ZoneFiguresHelpers, ImbalanceAndFormats) {
    // The expected 1.5 equals the largest value, 3, over the mean, 2. Values that are all zero
    // give no ratio, so the result is NaN.
    EXPECT_DOUBLE_EQ(imbalance({1.0, 2.0, 3.0}), 1.5);
    EXPECT_TRUE(std::isnan(imbalance({0.0, 0.0})));
    EXPECT_EQ(formatClock(0), "0:00:00");
    // Hours run on past 24 instead of starting a new day, and minutes and seconds are padded to
    // two digits.
    EXPECT_EQ(formatClock(36 * 3600 + 5 * 60 + 7), "36:05:07");
    EXPECT_EQ(formatFigure(12.3456789), "12.3457");
    EXPECT_EQ(formatFigure(no_value), "n/a");
}

// Arguments after the program's name and what they should parse to. The options are compared for
// an assessment only and error_part for misuse only; help and version are judged by the command
// alone.
struct OptionCase {
    std::vector<const char*> arguments;
    ZoneCommand command;
    int feeds;
    double min_pressure;
    const char* prefix;
    const char* error_part;
    bool check = false;
};

TEST(ZoneCommandLine, OptionsOperandsAndMisuse) {
    // Without --output the prefix is the table's path less its ending: "d/n.inp.nodes.txt" gives
    // "d/n.inp" and "t.txt" gives "t", while the dot in the folder "d.x" is left alone. Options
    // may stand before, between or after the operands, and "--" makes "--odd.inp" an operand. A
    // required pressure of 0 means that none was given; a given one starts at 0.1, and "nan" is
    // refused although number parsers commonly accept it.
    const std::vector<OptionCase> cases = {
        {{"n.inp", "d/n.inp.nodes.txt"}, ZoneCommand::assess, 1, 0.0, "d/n.inp", ""},
        {{"--feeds", "2", "n.inp", "t.txt", "--min-pressure=20.5"}, ZoneCommand::assess, 2, 20.5, "t", ""},
        {{"n.inp", "d.x/table", "--output", "out/p"}, ZoneCommand::assess, 1, 0.0, "out/p", ""},
        {{"n.inp", "d.x/table"}, ZoneCommand::assess, 1, 0.0, "d.x/table", ""},
        {{"n.inp", "t", "--help"}, ZoneCommand::help, 1, 0.0, "", ""},
        {{"--version"}, ZoneCommand::version, 1, 0.0, "", ""},
        {{"n.inp"}, ZoneCommand::misuse, 1, 0.0, "", "expected a network file and a node table"},
        {{"n.inp", "t", "extra"}, ZoneCommand::misuse, 1, 0.0, "", "expected a network file"},
        {{"n.inp", "t", "--feeds", "-1"}, ZoneCommand::misuse, 1, 0.0, "", "invalid number of feeds"},
        {{"n.inp", "t", "--feeds", "2x"}, ZoneCommand::misuse, 1, 0.0, "", "'2x'"},
        {{"n.inp", "t", "--min-pressure", "nan"}, ZoneCommand::misuse, 1, 0.0, "", "invalid required pressure"},
        {{"n.inp", "t", "--min-pressure=-5"}, ZoneCommand::misuse, 1, 0.0, "", "a number from 0.1 up): '-5'"},
        {{"n.inp", "t", "--min-pressure=0.05"}, ZoneCommand::misuse, 1, 0.0, "", "'0.05'"},
        {{"n.inp", "t", "--min-pressure=0.1"}, ZoneCommand::assess, 1, 0.1, "t", ""},
        {{"n.inp", "t", "--check"}, ZoneCommand::assess, 1, 0.0, "t", "", true},
        {{"n.inp", "t", "--output"}, ZoneCommand::misuse, 1, 0.0, "", "requires an argument -- '--output'"},
        {{"n.inp", "t", "--colour"}, ZoneCommand::misuse, 1, 0.0, "", "unrecognized option '--colour'"},
        {{"--", "--odd.inp", "t"}, ZoneCommand::assess, 1, 0.0, "t", ""},
    };
    for (const OptionCase& c : cases) {
        // The first element is the program's name, as main receives it. No null pointer ends this
        // array, so the parser has to stop at the count it is given.
        std::vector<const char*> argv = {"wdnzones"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        // Fresh options for each case, so that the defaults, such as 1 feed, are tested and not
        // values left from the previous command line.
        ZoneOptions options;
        std::string error;
        const ZoneCommand command = parseZoneOptions(static_cast<int>(argv.size()), argv.data(), options, error);
        const std::string label = c.arguments.empty() ? "" : c.arguments.back();
        EXPECT_EQ(command, c.command) << label;
        if (command == ZoneCommand::misuse) {
            EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
        }
        // For the other commands the options carry no expectation; the table's figures there are
        // fillers.
        if (command != ZoneCommand::assess) continue;
        EXPECT_EQ(options.feeds, c.feeds) << label;
        EXPECT_DOUBLE_EQ(options.min_pressure, c.min_pressure) << label;
        EXPECT_EQ(options.output_prefix, c.prefix) << label;
        EXPECT_EQ(options.check, c.check) << label;
    }
}

}  // namespace
}  // namespace wdn
