// The node table: its exact bytes for the layout fixture, its rows for odd vertex tables,
// and the ways the writer can fail.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "output/writers.h"
#include "tests/output/pipe_table_support.h"

namespace wdn {
namespace {

using testing::readFile;
using testing::TempDir;

const std::string header = "D#ID\tC#elevation\tC#base_demand\tC#xx\tC#yy\tD#type\tD#zone\n";

// The writer's status, and its message as the run shows it.
struct Written {
    Status status;
    std::string console;
};

Written write(const std::string& table_name, const GraphTables& graph) {
    Written written;
    written.status = writeNodeTable(table_name, graph);
    written.console = written.status.message;
    return written;
}

// Written out by hand: vertices in coordinate order, the completed J4 last at the mean
// position; the reservoir shows its head and demand 0; the float demand 0.1 as 0.1, the
// double positions with all their digits.
TEST(NodeTable, ExactLayoutOfTheFixture) {
    testing::InFolder folder;
    const testing::LayoutFixture fixture = testing::layoutFixture(folder.path());
    const std::string table = (folder / "table_layout.inp.nodes.txt").string();
    const Written written = write(table, fixture.graph);
    EXPECT_TRUE(written.status.ok());
    EXPECT_EQ(written.console, "");
    EXPECT_EQ(readFile(table), header +
                                   "R1\t100\t0\t0\t0\t202\t0\t\n"
                                   "J1\t10\t0.1\t12500004\t10\t201\t1\t\n"
                                   "J2\t12.5\t2.5\t20\t20.5\t201\t1\t\n"
                                   "J3\t8\t-1.5\t40\t-30.25\t201\t0\t\n"
                                   "J4\t1.2345e-05\t4\t3125016\t0.0625\t201\t2\t\n"
                                   "\n\n");
}

// Every vertex is a row: two with one identifier give two rows, and a coordinate that names
// no node keeps the type and elevation the graph left it.
TEST(NodeTable, RowsOfOddVertexTables) {
    TempDir folder;
    const std::string table = (folder / "odd.nodes.txt").string();
    EXPECT_TRUE(write(table, GraphTables{}).status.ok());
    EXPECT_EQ(readFile(table), header + "\n\n");

    GraphTables graph;
    for (const char* id : {"N", "N", "label"}) {
        Vertex vertex;
        vertex.id = id;
        vertex.type = graph.vertices.empty() ? node_type_tank : 0;
        vertex.elevation = 1e-7;
        vertex.x = -12345678;
        vertex.y = 0.5;
        vertex.demand = -2.75f;
        vertex.zone = static_cast<int32_t>(graph.vertices.size());
        graph.vertices.push_back(vertex);
    }
    EXPECT_TRUE(write(table, graph).status.ok());
    EXPECT_EQ(readFile(table), header +
                                   "N\t1e-07\t-2.75\t-12345678\t0.5\t203\t0\t\n"
                                   "N\t1e-07\t-2.75\t-12345678\t0.5\t0\t1\t\n"
                                   "label\t1e-07\t-2.75\t-12345678\t0.5\t0\t2\t\n"
                                   "\n\n");
}

TEST(NodeTable, TableThatCannotBeOpenedOrWritten) {
    TempDir folder;
    GraphTables graph;
    graph.vertices.resize(100);  // a table larger than the room left on the disk below
    const std::string directory = (folder / "taken.nodes.txt").string();
    std::filesystem::create_directory(directory);
    Written written = write(directory, graph);
    EXPECT_EQ(written.status.exit_status, ExitStatus::file_error);
    EXPECT_EQ(written.console, "\nCould not open the file :" + directory + "\n(Fatal Error!)");

    // The disk fills up: the table keeps its older contents.
    const std::string full = (folder / "full.nodes.txt").string();
    testing::writeFile(full, "older table\n");
    {
        const testing::FileSizeLimit full_disk(512);  // less than the table
        written = write(full, graph);
    }
    EXPECT_EQ(written.status.exit_status, ExitStatus::file_error);
    EXPECT_EQ(written.console, "\nCould not write the file :" + full + "\n(Fatal Error!)");
    EXPECT_EQ(testing::readFile(full), "older table\n");
}

}  // namespace
}  // namespace wdn
