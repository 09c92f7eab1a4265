#pragma once

// What the table tests share: a fresh working folder (EPANET reserves its temporary names
// in the working directory, so anything left behind shows), and the graph of the layout
// fixture as a run leaves it before the writers.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "graph/graph_steps.h"
#include "tests/graph/graph_reading.h"
#include "tests/support/test_support.h"
#include "toolkit/engine.h"

namespace wdn::testing {

class InFolder {
public:
    InFolder() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(folder_.path()); }
    ~InFolder() {
        shutdownToolkit();
        std::filesystem::current_path(previous_);
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;
    const std::filesystem::path& path() const { return folder_.path(); }
    std::filesystem::path operator/(const std::string& name) const { return folder_ / name; }

private:
    TempDir folder_;
    std::filesystem::path previous_;
};

inline std::set<std::string> folderEntries(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// table_layout.inp copied into `folder`: its graph with the flow and demand totals of its
// single period, and zones set by hand (R1 0, J1 1, J2 1, J3 0, J4 2).
struct LayoutFixture {
    std::filesystem::path input;
    GraphTables graph;
};

inline LayoutFixture layoutFixture(const std::filesystem::path& folder) {
    LayoutFixture fixture;
    fixture.input = copyInto(fixturePath("table_layout.inp"), folder);
    fixture.graph = readGraph(fixture.input);
    EngineSession session;
    RecordingConsole recorded;
    const Status sampled = sampleHydraulics(fixture.input.string(), fixture.graph, session, recorded);
    EXPECT_TRUE(sampled.ok());
    EXPECT_EQ(recorded.errors, "") << "the fixture's hydraulics must run without warnings";
    const int32_t zones[] = {0, 1, 1, 0, 2};
    EXPECT_EQ(fixture.graph.vertices.size(), std::size(zones));
    for (size_t v = 0; v < fixture.graph.vertices.size() && v < std::size(zones); ++v)
        fixture.graph.vertices[v].zone = zones[v];
    return fixture;
}

}  // namespace wdn::testing
