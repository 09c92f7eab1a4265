/*
 * Checks that buildGraphArrays sums absolute link flows and junction demands over the hydraulic
 * steps of the toolkit, and what it reports when the toolkit warns or fails. A test puts a network
 * file into a temporary folder and reads it into graph tables. Where totals are compared,
 * independentTotals first runs the simulation itself, then sample runs the phase on the same
 * tables and expectTotals compares the two. The toolkit works on one open network at a time, so
 * the independent run closes its network before the phase opens its own. The phase writes the
 * totals into the graph it is given and the weights into separate arrays.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "graph/graph_phase.h"
#include "graph/real_to_integer.h"
#include "tests/graph/graph_checks.h"
#include "tests/graph/graph_reading.h"
#include "tests/support/test_support.h"
#include "toolkit/epanet2.h"

namespace wdn {
namespace {

namespace fs = std::filesystem;
using testing::copyInto;
using testing::fixturePath;
using testing::readGraph;
using testing::sharedNetworkPath;
using testing::TempDir;

// Has no line end, and the tests compare the whole error text with it, so a second warning or an
// added newline fails them.
const std::string toolkit_warning = "Warning EPANET Calls returned warnings!";

// The totals summed step by step with the calls as the sampling rules name them, every
// identifier looked up again at every step.
struct Totals {
    // Flows are summed in double and demands in float. The widths matter because expectTotals
    // compares for equality, and sums taken in another width could round differently.
    std::vector<double> flows;
    std::vector<float> demands;
    int steps = 0;
    bool any_code = false;  // some call after ENopen returned a warning or an error
};

// Both vectors follow the order of the graph's tables, not that of the toolkit, so entry e belongs
// to graph.edges[e]. Only the identifiers of the graph are read, so totals already stored in it
// have no influence.
Totals independentTotals(const fs::path& input, const GraphTables& graph, const fs::path& report) {
    Totals totals;
    totals.flows.assign(graph.edges.size(), 0.0);
    totals.demands.assign(graph.vertices.size(), 0.0f);
    EXPECT_EQ(ENopen(input.c_str(), report.c_str(), ""), 0) << input;
    // Folds every code into one flag, warnings and errors alike. The code of ENopen is not noted,
    // since it is expected to be 0.
    const auto note = [&](int code) { totals.any_code = totals.any_code || code != 0; };
    note(ENopenH());
    note(ENinitH(0));
    long time_step = 0;
    // The body runs before the first test of time_step, so a network with a single period still
    // gives one step, the one at time zero.
    do {
        long time = 0;
        note(ENrunH(&time));
        for (size_t e = 0; e < graph.edges.size(); ++e) {
            int index = 0;
            float flow = 0.0f;
            note(ENgetlinkindex(std::string(graph.edges[e].id.view()).c_str(), &index));
            note(ENgetlinkvalue(index, EN_FLOW, &flow));
            // The sign of a flow is its direction. With absolute values a link that carries 3 and
            // later -2 totals 5, where a plain sum would give 1.
            totals.flows[e] += std::fabs(flow);
        }
        for (size_t v = 0; v < graph.vertices.size(); ++v) {
            int index = 0;
            // EN_JUNCTION is 0, so a start value of 0 would pass for a junction if the type call
            // stored nothing.
            int type = -1;
            note(ENgetnodeindex(std::string(graph.vertices[v].id.view()).c_str(), &index));
            note(ENgetnodetype(index, &type));
            // Reservoirs and tanks keep their total of 0.
            if (type != EN_JUNCTION) continue;
            float demand = 0.0f;
            note(ENgetnodevalue(index, EN_DEMAND, &demand));
            // Unlike flows, demands keep their sign, so a junction that takes water in gets a
            // negative total.
            totals.demands[v] += demand;
        }
        ++totals.steps;
        // Cleared before the call, so that an ENnextH that fails without storing a step ends the
        // loop instead of repeating it with the previous step.
        time_step = 0;
        note(ENnextH(&time_step));
    } while (time_step > 0);
    // Releases the toolkit's network, which must happen before the phase under test opens the same
    // file.
    ENclose();
    return totals;
}

// Fixes everything but the two weight types. In the tests below nodal type 1 gives the truncated
// connected half length as vertex weight, and type 2 the truncated demand total.
RunParameters parametersFor(const fs::path& input, int32_t edge_weight_type, int32_t node_weight_type) {
    RunParameters parameters;
    parameters.input_name = input.string();
    parameters.nparts = 2;
    parameters.edge_weight_type = edge_weight_type;
    parameters.node_weight_type = node_weight_type;
    parameters.pump_diameter_factor = 1.0f;
    return parameters;
}

// The phase on `graph`, with what it wrote and the message of a status that ends the run,
// as the run shows them.
struct Sampled {
    Status status;
    GraphArrays arrays;
    std::string standard_error;
};

// Changes `graph` in place: its flow and demand totals are those of the phase afterwards. The
// session and the console live only for this call, so each call starts with fresh ones.
Sampled sample(const RunParameters& parameters, GraphTables& graph) {
    Sampled sampled;
    EngineSession session;
    RecordingConsole console;
    sampled.status = buildGraphArrays(parameters, graph, sampled.arrays, session, console);
    // Warnings come first and the final message after them. A successful run adds nothing here,
    // which lets tests compare with an empty text or the bare warning.
    sampled.standard_error = console.errors + sampled.status.message;
    return sampled;
}

// Compares without tolerance, which works because both sides add the same toolkit values.
// `expected` must come from a graph with the same tables in the same order, as entries are matched
// by index.
void expectTotals(const GraphTables& graph, const Totals& expected, const std::string& label) {
    for (size_t e = 0; e < graph.edges.size(); ++e) {
        EXPECT_EQ(graph.edges[e].flow, expected.flows[e]) << label << " link " << graph.edges[e].id;
    }
    for (size_t v = 0; v < graph.vertices.size(); ++v) {
        EXPECT_EQ(graph.vertices[v].demand, expected.demands[v]) << label << " node " << graph.vertices[v].id;
    }
}

// Searches from the front and returns the first match, or -1 when there is none. The tests use the
// result directly as an index, so the name must be in the table.
int32_t edgeNamed(const GraphTables& graph, const std::string& id) {
    for (size_t e = 0; e < graph.edges.size(); ++e) {
        if (graph.edges[e].id == id) return static_cast<int32_t>(e);
    }
    return -1;
}

TEST(HydraulicSampling, OnePeriodGivesTheValuesAtTimeZero) {
    TempDir folder;
    const fs::path input = copyInto(fixturePath("single_period_closed_pipe.inp"), folder.path());
    GraphTables graph = readGraph(input);
    const Totals expected = independentTotals(input, graph, folder / "independent.rpt");
    // The literal flows and demands further down are those of one period; with more steps the
    // totals would be multiples or mixtures of them.
    ASSERT_EQ(expected.steps, 1);
    ASSERT_FALSE(expected.any_code);
    graph.edges[0].flow = 99.0;  // totals start again from 0
    graph.vertices[1].demand = 99.0f;

    const Sampled sampled = sample(parametersFor(input, 1, 2), graph);
    EXPECT_TRUE(sampled.status.ok());
    EXPECT_EQ(sampled.status.exit_status, ExitStatus::success);
    EXPECT_EQ(sampled.standard_error, "");
    expectTotals(graph, expected, "one period");
    // The report name is the input name with "rpt" appended and no dot between, here
    // single_period_closed_pipe.inprpt.
    EXPECT_TRUE(fs::is_regular_file(input.string() + "rpt"));

    // What the water does: R1 feeds all demands, P4 is closed, J2 takes water in.
    EXPECT_NEAR(graph.edges[edgeNamed(graph, "P1")].flow, 5.0, 1e-4);
    // The engine solves iteratively in floating point, so the hand-worked values are compared with
    // a tolerance. The closed pipe is compared with exactly 0.
    EXPECT_NEAR(graph.edges[edgeNamed(graph, "P2")].flow, 2.5, 1e-4);
    EXPECT_NEAR(graph.edges[edgeNamed(graph, "P3")].flow, 4.0, 1e-4);
    EXPECT_EQ(graph.edges[edgeNamed(graph, "P4")].flow, 0.0);
    ASSERT_EQ(graph.vertices[0].id, "R1");
    EXPECT_EQ(graph.vertices[0].demand, 0.0f);
    EXPECT_NEAR(graph.vertices[2].demand, -1.5f, 1e-4f);

    // Nodal weight type 2: the demand totals truncated, the reservoir 0, J2 negative.
    ASSERT_EQ(sampled.arrays.vwgt.size(), graph.vertices.size());
    for (size_t v = 0; v < graph.vertices.size(); ++v) {
        EXPECT_EQ(sampled.arrays.vwgt[v], truncateToInt32(graph.vertices[v].demand)) << graph.vertices[v].id;
    }
    // The total is about -1.5, and truncation goes toward zero. Rounding down would give -2.
    EXPECT_EQ(sampled.arrays.vwgt[2], -1);
    testing::expectValidSymmetricArrays(sampled.arrays, graph.vertices.size(), "one period");
}

TEST(HydraulicSampling, TotalsOfTheSharedNetworksCountEveryStepOnce) {
    for (const std::string& name : testing::sharedNetworkNames()) {
        TempDir folder;
        const fs::path input = copyInto(sharedNetworkPath(name), folder.path());
        GraphTables graph = readGraph(input);
        const Totals expected = independentTotals(input, graph, folder / "independent.rpt");
        // The number of steps depends on the network, so only the step at time zero is required.
        EXPECT_GE(expected.steps, 1) << name;
        const Sampled sampled = sample(parametersFor(input, 0, 1), graph);
        EXPECT_TRUE(sampled.status.ok()) << name;
        // However many calls return a code, the warning is expected once; without any code the
        // error text must be empty.
        EXPECT_EQ(sampled.standard_error, expected.any_code ? toolkit_warning : "") << name;
        expectTotals(graph, expected, name);
        // Guards against an empty comparison: if both sides had summed nothing, expectTotals would
        // still pass.
        double flow_sum = 0.0;
        for (const Edge& edge : graph.edges) flow_sum += edge.flow;
        EXPECT_GT(flow_sum, 0.0) << name;
        EXPECT_TRUE(fs::is_regular_file(input.string() + "rpt")) << name;
        testing::expectValidSymmetricArrays(sampled.arrays, graph.vertices.size(), name);
        for (size_t v = 0; v < graph.vertices.size(); ++v) {
            EXPECT_EQ(sampled.arrays.vwgt[v], truncateToInt32(graph.vertices[v].connected_half_length)) << name;
        }
    }
}

// The toolkit numbers nodes and links in the order of the file, which the tables need not
// follow: sections in another order, nodes whose coordinates come last or in reverse. The
// totals must not depend on it.
TEST(HydraulicSampling, TotalsDoNotDependOnTheOrderOfTheTables) {
    // Net3 with its coordinate and pipe lines in reverse order.
    const auto reversedSections = [](const std::string& text) {
        // Data lines of a section to be reversed wait in `held` until the next header or the end
        // of the text, and are then written last to first.
        std::string out;
        std::vector<std::string> held;
        bool reversing = false;
        size_t at = 0;
        while (at < text.size()) {
            // The last line may lack a line feed. find then gives npos, which min turns into the
            // text size, and the next `at` lies past the end and stops the loop.
            const size_t end = std::min(text.find('\n', at), text.size());
            const std::string line = text.substr(at, end - at);
            at = end + 1;
            if (!line.empty() && line[0] == '[') {
                // Must come before the header is written, or the held lines would land in the next
                // section.
                for (auto it = held.rbegin(); it != held.rend(); ++it) out += *it + "\n";
                held.clear();
                reversing = line.rfind("[COORDINATES]", 0) == 0 || line.rfind("[PIPES]", 0) == 0;
                out += line + "\n";
            } else if (reversing && !line.empty() && line[0] != ';' && line.find_first_not_of(" \t\r") != std::string::npos) {
                // Comments and blank lines are not held, so they move ahead of the data: ";ID",
                // "A", "B" becomes ";ID", "B", "A".
                held.push_back(line);
            } else {
                out += line + "\n";
            }
        }
        // Needed when the text ends inside a reversed section, with no header after it to write
        // the held lines.
        for (auto it = held.rbegin(); it != held.rend(); ++it) out += *it + "\n";
        return out;
    };
    struct Case {
        std::string label;
        std::string text;
    };
    std::vector<Case> cases;
    cases.push_back({"fixture", testing::readFile(fixturePath("links_and_nodes_out_of_file_order.inp"))});
    cases.push_back({"Net3 reversed", reversedSections(testing::readFile(sharedNetworkPath("Net3.inp")))});
    for (const Case& c : cases) {
        TempDir folder;
        const fs::path input = folder / "network.inp";
        testing::writeFile(input, c.text);
        GraphTables graph = readGraph(input);
        const Totals expected = independentTotals(input, graph, folder / "independent.rpt");
        const Sampled sampled = sample(parametersFor(input, 0, 1), graph);
        ASSERT_TRUE(sampled.status.ok()) << c.label;
        EXPECT_EQ(sampled.standard_error, expected.any_code ? toolkit_warning : "") << c.label;
        expectTotals(graph, expected, c.label);
    }
}

// Tables that disagree with the file the toolkit reads: a link that the toolkit does not know
// and that names an unknown node, and a coordinate record twice.
TEST(HydraulicSampling, UnknownIdentifiersWarnOnceAndAddNothing) {
    TempDir folder;
    const fs::path input = copyInto(sharedNetworkPath("Net1.inp"), folder.path());
    // The edit changes the tables only, not the file on disk, so the toolkit knows nothing of the
    // added pipe. Node 22 already has a record in the file, which makes the added one its second.
    GraphTables graph = readGraph(input, [](NetworkTables& network) {
        Pipe pipe;
        pipe.id = "NOT-IN-FILE";
        pipe.start_id = "10";
        pipe.end_id = "NOWHERE";
        pipe.length = 10;
        pipe.diameter = 8;
        network.pipes.push_back(pipe);
        network.coordinates.push_back({"22", 1.0, 2.0, true});
    });
    const Sampled sampled = sample(parametersFor(input, 1, 2), graph);
    EXPECT_TRUE(sampled.status.ok());
    // The order is fixed too: the toolkit's warning first, then links, then nodes. The later
    // warnings bring their own leading newline, since the first one ends without any.
    EXPECT_EQ(sampled.standard_error,
              toolkit_warning +
                  "\nWarning: 1 links name a node without coordinates and are left out of the partitioning"
                  "\nWarning: 1 nodes have more than one coordinate record; only the first carries their links");
    EXPECT_EQ(graph.edges[edgeNamed(graph, "NOT-IN-FILE")].flow, 0.0);
    const int32_t first = findVertex(graph, "22");
    // The added record came last in the coordinate table and is the last vertex, while findVertex
    // gives the earlier one.
    const Vertex& repeated = graph.vertices.back();
    ASSERT_EQ(repeated.id, "22");
    // Without this check the equality below could hold as 0 against 0.
    EXPECT_NE(repeated.demand, 0.0f);
    // Both vertices of the repeated identifier carry the full demand; it is not shared out between
    // them.
    EXPECT_EQ(repeated.demand, graph.vertices[first].demand);
    testing::expectValidSymmetricArrays(sampled.arrays, graph.vertices.size(), "edited Net1");
}

TEST(HydraulicSampling, UnsolvableStepsWarnOnceWithoutLineEnd) {
    TempDir folder;
    const fs::path input = copyInto(fixturePath("hydraulics_do_not_converge.inp"), folder.path());
    GraphTables graph = readGraph(input);
    const Sampled sampled = sample(parametersFor(input, 1, 1), graph);
    // Steps that cannot be solved are warnings to the phase, so the run goes on and succeeds.
    EXPECT_TRUE(sampled.status.ok());
    EXPECT_EQ(sampled.standard_error, toolkit_warning);
}

TEST(HydraulicSampling, ANetworkTheToolkitCannotOpenEndsTheRun) {
    TempDir folder;
    const fs::path rejected = copyInto(fixturePath("undefined_node_in_pipes.inp"), folder.path());
    // The engine opens these and refuses them when the hydraulics are opened.
    testing::writeFile(folder / "empty.inp", "");
    testing::writeFile(folder / "no_nodes.inp", "[TITLE]\nnothing\n\n[JUNCTIONS]\n\n[PIPES]\n\n[END]\n");
    const struct {
        const char* label;
        fs::path input;
        // Whether a report file is expected once the engine has closed; a missing input leaves
        // none.
        bool report_created;
    } cases[] = {
        {"undefined node", rejected, true},
        {"missing file", folder / "missing.inp", false},
        {"empty file", folder / "empty.inp", true},
        {"sections without nodes", folder / "no_nodes.inp", true},
    };
    for (const auto& c : cases) {
        GraphTables graph;
        // A missing file cannot be read into tables, so that case runs the phase on an empty
        // graph.
        if (fs::exists(c.input)) graph = readGraph(c.input);
        const Sampled sampled = sample(parametersFor(c.input, 1, 1), graph);
        EXPECT_FALSE(sampled.status.ok()) << c.label;
        EXPECT_EQ(sampled.status.exit_status, ExitStatus::toolkit_error) << c.label;
        // The message is the same whether the file is refused at opening or only when the
        // hydraulics are opened. It starts with a newline and ends without one.
        EXPECT_EQ(sampled.standard_error, "\nCould not open the file :" + c.input.string() + "\n(Fatal Error!)")
            << c.label;
    }
    // A report reaches its name when the engine closes it.
    ENclose();
    for (const auto& c : cases) EXPECT_EQ(fs::is_regular_file(c.input.string() + "rpt"), c.report_created) << c.label;
}

}  // namespace
}  // namespace wdn
