/*
 * Puts an identifier type that keeps up to 15 bytes inline and longer texts on the heap through
 * construction, copying, moving, assignment and comparison. A shared list of boundary texts feeds
 * the first test, whose results go through one helper. The later tests cover equality between
 * near-identical texts, a growing vector, and vertex lookup and link ends in the graph tables. The
 * tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/compact_id.h"
#include "graph/graph_phase.h"
#include "graph/graph_steps.h"
#include "tests/graph/network_builder.h"

namespace wdn {
namespace {

// Gives 16 * 256 = 4096 bytes. The counter is an int because an 8-bit one would wrap before
// reaching 256 and the loop would never end.
std::string everyByte() {
    std::string text;
    for (int repeat = 0; repeat < 16; ++repeat)
        for (int byte = 0; byte < 256; ++byte) text.push_back(static_cast<char>(byte));
    return text;
}

// Around the 15 bytes held inline, and bytes that the layout itself uses: the byte that marks
// a heap identifier, NUL and the room count's values.
struct TextCase {
    const char* label;
    // Owned with its length, so a NUL inside stays part of the expected text.
    std::string text;
};

// The texts with a NUL inside pass their lengths, 5 and 17, because construction from the bare
// literal would stop at the NUL. The UTF-8 text has 12 characters but 15 bytes, so it too fills
// the inline space.
std::vector<TextCase> textCases() {
    return {
        {"empty", ""},
        {"one byte", "J"},
        {"14 bytes", std::string(14, 'a')},
        {"15 bytes, inline and full", "ABCDEFGHIJKLMNO"},
        {"15 bytes ending in the heap mark", std::string(14, 'x') + '\x7f'},
        {"15 bytes of room counts", std::string("\x0f\x0e\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d")},
        {"16 bytes, on the heap", "ABCDEFGHIJKLMNOP"},
        {"a NUL inside, inline", std::string("J1\0J2", 5)},
        {"a NUL inside, on the heap", std::string("0123456789\0abcdef", 17)},
        {"UTF-8", "Zürich-Süd-Ø"},
        {"every byte, 4096 bytes", everyByte()},
    };
}

// Uses EXPECT rather than ASSERT, so one wrong text is reported and the remaining cases still run.
void expectHolds(const CompactId& id, const std::string& text, const std::string& label) {
    EXPECT_EQ(id.view(), text) << label;
    EXPECT_EQ(id.size(), text.size()) << label;
    EXPECT_EQ(id.empty(), text.empty()) << label;
    EXPECT_TRUE(id == text) << label;
}

TEST(CompactId, HoldsEveryTextExactlyThroughCopiesMovesAndAssignments) {
    const std::vector<TextCase> cases = textCases();
    for (const TextCase& c : cases) {
        const CompactId id(std::string_view(c.text));
        expectHolds(id, c.text, c.label);
        expectHolds(CompactId(c.text), c.text, std::string(c.label) + ", from a std::string");
        const CompactId copy(id);
        expectHolds(copy, c.text, std::string(c.label) + ", copied");
        // Moves from a second copy, because id must keep its text for the assignments below.
        CompactId source(id);
        const CompactId moved(std::move(source));
        expectHolds(moved, c.text, std::string(c.label) + ", moved");
        // A moved-from identifier must read as empty, which is stricter than the "valid but
        // unspecified" state the standard library promises for its own types.
        expectHolds(source, "", std::string(c.label) + ", moved from");
        // Runs the 11 texts over each other, 121 ordered pairs, so inline and heap contents
        // replace one another in both directions.
        for (const TextCase& other : cases) {
            const std::string label = std::string(c.label) + " over " + other.label;
            CompactId target(other.text);
            target = id;
            expectHolds(target, c.text, label + ", copy-assigned");
            CompactId moving(id);
            CompactId moved_onto(other.text);
            moved_onto = std::move(moving);
            expectHolds(moved_onto, c.text, label + ", move-assigned");
            expectHolds(moving, "", label + ", moved from");
        }
        CompactId self(id);
        // The reference avoids the warning some compilers give for a plain self = self. An
        // assignment that released its buffer before reading the source would lose the longer
        // texts here.
        const CompactId& alias = self;
        self = alias;
        expectHolds(self, c.text, std::string(c.label) + ", assigned to itself");
    }
}

TEST(CompactId, ComparesAllBytesOfIdentifiersThatSharePrefixes) {
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"J1", "J1", true},
        {"J1", "J10", false},
        {"J10", "J1", false},
        {"", "J", false},
        {"ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNOP", false},
        {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOQ", false},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", true},
        {"j1", "J1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompactId(c.a) == c.b, c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(CompactId(c.a) == CompactId(c.b), c.equal) << c.a << " / " << c.b;
        // Puts the std::string on the left, so the comparison must work in both operand orders.
        EXPECT_EQ(std::string(c.b) == CompactId(c.a), c.equal) << c.a << " / " << c.b;
    }
}

// A table of a million records grows by moving its identifiers: none may be lost or shared.
TEST(CompactId, SurvivesTheGrowthOfItsTable) {
    std::vector<CompactId> ids;
    std::vector<std::string> texts;
    for (int i = 0; i < 5000; ++i) {
        // Lengths run from 1 byte (i = 0) to 43 (39 letters and "4999"), crossing the inline limit
        // again and again. The number at the end makes each text unique, so swapped identifiers
        // would show.
        texts.push_back(std::string(static_cast<size_t>(i % 40), 'p') + std::to_string(i));
        ids.emplace_back(texts.back());
    }
    ASSERT_EQ(ids.size(), texts.size());
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i].view(), texts[i]) << i;
    std::vector<CompactId> copies = ids;
    // Destroys the originals first: a copy that shared their heap bytes would now read freed
    // memory.
    ids.clear();
    for (size_t i = 0; i < copies.size(); ++i) EXPECT_EQ(copies[i].view(), texts[i]) << i;
}

// The graph tables find and type vertices by identifiers of either form, among identifiers
// that share their first 15 bytes, and the links' ends resolve to them.
TEST(CompactId, GraphTablesTellApartIdentifiersOnBothSidesOfTheInlineLength) {
    const std::string fifteen = "NODE-0000000001";
    const std::string sixteen = fifteen + "0";
    const std::string seventeen = sixteen + "1";
    testing::NetworkBuilder b;
    b.junction(fifteen, 1).junction(sixteen, 2).reservoir(seventeen, 3);
    b.coordinate(seventeen).coordinate(fifteen).coordinate(sixteen);
    b.pipe("PIPE-WITH-A-LONG-NAME-1", fifteen, sixteen).pipe("P2", sixteen, seventeen).pipe("P3", seventeen, "NODE-00000000011");
    GraphTables graph;
    buildGraphTables(b.network, 1.0f, graph);
    buildAdjacencyLists(graph);
    ASSERT_EQ(graph.vertices.size(), 3u);
    EXPECT_EQ(findVertex(graph, seventeen), 0);
    EXPECT_EQ(findVertex(graph, fifteen), 1);
    EXPECT_EQ(findVertex(graph, sixteen), 2);
    EXPECT_EQ(findVertex(graph, "NODE-00000000011"), -1);
    EXPECT_EQ(graph.vertices[0].type, node_type_reservoir);
    EXPECT_EQ(graph.vertices[1].elevation, 1);
    EXPECT_EQ(graph.vertices[2].elevation, 2);
    EXPECT_EQ(graph.edges[0].id.view(), "PIPE-WITH-A-LONG-NAME-1");
    // Two entries per link, start then end. Coordinate order makes seventeen vertex 0, fifteen 1
    // and sixteen 2, so the first pipe gives 1, 2; the last one's end has no coordinate and gives
    // -1.
    const std::vector<int32_t> ends = {1, 2, 2, 0, 0, -1};
    EXPECT_EQ(graph.edge_end_vertices, ends);
}

}  // namespace
}  // namespace wdn
