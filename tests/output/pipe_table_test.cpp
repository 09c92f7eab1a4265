// The pipe table: its exact bytes for the layout fixture, the end lookup, and the ways the
// writer can fail.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "graph/graph_steps.h"
#include "output/tables.h"
#include "output/writers.h"
#include "tests/output/pipe_table_support.h"

namespace wdn {
namespace {

using testing::InFolder;
using testing::readFile;

const std::string header =
    "D#ID\tC#length\tC#diameter\tD#type\tC#flow\tD#start_id\tD#end_id\tD#start_zone \tD#end_zone\t"
    "C#xx1\tC#yy1\tC#xx2\tC#yy2\n";

// Both steps of the writer, with what it wrote and the message of its status, as the run
// shows them.
struct Written {
    Status status;
    std::string console;
};

Written write(const std::string& table_name, const std::string& input_name, const GraphTables& graph) {
    Written written;
    EngineSession session;
    PipeTableWriting writing = startPipeTable(table_name, input_name, session);
    RecordingConsole console;
    written.status = finishPipeTable(writing, graph, console);
    written.console = console.errors + written.status.message;
    return written;
}

// Written out by hand from the layout rules: flows are the demands beyond each link of the
// tree (J1 0.1, J2 2.5, J3 -1.5, J4 4), summed in double from the engine's floats and
// written with all their digits; the pump has the mean pipe diameter (factor 1), pumps
// and valves length 0; J4 got the mean position of the others.
TEST(PipeTable, ExactLayoutOfTheFixture) {
    InFolder folder;
    const testing::LayoutFixture fixture = testing::layoutFixture(folder.path());
    const std::string table = (folder / "table_layout.inp.pipes.txt").string();
    const Written written = write(table, fixture.input.string(), fixture.graph);
    EXPECT_TRUE(written.status.ok());
    EXPECT_EQ(written.console, "");
    EXPECT_EQ(readFile(table), header +
                                   "P1\t1000.5\t300\t101\t5.100000858306885\tR1\tJ1\t0\t1\t0\t0\t12500004\t10\t\n"
                                   "P2\t250\t150\t101\t4\tJ3\tJ4\t0\t2\t40\t-30.25\t3125016\t0.0625\t\n"
                                   "PU1\t0\t225\t103\t5.000000953674316\tJ1\tJ2\t1\t1\t12500004\t10\t20\t20.5\t\n"
                                   "V1\t0\t200\t102\t2.5000014305114746\tJ2\tJ3\t1\t0\t20\t20.5\t40\t-30.25\t\n"
                                   "\n\n");
}

TEST(PipeTable, NoLinksGiveTheHeaderAndTwoEmptyLines) {
    InFolder folder;
    testing::LayoutFixture fixture = testing::layoutFixture(folder.path());
    fixture.graph.edges.clear();
    const std::string table = (folder / "empty.pipes.txt").string();
    EXPECT_TRUE(write(table, fixture.input.string(), fixture.graph).status.ok());
    EXPECT_EQ(readFile(table), header + "\n\n");
}

// Standard input replaced by a pipe holding a few characters whose writing end stays open:
// a read would take one of them (or wait for ever once they were gone).
class StandardInputPipe {
public:
    StandardInputPipe() {
        saved_ = dup(STDIN_FILENO);
        EXPECT_EQ(pipe(ends_), 0);
        EXPECT_EQ(::write(ends_[1], "xyz", 3), 3);
        dup2(ends_[0], STDIN_FILENO);
    }
    ~StandardInputPipe() {
        dup2(saved_, STDIN_FILENO);
        close(saved_);
        close(ends_[0]);
        close(ends_[1]);
    }
    std::string unread() {
        fcntl(ends_[0], F_SETFL, O_NONBLOCK);
        char buffer[8];
        const ssize_t count = read(ends_[0], buffer, sizeof buffer);
        return count > 0 ? std::string(buffer, static_cast<size_t>(count)) : std::string();
    }

private:
    int saved_ = -1;
    int ends_[2] = {-1, -1};
};

// The first vertex of an identifier, compared exactly, gives a link end its zone and
// position; an end without one is reported, gets zone -1 and empty position fields, and
// the table goes on. The pause waits for a key only at a terminal.
TEST(PipeTable, LinkEndsAreLookedUpByIdentifier) {
    InFolder folder;
    const testing::LayoutFixture fixture = testing::layoutFixture(folder.path());
    GraphTables graph;
    const struct {
        const char* id;
        double x;
        double y;
        int32_t zone;
    } vertices[] = {{"A", 1.5, 2.5, 3}, {"a", 7, 8, 4}, {"A", 100, 200, 5}, {"B", -1, -2, 6}};
    for (const auto& v : vertices) {
        Vertex vertex;
        vertex.id = v.id;
        vertex.x = v.x;
        vertex.y = v.y;
        vertex.zone = v.zone;
        graph.vertices.push_back(vertex);
    }
    buildVertexIndex(graph);
    const struct {
        const char* id;
        const char* start;
        const char* end;
    } edges[] = {{"E0", "A", "B"}, {"E1", "a", "Missing"}, {"E2", "Gone", "a"}, {"E3", "b", "B"}};
    for (const auto& e : edges) {
        Edge edge;
        edge.id = e.id;
        edge.start_id = e.start;
        edge.end_id = e.end;
        edge.length = 10;
        edge.diameter = 100;
        edge.type = link_type_pipe;
        edge.flow = 1;
        graph.edges.push_back(edge);
    }
    const std::string table = (folder / "ends.pipes.txt").string();
    StandardInputPipe input;
    const Written written = write(table, fixture.input.string(), graph);
    EXPECT_EQ(input.unread(), "xyz") << "standard input is no terminal: nothing is read";
    EXPECT_TRUE(written.status.ok());
    EXPECT_EQ(written.console,
              "I could not find the junction corressponding to n2 of pipe index 1\n Press any key..\n"
              "I could not find the junction corressponding to n1 of pipe index 2\n Press any key..\n"
              "I could not find the junction corressponding to n1 of pipe index 3\n Press any key..\n");
    EXPECT_EQ(readFile(table), header +
                                   "E0\t10\t100\t101\t1\tA\tB\t3\t6\t1.5\t2.5\t-1\t-2\t\n"
                                   "E1\t10\t100\t101\t1\ta\tMissing\t4\t-1\t7\t8\t\t\t\n"
                                   "E2\t10\t100\t101\t1\tGone\ta\t-1\t4\t\t\t7\t8\t\n"
                                   "E3\t10\t100\t101\t1\tb\tB\t-1\t6\t\t\t-1\t-2\t\n"
                                   "\n\n");
    EXPECT_EQ(endpointVertex(graph, 0, true), 0);
    EXPECT_EQ(endpointVertex(graph, 0, false), 3);
}

// The toolkit must open the input again; when it cannot, the run ends with exit status 5
// and the table holds its header alone.
TEST(PipeTable, ToolkitThatCannotOpenTheInputEndsTheRun) {
    InFolder folder;
    const testing::LayoutFixture fixture = testing::layoutFixture(folder.path());
    const std::string missing = (folder / "gone.inp").string();
    const std::string table = (folder / "gone.inp.pipes.txt").string();
    const Written written = write(table, missing, fixture.graph);
    EXPECT_EQ(written.status.exit_status, ExitStatus::toolkit_error);
    EXPECT_EQ(written.console, "\nCould not open the file :" + missing + "\n(Fatal Error!)");
    EXPECT_EQ(readFile(table), header);
}

TEST(PipeTable, TableThatCannotBeOpenedOrWritten) {
    InFolder folder;
    const testing::LayoutFixture fixture = testing::layoutFixture(folder.path());
    const std::string directory = (folder / "taken.pipes.txt").string();
    std::filesystem::create_directory(directory);
    Written written = write(directory, fixture.input.string(), fixture.graph);
    EXPECT_EQ(written.status.exit_status, ExitStatus::file_error);
    EXPECT_EQ(written.console, "\nCould not open the file :" + directory + "\n(Fatal Error!)");

    // The disk fills up: the table keeps its older contents.
    const std::string full = (folder / "full.pipes.txt").string();
    testing::writeFile(full, "older table\n");
    {
        const testing::FileSizeLimit full_disk(200);  // less than the table
        written = write(full, fixture.input.string(), fixture.graph);
    }
    EXPECT_EQ(written.status.exit_status, ExitStatus::file_error);
    EXPECT_EQ(written.console, "\nCould not write the file :" + full + "\n(Fatal Error!)");
    EXPECT_EQ(readFile(full), "older table\n");
}

}  // namespace
}  // namespace wdn
