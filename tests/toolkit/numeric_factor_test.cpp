// The host's linear solution of the hydraulic trials on systems in EPANET's storage: a solution
// of the system, the same bits whatever the number of threads, the column EPANET stops at when
// a pivot is not positive, and nothing written for a structure EPANET's factorisation does not
// build. That its values are EPANET's own is shown against the guest's loop and the engine
// under Node (engine_comparison_test.cpp).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/numeric_factor.h"

namespace wdn::engine {
namespace {

struct Edge {
    uint32_t a, b;
    double weight;  // 0 for a closed link
};

// A symmetric positive definite system (a weighted graph's Laplacian plus a little on the
// diagonal) stored as EPANET stores it: the factor's structure from eliminating the nodes in
// their order, the links' coefficients first in Aij and the fill-ins after them, so that the
// positions in Aij do not follow the columns.
struct System {
    uint32_t n = 0;
    uint32_t coefficients = 0;
    std::vector<uint32_t> start, rows, positions;
    std::vector<double> diagonal, off_diagonal, right_side;
    std::vector<Edge> edges;
    std::vector<double> shift;

    SparseSystem view() {
        SparseSystem system;
        system.n = n;
        system.coefficients = coefficients;
        system.diagonal = diagonal.data();
        system.off_diagonal = off_diagonal.data();
        system.right_side = right_side.data();
        system.column_start = start.data();
        system.rows = rows.data();
        system.positions = positions.data();
        return system;
    }
};

System build(uint32_t n, const std::vector<Edge>& edges, const std::set<uint32_t>& closed_off = {}) {
    System s;
    s.n = n;
    s.edges = edges;
    std::vector<std::set<uint32_t>> below(n + 1);  // the elimination graph's higher neighbours
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> slot_of(n + 1);
    uint32_t slots = 0;
    for (const Edge& e : edges) {
        const uint32_t low = std::min(e.a, e.b), high = std::max(e.a, e.b);
        below[low].insert(high);
        slot_of[low].push_back({high, ++slots});
    }
    s.start.assign(n + 2, 1);
    for (uint32_t k = 1; k <= n; ++k) {
        const std::vector<uint32_t> column(below[k].begin(), below[k].end());
        for (size_t x = 0; x < column.size(); ++x) {
            for (size_t y = x + 1; y < column.size(); ++y) {
                if (below[column[x]].insert(column[y]).second) slot_of[column[x]].push_back({column[y], ++slots});
            }
        }
        s.start[k + 1] = s.start[k] + static_cast<uint32_t>(column.size());
    }
    s.coefficients = slots;
    s.rows.assign(s.start[n + 1], 0);
    s.positions.assign(s.start[n + 1], 0);
    for (uint32_t k = 1; k <= n; ++k) {
        std::sort(slot_of[k].begin(), slot_of[k].end());
        for (size_t i = 0; i < slot_of[k].size(); ++i) {
            s.rows[s.start[k] + i] = slot_of[k][i].first;
            s.positions[s.start[k] + i] = slot_of[k][i].second;
        }
    }
    s.diagonal.assign(n + 1, 0.0);
    s.off_diagonal.assign(slots + 1, 0.0);
    s.right_side.assign(n + 1, 0.0);
    s.shift.assign(n + 1, 0.0);
    for (size_t i = 0; i < edges.size(); ++i) {
        s.off_diagonal[i + 1] = -edges[i].weight;
        s.diagonal[edges[i].a] += edges[i].weight;
        s.diagonal[edges[i].b] += edges[i].weight;
    }
    for (uint32_t j = 1; j <= n; ++j) {
        s.shift[j] = closed_off.count(j) ? 0.0 : 0.05 + 0.01 * (j % 5);
        s.diagonal[j] += s.shift[j];
        s.right_side[j] = 1.0 + 0.25 * (j % 7);
    }
    return s;
}

double weightOf(uint32_t i) { return 0.5 + 0.125 * (i % 9); }

// Nodes 1..rows*columns of a street grid, numbered by `order` (node at row r, column c is
// order[r * columns + c]); the links of `closed_off` nodes are closed.
std::vector<Edge> gridEdges(uint32_t height, uint32_t width, const std::vector<uint32_t>& order,
                            const std::set<uint32_t>& closed_off = {}) {
    std::vector<Edge> edges;
    auto add = [&](uint32_t a, uint32_t b) {
        const bool closed = closed_off.count(a) > 0 || closed_off.count(b) > 0;
        edges.push_back({a, b, closed ? 0.0 : weightOf(static_cast<uint32_t>(edges.size()))});
    };
    for (uint32_t r = 0; r < height; ++r) {
        for (uint32_t c = 0; c < width; ++c) {
            if (c + 1 < width) add(order[r * width + c], order[r * width + c + 1]);
            if (r + 1 < height) add(order[r * width + c], order[(r + 1) * width + c]);
        }
    }
    return edges;
}

std::vector<uint32_t> inOrder(uint32_t count) {
    std::vector<uint32_t> order(count);
    std::iota(order.begin(), order.end(), 1u);
    return order;
}

std::vector<uint32_t> shuffled(uint32_t count, unsigned seed) {
    std::vector<uint32_t> order = inOrder(count);
    std::mt19937 random(seed);
    std::shuffle(order.begin(), order.end(), random);
    return order;
}

std::vector<Edge> completeEdges(uint32_t n, const std::set<uint32_t>& closed_off = {}) {
    std::vector<Edge> edges;
    for (uint32_t a = 1; a <= n; ++a) {
        for (uint32_t b = a + 1; b <= n; ++b) {
            const bool closed = closed_off.count(a) > 0 || closed_off.count(b) > 0;
            edges.push_back({a, b, closed ? 0.0 : weightOf(a + b) / n});
        }
    }
    return edges;
}

struct Case {
    std::string label;
    System system;
    uint32_t fails_at;  // 0: solved
};

std::vector<Case> cases() {
    std::vector<Case> all;
    std::vector<Edge> path;
    for (uint32_t j = 1; j < 60; ++j) path.push_back({j, j + 1, weightOf(j)});
    all.push_back({"a path", build(60, path), 0});
    all.push_back({"a grid in row order", build(900, gridEdges(30, 30, inOrder(900))), 0});
    all.push_back({"a grid in shuffled order", build(900, gridEdges(30, 30, shuffled(900, 7))), 0});
    {
        // Two grids side by side: a forest of two elimination trees.
        std::vector<Edge> two = gridEdges(20, 20, shuffled(400, 3));
        for (const Edge& e : gridEdges(20, 20, shuffled(400, 4))) two.push_back({e.a + 400, e.b + 400, e.weight});
        all.push_back({"two separate grids", build(800, two), 0});
    }
    // Dense enough that the columns near the root are split among the threads.
    all.push_back({"a complete graph", build(420, completeEdges(420)), 0});
    all.push_back({"a closed-off node in a shuffled grid", build(900, gridEdges(30, 30, shuffled(900, 7), {321}), {321}),
                   321});
    all.push_back({"two closed-off nodes, the first in column order stops",
                   build(900, gridEdges(30, 30, shuffled(900, 9), {77, 640}), {77, 640}), 77});
    all.push_back({"a closed-off node near the root of a grid",
                   build(900, gridEdges(30, 30, inOrder(900), {880}), {880}), 880});
    all.push_back({"a closed-off node where columns are split",
                   build(420, completeEdges(420, {300}), {300}), 300});
    return all;
}

// |A x - b| at its largest, with A the system as built.
double residual(const System& s, const std::vector<double>& x, const std::vector<double>& b) {
    std::vector<double> ax(s.n + 1, 0.0);
    for (uint32_t j = 1; j <= s.n; ++j) ax[j] = s.shift[j] * x[j];
    for (const Edge& e : s.edges) {
        ax[e.a] += e.weight * (x[e.a] - x[e.b]);
        ax[e.b] += e.weight * (x[e.b] - x[e.a]);
    }
    double worst = 0;
    for (uint32_t j = 1; j <= s.n; ++j) worst = std::max(worst, std::fabs(ax[j] - b[j]));
    return worst;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(NumericFactor, SolvesWithTheSameBitsOnAnyNumberOfThreadsAndStopsAtTheFirstPivotNotPositive) {
    for (const Case& c : cases()) {
        System first;
        for (unsigned threads : {1u, 2u, 3u, 8u}) {
            System s = c.system;
            NumericFactor factor;
            // Twice on the same structure: the recorded order serves the second solution.
            for (int round = 0; round < 2; ++round) {
                s = c.system;
                ASSERT_EQ(factor.solve(s.view(), threads), c.fails_at) << c.label << ", " << threads << " threads";
            }
            if (threads == 1) {
                first = s;
                if (c.fails_at == 0) {
                    EXPECT_LT(residual(c.system, s.right_side, c.system.right_side), 1e-9) << c.label;
                } else {
                    // EPANET's loop leaves the failing column and every later one as they were,
                    // and the right side untouched.
                    const uint32_t f = c.fails_at;
                    for (uint32_t j = f; j <= s.n; ++j) EXPECT_EQ(s.diagonal[j], c.system.diagonal[j]) << c.label;
                    for (uint32_t i = s.start[f]; i < s.start[s.n + 1]; ++i) {
                        EXPECT_EQ(s.off_diagonal[s.positions[i]], c.system.off_diagonal[s.positions[i]]) << c.label;
                    }
                    for (uint32_t j = 1; j < f; ++j) EXPECT_NE(s.diagonal[j], c.system.diagonal[j]) << c.label;
                    EXPECT_TRUE(sameBits(s.right_side, c.system.right_side)) << c.label;
                }
            } else {
                EXPECT_TRUE(sameBits(s.diagonal, first.diagonal)) << c.label << ", " << threads << " threads";
                EXPECT_TRUE(sameBits(s.off_diagonal, first.off_diagonal)) << c.label << ", " << threads << " threads";
                EXPECT_TRUE(sameBits(s.right_side, first.right_side)) << c.label << ", " << threads << " threads";
            }
        }
    }
}

TEST(NumericFactor, LeavesAStructureEpanetDoesNotBuildToTheGuestWithNothingWritten) {
    const System grid = build(100, gridEdges(10, 10, shuffled(100, 5)));
    auto column_with = [&](uint32_t count) {
        for (uint32_t j = 1; j <= grid.n; ++j) {
            if (grid.start[j + 1] - grid.start[j] >= count) return j;
        }
        return 0u;
    };
    const uint32_t j = column_with(2);
    ASSERT_NE(j, 0u);
    struct Broken {
        const char* label;
        void (*breakIt)(System&, uint32_t j);
    };
    const Broken broken[] = {
        {"rows out of order", [](System& s, uint32_t j) { std::swap(s.rows[s.start[j]], s.rows[s.start[j] + 1]); }},
        {"a row above its column", [](System& s, uint32_t j) { s.rows[s.start[j]] = j; }},
        {"a row beyond the last equation", [](System& s, uint32_t j) { s.rows[s.start[j + 1] - 1] = s.n + 1; }},
        {"two entries in one coefficient", [](System& s, uint32_t j) { s.positions[s.start[j]] = s.positions[s.start[j] + 1]; }},
        {"a coefficient beyond Aij", [](System& s, uint32_t j) { s.positions[s.start[j]] = s.coefficients + 1; }},
    };
    for (const Broken& b : broken) {
        System s = grid;
        b.breakIt(s, j);
        const System before = s;
        NumericFactor factor;
        EXPECT_EQ(factor.solve(s.view(), 2), NumericFactor::not_solved) << b.label;
        EXPECT_TRUE(sameBits(s.diagonal, before.diagonal) && sameBits(s.off_diagonal, before.off_diagonal) &&
                    sameBits(s.right_side, before.right_side))
            << b.label;
    }
    // Column 1 holds rows 2 and 3, so it updates row 3 of column 2, which does not hold it.
    System unclosed = build(3, {{1, 2, 1.0}, {1, 3, 1.0}});
    unclosed.start = {1, 1, 3, 3, 3};
    const System before = unclosed;
    NumericFactor factor;
    EXPECT_EQ(factor.solve(unclosed.view(), 1), NumericFactor::not_solved);
    EXPECT_TRUE(sameBits(unclosed.diagonal, before.diagonal) && sameBits(unclosed.off_diagonal, before.off_diagonal));
}

}  // namespace
}  // namespace wdn::engine
