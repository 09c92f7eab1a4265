#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "zones/zone_colouring.h"

namespace wdn {
namespace {

struct Graph {
    const char* name;
    size_t zones;
    std::vector<std::pair<int32_t, int32_t>> edges;
};

std::vector<ZonePair> pairsOf(const Graph& graph) {
    std::vector<ZonePair> pairs;
    for (const auto& [a, b] : graph.edges) pairs.push_back({a, b, 1, 0.0});
    return pairs;
}

Graph complete(const char* name, int32_t n) {
    Graph graph{name, size_t(n), {}};
    for (int32_t a = 0; a < n; ++a)
        for (int32_t b = a + 1; b < n; ++b) graph.edges.push_back({a, b});
    return graph;
}

// A grid of w x h zones, each touching its four neighbours and one diagonal, as zones of a
// street network do.
Graph grid(const char* name, int32_t w, int32_t h) {
    Graph graph{name, size_t(w * h), {}};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            if (x + 1 < w) graph.edges.push_back({y * w + x, y * w + x + 1});
            if (y + 1 < h) graph.edges.push_back({y * w + x, (y + 1) * w + x});
            if (x + 1 < w && y + 1 < h) graph.edges.push_back({y * w + x, (y + 1) * w + x + 1});
        }
    return graph;
}

// Neighbours never share a colour, on the screen as well as by index, whatever the graph:
// also when it needs more colours than the colour-blind-safe palette has.
TEST(ZoneColouring, NeighboursNeverShareAColour) {
    const std::vector<Graph> graphs = {
        {"no boundary links", 4, {}},
        {"path", 5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}},
        {"odd cycle", 5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}}},
        {"star with repeated pairs", 6, {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 0}, {0, 1}}},
        complete("nine all touching", 9),
        complete("twenty all touching", 20),
        grid("hundred zones on a grid", 10, 10),
    };
    for (const Graph& graph : graphs) {
        const std::vector<int32_t> colours = colourZones(graph.zones, pairsOf(graph));
        ASSERT_EQ(colours.size(), graph.zones) << graph.name;
        for (const auto& [a, b] : graph.edges) {
            EXPECT_NE(colours[a], colours[b]) << graph.name << ": zones " << a << " and " << b;
            EXPECT_NE(paletteColour(colours[a]), paletteColour(colours[b])) << graph.name;
        }
        EXPECT_EQ(colourZones(graph.zones, pairsOf(graph)), colours) << graph.name << ": same input, same colours";
    }
}

// Up to the nine colours of Tol's muted scheme every zone gets its own; a grid, which three
// colours would do, still spreads over all nine.
TEST(ZoneColouring, SpreadsOverThePreferredColours) {
    for (const Graph& graph : {Graph{"no boundary links", 9, {}}, grid("three by three", 3, 3)}) {
        const std::vector<int32_t> colours = colourZones(graph.zones, pairsOf(graph));
        EXPECT_EQ(std::set<int32_t>(colours.begin(), colours.end()), (std::set<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}))
            << graph.name;
    }
    const std::vector<int32_t> hundred = colourZones(100, pairsOf(grid("hundred", 10, 10)));
    EXPECT_EQ(*std::max_element(hundred.begin(), hundred.end()), 8) << "a grid needs no colour beyond the nine";
    std::set<std::string> shown;
    for (int32_t c = 0; c < 200; ++c) shown.insert(paletteColour(c));
    EXPECT_EQ(shown.size(), 200u) << "every index has a colour of its own";
}

}  // namespace
}  // namespace wdn
