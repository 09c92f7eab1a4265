/*
 * Generates a synthetic water network and formats it in memory as an EPANET input file.
 * generateNetwork has buildLayout run three steps over one Layout: streets with their spanning
 * tree, then pipe sizes, then tanks and valves. Each step reads what the step before filled in,
 * and all draw from one Random, so the order of the draws is part of the result. The tree is the
 * backbone: Layout::order puts parents before children, so a forward walk adds up head loss and a
 * backward walk adds up demand. writeNetwork finally turns vector indices into numbered ids.
 */
#include "bench/network_generator.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numeric>
#include <vector>

namespace wdn {

namespace {

// Own generator and conversions rather than <random>'s distributions, whose results the
// standard leaves to each library: the same seed must give the same file everywhere.
class Random {
public:
    // The seed is a by-value copy that splitMix advances on each call, so the four words differ
    // even for seed 0. The state must not be all zero, since next() would then return 0 forever.
    explicit Random(uint64_t seed) {
        for (uint64_t& word : state_) word = splitMix(seed);
    }

    // This is the xoshiro256** step. The result and the shifted word are taken from state_[1]
    // before the updates, and the updates feed each other, so their order cannot change without
    // changing each generated network.
    uint64_t next() {
        const uint64_t result = rotate(state_[1] * 5, 7) * 9;
        const uint64_t shifted = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= shifted;
        state_[3] = rotate(state_[3], 45);
        return result;
    }

    // Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53: the
    // result lies in [0, 1) and never reaches 1.
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    double uniform(double low, double high) { return low + (high - low) * uniform(); }
    // Because uniform() stays below 1, truncation gives 0 to bound - 1, which callers use directly
    // as an index. The bound must be positive.
    int64_t below(int64_t bound) { return static_cast<int64_t>(uniform() * static_cast<double>(bound)); }

private:
    // Needs bits from 1 to 63; 0 would shift by 64, which is undefined. The calls pass 7 and 45.
    static uint64_t rotate(uint64_t value, int bits) { return (value << bits) | (value >> (64 - bits)); }
    static uint64_t splitMix(uint64_t& seed) {
        uint64_t z = (seed += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    std::array<uint64_t, 4> state_{};
};

// Design rules of the layout.
constexpr double hole_share = 0.03;          // grid crossings left out (parks, rivers)
constexpr double cul_de_sac_share = 0.10;    // crossings with a dead-end side street
constexpr double nodes_per_source = 20000.0; // grid crossings served by one reservoir and pump
constexpr double nodes_per_valve = 25000.0;
constexpr double pressure_margin = 25.0;     // m, least pressure of the design at peak demand
constexpr double design_velocity = 1.2;      // m/s at peak demand
constexpr double design_gradient = 0.002;    // m of head lost per m of pipe at peak demand
constexpr double tank_level = 6.0;           // m, initial level; the tank spans 1 to 12 m

// Hourly demand multipliers of a residential day (mean 1).
constexpr std::array<double, 24> demand_pattern = {0.50, 0.42, 0.38, 0.36, 0.40, 0.58, 0.98, 1.42,
                                                   1.60, 1.45, 1.25, 1.18, 1.15, 1.10, 1.05, 1.04,
                                                   1.10, 1.25, 1.42, 1.50, 1.38, 1.12, 0.85, 0.62};

// Must stay in ascending order: designDiameter takes the first size that fits, and diameterRank
// treats the index as a step in size.
constexpr std::array<double, 19> pipe_diameters = {80,  100, 150, 200, 250,  300,  350,  400,  500, 600,
                                                   700, 800, 900, 1000, 1200, 1400, 1600, 1800, 2000};

double peakMultiplier() { return *std::max_element(demand_pattern.begin(), demand_pattern.end()); }

// Hazen-Williams head loss in m; flow in L/s, diameter in mm, length in m.
double headLoss(double flow_lps, double diameter_mm, double roughness, double length) {
    // The coefficient 10.67 belongs to the SI form of the formula, so flow becomes m3/s and
    // diameter m. Flow must not be negative, as the fractional power would give NaN; zero flow
    // gives zero loss.
    const double flow = flow_lps / 1000.0;
    const double diameter = diameter_mm / 1000.0;
    return 10.67 * length * std::pow(flow, 1.852) / (std::pow(roughness, 1.852) * std::pow(diameter, 4.87));
}

// Smallest catalogue diameter that carries the flow within the design velocity and gradient.
double designDiameter(double flow_lps, double roughness, double smallest) {
    // Example with 10 L/s and roughness 100: 100 mm fails on velocity (1.27 m/s), 150 mm passes
    // that but loses 0.0043 m per m, and 200 mm loses 0.0011 and is chosen. A flow too large for
    // the whole table gets its last size.
    for (const double diameter : pipe_diameters) {
        if (diameter < smallest) continue;
        // Dividing by 4.0e6 covers both the 4 of the circle formula and the change from mm2 to m2.
        const double area = M_PI * diameter * diameter / 4.0e6;
        if (flow_lps / 1000.0 / area > design_velocity) continue;
        // A length of 1 m makes the head loss equal to the gradient.
        if (headLoss(flow_lps, diameter, roughness, 1.0) > design_gradient) continue;
        return diameter;
    }
    return pipe_diameters.back();
}

size_t diameterRank(double diameter) {
    // Exact comparison of doubles works here because the diameters passed in are values taken from
    // the table, never computed ones. A value not in the table would give the table's size, one
    // past the last valid index.
    return static_cast<size_t>(std::find(pipe_diameters.begin(), pipe_diameters.end(), diameter) -
                               pipe_diameters.begin());
}

// Smooth ground made of three waves, with random phases to move the hills from seed to seed. The
// amplitudes 12, 6 and 3 around 30 keep elevations between 9 and 51 m.
struct Terrain {
    double phase[4];
    double at(double x, double y) const {
        return 30.0 + 12.0 * std::sin(x / 1700.0 + phase[0]) * std::sin(y / 2300.0 + phase[1]) +
               6.0 * std::sin((x + y) / 900.0 + phase[2]) + 3.0 * std::sin((x - 2.0 * y) / 450.0 + phase[3]);
    }
};

// The vector index is the junction's identity: parent, Pipe, Source and Tank all refer to it, and
// the file shows it plus one. The feed fields copy the tree pipe's values so that head can be
// followed up the tree without searching the pipes.
struct Junction {
    double x = 0.0;
    double y = 0.0;
    double elevation = 0.0;
    double demand = 0.0;       // L/s, base demand
    int32_t parent = -1;       // tree parent; -1 for the junction a pump feeds
    int32_t region = 0;        // the source that the tree reaches it from
    int32_t depth = 0;         // pipes from the source along the tree
    bool cul_de_sac = false;
    double feed_diameter = 0;  // diameter of the tree pipe to the parent
    double feed_roughness = 0;
    double feed_length = 0;
};

// The kind decides how a pipe is sized: tree pipes by the flow they carry, loops from their
// neighbours, region links with a fixed diameter, and tank pipes when the tank is placed.
enum class PipeKind { tree, loop, link_between_regions, tank };

// A tree pipe runs from parent to child. Sizing and valve placement rely on that and read the
// child as pipe.to.
struct Pipe {
    int32_t from = 0;  // junction, or for a tank pipe the junction it hangs from
    int32_t to = 0;    // junction, or for a tank pipe the tank's number
    PipeKind kind = PipeKind::tree;
    double length = 0.0;
    double diameter = 0.0;
    double roughness = 0.0;
    bool is_valve = false;  // laid as a pressure reducing valve instead
    double setting = 0.0;
};

// The position in Layout::sources equals the region number of the junctions it feeds, and also
// numbers its reservoir, pump and curve.
struct Source {
    int32_t junction = 0;
    double design_flow = 0.0;  // L/s at peak demand
};

struct Tank {
    int32_t junction = 0;
    double x = 0.0;
    double y = 0.0;
    double elevation = 0.0;
};

struct Layout {
    std::vector<Junction> junctions;
    std::vector<Pipe> pipes;
    std::vector<Source> sources;
    std::vector<Tank> tanks;
    std::vector<int32_t> order;  // junctions with every parent before its children
    double reservoir_head = 0.0;
    double pump_head = 0.0;      // design head of every pump at its design flow
    int64_t valves = 0;

    // Valves stay in pipes with is_valve set, and tank pipes are in there too; each source adds
    // one pump. The sum therefore equals the pipes, pumps and valves written to the file.
    int64_t linkCount() const { return static_cast<int64_t>(pipes.size() + sources.size()); }
};

struct UnionFind {
    std::vector<int32_t> parent;
    explicit UnionFind(size_t size) : parent(size) { std::iota(parent.begin(), parent.end(), 0); }
    // Each step points the item at its grandparent, which halves the path and keeps later searches
    // short.
    int32_t find(int32_t item) {
        while (parent[item] != item) item = parent[item] = parent[parent[item]];
        return item;
    }
    // Returns true only when two separate groups were merged, so a caller can keep exactly the
    // links that do not close a cycle.
    bool join(int32_t a, int32_t b) {
        a = find(a);
        b = find(b);
        if (a == b) return false;
        parent[b] = a;
        return true;
    }
};

// Grid crossings, the spanning tree grown from the sources, and the streets that close loops.
void layStreets(const GeneratorParameters& parameters, int64_t grid_nodes, Random& random, Layout& layout) {
    // Makes the grid about 1.3 times as wide as high. For 1000 nodes: sqrt(1300) gives 36 columns,
    // and rounding the rows up gives 28, so 1008 cells; there are never fewer cells than asked
    // for.
    const int64_t columns = std::max<int64_t>(2, std::llround(std::sqrt(static_cast<double>(grid_nodes) * 1.3)));
    const int64_t rows = std::max<int64_t>(2, (grid_nodes + columns - 1) / columns);
    std::vector<double> column_x(columns), row_y(rows);
    // Spacing is drawn per column and per row, so streets stay roughly straight while blocks
    // differ in size.
    for (int64_t c = 1; c < columns; ++c) column_x[c] = column_x[c - 1] + random.uniform(70.0, 130.0);
    for (int64_t r = 1; r < rows; ++r) row_y[r] = row_y[r - 1] + random.uniform(70.0, 130.0);

    const int64_t cells = rows * columns;
    std::vector<char> present(cells);
    for (int64_t cell = 0; cell < cells; ++cell) present[cell] = random.uniform() >= hole_share;

    // Sources at the centres of equal blocks of the grid.
    const int64_t wanted_sources = std::max<int64_t>(1, std::llround(static_cast<double>(cells) / nodes_per_source));
    // Splits the sources over the grid so that blocks come out nearly square. With 361 columns and
    // 278 rows, 5 sources are wanted: sqrt(5 * 361 / 278) rounds to 3 block columns and 5 / 3 to 2
    // block rows. That makes 6 sources, as the product need not equal the wanted number.
    const int64_t block_columns = std::max<int64_t>(
        1, std::llround(std::sqrt(static_cast<double>(wanted_sources * columns) / static_cast<double>(rows))));
    const int64_t block_rows = std::max<int64_t>(1, std::llround(static_cast<double>(wanted_sources) /
                                                                 static_cast<double>(block_columns)));
    std::vector<int64_t> source_cells;
    for (int64_t br = 0; br < block_rows; ++br)
        for (int64_t bc = 0; bc < block_columns; ++bc) {
            // Integer midpoint of the block: for 278 rows in 2 blocks the source rows are 69 and
            // 208.
            const int64_t r = (2 * br + 1) * rows / (2 * block_rows);
            const int64_t c = (2 * bc + 1) * columns / (2 * block_columns);
            source_cells.push_back(r * columns + c);
            // A source must exist even where the draw above left a hole.
            present[r * columns + c] = 1;
        }

    // Breadth-first from all sources at once, neighbours in a random order: a shortest-path
    // tree, so that no junction lies needlessly far from its source.
    std::vector<int64_t> parent_cell(cells, -1), cell_order;
    std::vector<int32_t> region(cells, -1), depth(cells, 0);
    cell_order.reserve(cells);
    for (size_t s = 0; s < source_cells.size(); ++s) {
        region[source_cells[s]] = static_cast<int32_t>(s);
        cell_order.push_back(source_cells[s]);
    }
    constexpr int64_t step_r[4] = {-1, 1, 0, 0};
    constexpr int64_t step_c[4] = {0, 0, -1, 1};
    // cell_order is queue and result in one: it grows while head moves through it, hence the index
    // loop. A cell is appended after the cell that reached it, which gives the parent-first order
    // used later.
    for (size_t head = 0; head < cell_order.size(); ++head) {
        const int64_t cell = cell_order[head];
        std::array<int, 4> directions = {0, 1, 2, 3};
        // Shuffles the four directions without bias: entry i is swapped with one of the entries 0
        // to i.
        for (int i = 3; i > 0; --i) std::swap(directions[i], directions[random.below(i + 1)]);
        for (const int d : directions) {
            const int64_t r = cell / columns + step_r[d];
            const int64_t c = cell % columns + step_c[d];
            // Tested on row and column before the cell number is formed; otherwise a step right
            // from the last column would land at the start of the next row.
            if (r < 0 || r >= rows || c < 0 || c >= columns) continue;
            const int64_t next = r * columns + c;
            // The first search to reach a crossing keeps it, so it belongs to a source that is the
            // fewest streets away.
            if (!present[next] || region[next] >= 0) continue;
            region[next] = region[cell];
            depth[next] = depth[cell] + 1;
            parent_cell[next] = cell;
            cell_order.push_back(next);
        }
    }

    // Junctions in row order, as a survey would number them; unreachable crossings are dropped.
    std::vector<int32_t> junction_of(cells, -1);
    for (int64_t cell = 0; cell < cells; ++cell) {
        // Region is still -1 both for holes and for crossings that holes cut off from all sources.
        if (region[cell] < 0) continue;
        junction_of[cell] = static_cast<int32_t>(layout.junctions.size());
        Junction junction;
        // The shift is at most 12 m each way against a spacing of at least 70 m, so neighbouring
        // crossings stay at least 46 m apart along their street and never swap places.
        junction.x = column_x[cell % columns] + random.uniform(-12.0, 12.0);
        junction.y = row_y[cell / columns] + random.uniform(-12.0, 12.0);
        junction.region = region[cell];
        junction.depth = depth[cell];
        layout.junctions.push_back(junction);
    }
    // Needs a second pass because a parent can lie further down the grid and so have no junction
    // number during the first one.
    for (const int64_t cell : cell_order) {
        Junction& junction = layout.junctions[junction_of[cell]];
        if (parent_cell[cell] >= 0) junction.parent = junction_of[parent_cell[cell]];
        layout.order.push_back(junction_of[cell]);
    }
    // Keeps the order of source_cells, from which region numbers were taken, so sources[region] is
    // the right source.
    for (const int64_t cell : source_cells) layout.sources.push_back({junction_of[cell], 0.0});

    // Streets between neighbouring crossings: tree pipes, and loop candidates.
    std::vector<Pipe> candidates;
    for (int64_t cell = 0; cell < cells; ++cell) {
        if (junction_of[cell] < 0) continue;
        // Looking only right and down meets each street once; -1 stands for a neighbour beyond the
        // edge.
        const int64_t neighbours[2] = {cell % columns + 1 < columns ? cell + 1 : -1,
                                       cell / columns + 1 < rows ? cell + columns : -1};
        for (const int64_t next : neighbours) {
            if (next < 0 || junction_of[next] < 0) continue;
            Pipe pipe;
            pipe.from = junction_of[cell];
            pipe.to = junction_of[next];
            if (parent_cell[next] == cell || parent_cell[cell] == next) {
                // The scan runs right and down, whichever way the tree grew, so the ends are
                // swapped where needed to make from the parent.
                if (parent_cell[cell] == next) std::swap(pipe.from, pipe.to);
                layout.pipes.push_back(pipe);
            } else {
                pipe.kind = layout.junctions[pipe.from].region == layout.junctions[pipe.to].region
                                ? PipeKind::loop
                                : PipeKind::link_between_regions;
                candidates.push_back(pipe);
            }
        }
    }

    // One street between neighbouring regions in a tree of regions keeps the whole network
    // in one piece even when it is fully branched; the other loop streets by the share.
    UnionFind regions(layout.sources.size());
    std::vector<size_t> shuffled(candidates.size());
    std::iota(shuffled.begin(), shuffled.end(), 0);
    // Random order decides which of the many streets between two regions becomes the one that
    // joins them.
    for (size_t i = shuffled.size(); i > 1; --i) std::swap(shuffled[i - 1], shuffled[random.below(i)]);
    std::vector<char> laid(candidates.size());
    // join accepts a street only if its regions are not yet connected, directly or through others.
    // Six regions thus get at most five forced streets.
    for (const size_t i : shuffled) {
        const Pipe& pipe = candidates[i];
        if (pipe.kind == PipeKind::link_between_regions)
            laid[i] = regions.join(layout.junctions[pipe.from].region, layout.junctions[pipe.to].region);
    }
    // Runs in grid order, not shuffled order, so pipe numbers follow the streets. A street already
    // laid makes no draw. Share 0 adds none of the others and share 1 adds all, since uniform() is
    // in [0, 1).
    for (size_t i = 0; i < candidates.size(); ++i)
        if (laid[i] || random.uniform() < parameters.loop_share) layout.pipes.push_back(candidates[i]);

    // Cul-de-sacs: short dead-end chains off the crossings, diagonally into the block.
    const size_t grid_junctions = layout.junctions.size();
    for (size_t j = 0; j < grid_junctions; ++j) {
        if (random.uniform() >= cul_de_sac_share) continue;
        // One to three junctions, two on average; generateNetwork's first guess counts on that
        // average.
        const int64_t length = 1 + random.below(3);
        // The offset is drawn once per chain, so the dead end runs straight, in steps of about 31
        // to 45 m.
        const double dx = (random.uniform() < 0.5 ? -1.0 : 1.0) * random.uniform(22.0, 32.0);
        const double dy = (random.uniform() < 0.5 ? -1.0 : 1.0) * random.uniform(22.0, 32.0);
        int32_t previous = static_cast<int32_t>(j);
        for (int64_t k = 0; k < length; ++k) {
            // Parent data is read through an index each time, because push_back may move the
            // vector and leave a reference dangling.
            Junction end;
            end.x = layout.junctions[previous].x + dx;
            end.y = layout.junctions[previous].y + dy;
            end.parent = previous;
            end.region = layout.junctions[previous].region;
            end.depth = layout.junctions[previous].depth + 1;
            end.cul_de_sac = true;
            const auto index = static_cast<int32_t>(layout.junctions.size());
            layout.junctions.push_back(end);
            // The parent is already in the list, so appending keeps parents before children.
            layout.order.push_back(index);
            Pipe pipe;
            pipe.from = previous;
            pipe.to = index;
            layout.pipes.push_back(pipe);
            previous = index;
        }
    }
}

// Base demand of each junction and of all junctions the tree feeds through it.
std::vector<double> carriedDemand(const Layout& layout) {
    std::vector<double> carried(layout.junctions.size());
    for (size_t j = 0; j < carried.size(); ++j) carried[j] = layout.junctions[j].demand;
    // Walking the order backwards means that a junction's sum is complete before it is added to
    // its parent. A source junction ends up with the demand of its whole region.
    for (auto it = layout.order.rbegin(); it != layout.order.rend(); ++it) {
        const int32_t parent = layout.junctions[*it].parent;
        if (parent >= 0) carried[parent] += carried[*it];
    }
    return carried;
}

// Elevations, demands, and pipes sized for the peak flow that the tree carries to each
// junction, so that diameters shrink away from the sources.
void sizePipes(Random& random, Layout& layout) {
    Terrain terrain{};
    for (double& phase : terrain.phase) phase = random.uniform(0.0, 2.0 * M_PI);
    for (Junction& junction : layout.junctions) {
        junction.elevation = std::round(terrain.at(junction.x, junction.y) * 100.0) / 100.0;
        const double draw = random.uniform();
        // About 4 % of junctions draw nothing and 0.5 % are large users.
        if (draw < 0.04) {
            junction.demand = 0.0;
        } else if (draw < 0.045) {
            junction.demand = random.uniform(0.5, 1.5);  // a school, a hospital, a factory
        } else {
            // The power of 1.5 favours small values: demands lie between 0.02 and 0.12 L/s with a
            // mean near 0.06.
            junction.demand = 0.02 + 0.10 * std::pow(random.uniform(), 1.5);
        }
        // Rounded to the four decimals that the file shows, so the design works with the same
        // demands as a reader of the file.
        junction.demand = std::round(junction.demand * 10000.0) / 10000.0;
    }
    // Must come before the demands are summed, or the source's own draw would enter the design
    // flow.
    for (const Source& source : layout.sources) layout.junctions[source.junction].demand = 0.0;

    const std::vector<double> carried = carriedDemand(layout);
    const double peak = peakMultiplier();
    // The floor of 1 L/s keeps the three flows of the pump curve apart even when a region has
    // almost no demand.
    for (Source& source : layout.sources) source.design_flow = std::max(1.0, carried[source.junction] * peak);

    for (Pipe& pipe : layout.pipes) {
        // One of nine values from 100 to 140 in steps of 5.
        pipe.roughness = 100.0 + 5.0 * static_cast<double>(random.below(9));
        const Junction& a = layout.junctions[pipe.from];
        const Junction& b = layout.junctions[pipe.to];
        pipe.length = std::round(std::hypot(a.x - b.x, a.y - b.y) * 10.0) / 10.0;
        // Loop and region links have their length and roughness now; their diameters follow in the
        // second pass, which reads the feed diameters stored here.
        if (pipe.kind != PipeKind::tree) continue;
        Junction& child = layout.junctions[pipe.to];
        // Sized for 15 % more than the peak flow, while placeStorageAndValves computes losses with
        // the peak flow itself. Dead ends may go down to 80 mm, other tree pipes to 100 mm.
        pipe.diameter = designDiameter(carried[pipe.to] * peak * 1.15, pipe.roughness, child.cul_de_sac ? 80.0 : 100.0);
        child.feed_diameter = pipe.diameter;
        child.feed_roughness = pipe.roughness;
        child.feed_length = pipe.length;
    }
    for (Pipe& pipe : layout.pipes) {
        if (pipe.kind == PipeKind::loop) {
            // A loop street one size below the thinner of the two tree pipes it joins.
            auto feed = [&](int32_t j) {
                const Junction& junction = layout.junctions[j];
                // A source junction has no feeding pipe in the tree, so 300 mm stands in for it.
                return junction.parent < 0 ? 300.0 : junction.feed_diameter;
            };
            const size_t rank = diameterRank(std::min(feed(pipe.from), feed(pipe.to)));
            // Example: the thinner feed is 200 mm, rank 3, so the loop gets index 2, 150 mm.
            // Clamping the rank to 2 keeps the result at 100 mm or more, so 100 mm feeds give a
            // 100 mm loop.
            pipe.diameter = pipe_diameters[std::max<size_t>(rank, 2) - 1];
        } else if (pipe.kind == PipeKind::link_between_regions) {
            pipe.diameter = 150.0;
        }
    }
}

// Head along the tree at peak demand, which sets the pumps' design head; then the tanks at
// the head of an average hour and the pressure reducing valves where the design leaves
// pressure to spare.
void placeStorageAndValves(Random& random, Layout& layout, int64_t grid_cells) {
    const size_t count = layout.junctions.size();
    const double peak = peakMultiplier();
    const std::vector<double> carried = carriedDemand(layout);
    std::vector<double> loss(count, 0.0);
    double lowest = 1e300, highest_need = -1e300;
    // Parents come first, so loss[parent] is final when a child adds its own pipe to it.
    for (const int32_t j : layout.order) {
        const Junction& junction = layout.junctions[j];
        if (junction.parent >= 0)
            loss[j] = loss[junction.parent] + headLoss(carried[j] * peak, junction.feed_diameter,
                                                       junction.feed_roughness, junction.feed_length);
        lowest = std::min(lowest, junction.elevation);
        // The hardest junction to supply is the one with the largest sum of ground height and
        // loss, not simply the highest or the farthest.
        highest_need = std::max(highest_need, junction.elevation + loss[j]);
    }
    // Puts the reservoir at least 5 m below the lowest ground, so the pumps provide all the
    // pressure.
    layout.reservoir_head = std::floor(lowest) - 5.0;
    // Example: reservoir head 4 m and highest need 58.2 m give 58.2 + 25 - 4 = 79.2, rounded up to
    // 80. The worst junction then has 25.8 m at peak.
    layout.pump_head = std::ceil(highest_need + pressure_margin - layout.reservoir_head);
    // Uses losses along the tree only, as if loop streets and tanks carried no water.
    auto peakPressure = [&](int32_t j) {
        return layout.reservoir_head + layout.pump_head - loss[j] - layout.junctions[j].elevation;
    };

    // Tanks far out on the mains, one region each as long as regions last.
    const double grid = static_cast<double>(grid_cells);
    // The number grows with the logarithm of the grid: up to 300 nodes give 1 tank, 30000 give 4,
    // a million give 7. It is an upper limit, as there may be fewer candidates.
    const auto wanted_tanks = static_cast<size_t>(std::max<int64_t>(1, std::llround(2.0 * std::log10(std::max(grid, 300.0) / 300.0))));
    std::vector<int32_t> deepest(layout.sources.size(), 1);
    for (const Junction& junction : layout.junctions)
        if (!junction.cul_de_sac) deepest[junction.region] = std::max(deepest[junction.region], junction.depth);
    std::vector<int32_t> candidates;
    for (size_t j = 0; j < count; ++j) {
        const Junction& junction = layout.junctions[j];
        if (junction.cul_de_sac || junction.parent < 0 || junction.feed_diameter < 150.0) continue;
        // At least half as far out as the region's deepest street crossing: with a deepest of 15,
        // depth 8 qualifies and 7 does not.
        if (2 * junction.depth < deepest[junction.region]) continue;
        candidates.push_back(static_cast<int32_t>(j));
    }
    for (size_t i = candidates.size(); i > 1; --i) std::swap(candidates[i - 1], candidates[random.below(i)]);
    // taken marks junctions with a tank and later both ends of each valve, so the two kinds never
    // meet at a junction.
    std::vector<char> region_has_tank(layout.sources.size()), taken(count);
    // The first pass allows one tank per region; the second fills up from any region if tanks are
    // still wanted.
    for (int pass = 0; pass < 2 && layout.tanks.size() < wanted_tanks; ++pass) {
        for (const int32_t j : candidates) {
            if (layout.tanks.size() >= wanted_tanks) break;
            if (taken[j] || (pass == 0 && region_has_tank[layout.junctions[j].region])) continue;
            taken[j] = 1;
            region_has_tank[layout.junctions[j].region] = 1;
            const Junction& junction = layout.junctions[j];
            // Head of an average hour: the pump further up its curve, the losses smaller.
            const double exponent = std::log(2.5) / std::log(1.8);
            // An average hour carries 1 / 1.6 = 0.625 of the peak flow. The pump then gives about
            // 1.16 times its design head, and losses shrink to about 0.42 of their peak value.
            const double average_head = layout.reservoir_head + layout.pump_head * (1.3 - 0.3 * std::pow(1.0 / peak, exponent)) -
                                        loss[j] * std::pow(1.0 / peak, 1.852);
            Tank tank;
            tank.junction = j;
            tank.x = junction.x + 35.0;
            tank.y = junction.y + 35.0;
            // Placing the bottom tank_level below the average head puts the initial water surface
            // at that head, so the tank can both fill and empty over the day.
            tank.elevation = std::round((average_head - tank_level) * 100.0) / 100.0;
            Pipe pipe;
            pipe.from = j;
            // The tank's index is its position after the push_back below, so it must be read
            // before that call.
            pipe.to = static_cast<int32_t>(layout.tanks.size());
            pipe.kind = PipeKind::tank;
            pipe.length = 120.0;
            pipe.diameter = std::min(300.0, junction.feed_diameter);
            pipe.roughness = 120.0;
            layout.pipes.push_back(pipe);
            layout.tanks.push_back(tank);
        }
    }

    // Valves on tree pipes whose whole subtree keeps pressure to spare; never two on one
    // path from a source, never two sharing a junction.
    std::vector<int32_t> subtree_size(count, 1);
    std::vector<double> subtree_pressure(count);
    for (size_t j = 0; j < count; ++j) subtree_pressure[j] = peakPressure(static_cast<int32_t>(j));
    // Children before parents again, so each junction ends with the size and the lowest peak
    // pressure of everything the tree feeds through it, itself included.
    for (auto it = layout.order.rbegin(); it != layout.order.rend(); ++it) {
        const int32_t parent = layout.junctions[*it].parent;
        if (parent < 0) continue;
        subtree_size[parent] += subtree_size[*it];
        subtree_pressure[parent] = std::min(subtree_pressure[parent], subtree_pressure[*it]);
    }
    std::vector<size_t> valve_candidates;
    for (size_t p = 0; p < layout.pipes.size(); ++p) {
        const Pipe& pipe = layout.pipes[p];
        if (pipe.kind != PipeKind::tree) continue;
        const Junction& child = layout.junctions[pipe.to];
        // Leaves out pipes that start at a source junction, where the pump delivers, and pipes
        // that touch a tank connection.
        if (child.cul_de_sac || layout.junctions[pipe.from].parent < 0 || taken[pipe.from] || taken[pipe.to]) continue;
        // The subtree must have 20 to 5000 junctions, and even its weakest one must have 30 m, so
        // that a valve has at least 5 m to take away.
        if (subtree_size[pipe.to] < 20 || subtree_size[pipe.to] > 5000 || subtree_pressure[pipe.to] < pressure_margin + 5.0)
            continue;
        valve_candidates.push_back(p);
    }
    // Most spare pressure first. The stable sort leaves ties in pipe order, so the choice does not
    // depend on the library's sort.
    std::stable_sort(valve_candidates.begin(), valve_candidates.end(), [&](size_t a, size_t b) {
        return subtree_pressure[layout.pipes[a].to] > subtree_pressure[layout.pipes[b].to];
    });
    const auto wanted_valves = static_cast<size_t>(std::max<int64_t>(2, std::llround(grid / nodes_per_valve)));
    std::vector<int32_t> valve_children;
    // Climbs the parents until the source's -1. A junction counts as lying on its own path.
    auto onPathFromSource = [&](int32_t junction, int32_t ancestor) {
        for (int32_t j = junction; j >= 0; j = layout.junctions[j].parent)
            if (j == ancestor) return true;
        return false;
    };
    for (const size_t p : valve_candidates) {
        if (valve_children.size() >= wanted_valves) break;
        Pipe& pipe = layout.pipes[p];
        // Checked again because valves placed earlier in this loop have taken more junctions.
        if (taken[pipe.from] || taken[pipe.to]) continue;
        bool related = false;
        // Tested both ways, since the new valve could lie below an earlier one or above it; two in
        // series would each reduce the same water.
        for (const int32_t other : valve_children)
            related = related || onPathFromSource(pipe.to, other) || onPathFromSource(other, pipe.to);
        if (related) continue;
        // Takes at most 15 m and leaves about 25 m at the weakest junction. Example: 50 m at the
        // child and 32 m at the weakest give a spare of 7 and a setting of 43 m.
        const double spare = std::min(15.0, subtree_pressure[pipe.to] - pressure_margin);
        pipe.is_valve = true;
        pipe.setting = std::round((peakPressure(pipe.to) - spare) * 10.0) / 10.0;
        taken[pipe.from] = taken[pipe.to] = 1;
        valve_children.push_back(pipe.to);
        ++layout.valves;
    }
}

// Equal parameters and grid size give an equal layout. An extra draw in one step changes
// everything drawn after it, so new random choices alter existing networks.
Layout buildLayout(const GeneratorParameters& parameters, int64_t grid_nodes) {
    Random random(parameters.seed);
    Layout layout;
    layStreets(parameters, grid_nodes, random, layout);
    sizePipes(random, layout);
    placeStorageAndValves(random, layout, grid_nodes);
    return layout;
}

// Text of the file, with fixed decimals so that the bytes depend on nothing but the values.
class Text {
public:
    Text& operator<<(const char* text) {
        out_ += text;
        return *this;
    }
    Text& operator<<(const std::string& text) {
        out_ += text;
        return *this;
    }
    Text& operator<<(char c) {
        out_ += c;
        return *this;
    }
    // to_chars ignores the locale, so the decimal point is a point everywhere. It writes no
    // terminator; result.ptr marks the end.
    Text& number(double value, int decimals) {
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
        out_.append(buffer, result.ptr);
        return *this;
    }
    // Does not add the one that makes ids start at 1; callers pass index + 1, and must do so alike
    // in each section, or links would name the wrong node.
    Text& id(const char* prefix, int64_t number) {
        out_ += prefix;
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
        out_.append(buffer, result.ptr);
        return *this;
    }
    // Returns a mutable reference so that writeNetwork can reserve room first and move the string
    // out at the end.
    std::string& text() { return out_; }

private:
    std::string out_;
};

void writeNetwork(const GeneratorParameters& parameters, const Layout& layout, GeneratedNetwork& network) {
    Text out;
    // A rough estimate per junction and pipe, to spare a large network most of the regrowth; the
    // string still grows if it is too small.
    out.text().reserve(layout.junctions.size() * 120 + layout.pipes.size() * 60 + 4096);
    out << "[TITLE]\nSynthetic street network: about " << std::to_string(parameters.links) << " links, loop share ";
    out.number(parameters.loop_share, 3) << ", seed " << std::to_string(parameters.seed)
                                         << (parameters.single_period ? ", one period" : ", 24 hours") << "\n\n";

    out << "[JUNCTIONS]\n;ID\tElev\tDemand\tPattern\n";
    for (size_t j = 0; j < layout.junctions.size(); ++j) {
        const Junction& junction = layout.junctions[j];
        out.id("J", static_cast<int64_t>(j) + 1) << '\t';
        out.number(junction.elevation, 2) << '\t';
        out.number(junction.demand, 4) << "\t1\n";
    }
    out << "\n[RESERVOIRS]\n;ID\tHead\tPattern\n";
    for (size_t s = 0; s < layout.sources.size(); ++s) {
        out.id("R", static_cast<int64_t>(s) + 1) << '\t';
        out.number(layout.reservoir_head, 2) << "\t\n";
    }
    out << "\n[TANKS]\n;ID\tElevation\tInitLevel\tMinLevel\tMaxLevel\tDiameter\tMinVol\tVolCurve\n";
    for (size_t t = 0; t < layout.tanks.size(); ++t) {
        out.id("T", static_cast<int64_t>(t) + 1) << '\t';
        out.number(layout.tanks[t].elevation, 2) << '\t';
        out.number(tank_level, 1) << "\t1.0\t12.0\t25.0\t0\t\n";
    }

    out << "\n[PIPES]\n;ID\tNode1\tNode2\tLength\tDiameter\tRoughness\tMinorLoss\tStatus\n";
    int64_t pipe_number = 0;
    for (const Pipe& pipe : layout.pipes) {
        // Valves get their own section and numbers, so pipe ids run without gaps and pipe_number
        // ends as the count of pipes.
        if (pipe.is_valve) continue;
        out.id("P", ++pipe_number) << '\t';
        out.id("J", pipe.from + 1) << '\t';
        // For a tank pipe, to is an index into tanks, not junctions, and needs the other prefix.
        if (pipe.kind == PipeKind::tank) out.id("T", pipe.to + 1) << '\t';
        else out.id("J", pipe.to + 1) << '\t';
        out.number(pipe.length, 1) << '\t';
        out.number(pipe.diameter, 0) << '\t';
        out.number(pipe.roughness, 0) << "\t0\tOpen\n";
    }
    out << "\n[PUMPS]\n;ID\tNode1\tNode2\tParameters\n";
    for (size_t s = 0; s < layout.sources.size(); ++s) {
        // Pump, reservoir and curve share the source's number: PU1 lifts from R1 by curve C1.
        out.id("PU", static_cast<int64_t>(s) + 1) << '\t';
        out.id("R", static_cast<int64_t>(s) + 1) << '\t';
        out.id("J", layout.sources[s].junction + 1) << "\tHEAD\t";
        out.id("C", static_cast<int64_t>(s) + 1) << '\n';
    }
    out << "\n[VALVES]\n;ID\tNode1\tNode2\tDiameter\tType\tSetting\tMinorLoss\n";
    int64_t valve_number = 0;
    for (const Pipe& pipe : layout.pipes) {
        if (!pipe.is_valve) continue;
        out.id("V", ++valve_number) << '\t';
        // From is the parent, so Node1 is the side towards the source and the valve holds its
        // setting at the child. Length and roughness of the replaced pipe are not written.
        out.id("J", pipe.from + 1) << '\t';
        out.id("J", pipe.to + 1) << '\t';
        out.number(pipe.diameter, 0) << "\tPRV\t";
        out.number(pipe.setting, 1) << "\t0\n";
    }

    // Every section that EPANET itself saves, so that readers which look for all of them find them.
    out << "\n[TAGS]\n\n[DEMANDS]\n;Junction\tDemand\tPattern\tCategory\n\n[STATUS]\n;ID\tStatus/Setting\n";
    out << "\n[PATTERNS]\n;ID\tMultipliers\n";
    for (size_t hour = 0; hour < demand_pattern.size(); ++hour) {
        // Six values per line, each line repeating the pattern's id; EPANET joins lines with the
        // same id, so 24 hours take four lines.
        if (hour % 6 == 0) out << (hour == 0 ? "1" : "\n1");
        out << '\t';
        out.number(demand_pattern[hour], 2);
    }
    out << "\n\n[CURVES]\n;ID\tX-Value\tY-Value\n";
    for (size_t s = 0; s < layout.sources.size(); ++s) {
        // Shut-off head 1.3 times the design head; flow can reach about 2.5 times the design flow.
        const double flow = std::round(layout.sources[s].design_flow * 100.0) / 100.0;
        // With a design head of 80 m the heads are 104, 80 and 44 m. The factors 1.3, 1.8 and 0.55
        // must match the exponent and formula in placeStorageAndValves, or the tanks start at the
        // wrong level.
        const double points[3][2] = {{0.0, 1.3 * layout.pump_head}, {flow, layout.pump_head}, {1.8 * flow, 0.55 * layout.pump_head}};
        for (const auto& point : points) {
            out.id("C", static_cast<int64_t>(s) + 1) << '\t';
            out.number(point[0], 2) << '\t';
            out.number(point[1], 2) << '\n';
        }
    }

    out << "\n[CONTROLS]\n\n[RULES]\n";
    out << "\n[ENERGY]\nGlobal Efficiency\t75\nGlobal Price\t0\nDemand Charge\t0\n";
    out << "\n[EMITTERS]\n;Junction\tCoefficient\n\n[QUALITY]\n;Node\tInitQual\n\n[SOURCES]\n;Node\tType\tQuality\tPattern\n";
    out << "\n[REACTIONS]\n;Type\tPipe/Tank\tCoefficient\n\n[REACTIONS]\nOrder Bulk\t1\nOrder Tank\t1\nOrder Wall\t1\n"
           "Global Bulk\t0\nGlobal Wall\t0\nLimiting Potential\t0\nRoughness Correlation\t0\n";
    out << "\n[MIXING]\n;Tank\tModel\n";
    // A duration of zero makes EPANET solve a single period, which uses the first pattern value,
    // 0.50.
    out << "\n[TIMES]\nDuration\t" << (parameters.single_period ? "0:00" : "24:00")
        << "\nHydraulic Timestep\t1:00\nQuality Timestep\t0:05\nPattern Timestep\t1:00\nPattern Start\t0:00\n"
           "Report Timestep\t1:00\nReport Start\t0:00\nStart ClockTime\t12 am\nStatistic\tNONE\n";
    out << "\n[REPORT]\nStatus\tNo\nSummary\tNo\nPage\t0\n";
    // Units and head loss formula must agree with the design: demands were drawn in L/s and losses
    // computed by Hazen-Williams.
    out << "\n[OPTIONS]\nUnits\tLPS\nHeadloss\tH-W\nSpecific Gravity\t1.0\nViscosity\t1.0\nTrials\t100\n"
           "Accuracy\t0.001\nUnbalanced\tContinue 10\nPattern\t1\nDemand Multiplier\t1.0\n"
           "Emitter Exponent\t0.5\nQuality\tNone mg/L\nDiffusivity\t1.0\nTolerance\t0.01\n";

    out << "\n[COORDINATES]\n;Node\tX-Coord\tY-Coord\n";
    for (size_t j = 0; j < layout.junctions.size(); ++j) {
        out.id("J", static_cast<int64_t>(j) + 1) << '\t';
        out.number(layout.junctions[j].x, 2) << '\t';
        out.number(layout.junctions[j].y, 2) << '\n';
    }
    for (size_t s = 0; s < layout.sources.size(); ++s) {
        // Reservoirs are drawn 40 m aside so they do not cover the junction they feed; the
        // position has no effect on the hydraulics.
        const Junction& fed = layout.junctions[layout.sources[s].junction];
        out.id("R", static_cast<int64_t>(s) + 1) << '\t';
        out.number(fed.x - 40.0, 2) << '\t';
        out.number(fed.y - 40.0, 2) << '\n';
    }
    for (size_t t = 0; t < layout.tanks.size(); ++t) {
        out.id("T", static_cast<int64_t>(t) + 1) << '\t';
        out.number(layout.tanks[t].x, 2) << '\t';
        out.number(layout.tanks[t].y, 2) << '\n';
    }
    out << "\n[VERTICES]\n;Link\tX-Coord\tY-Coord\n\n[LABELS]\n;X-Coord\tY-Coord\tLabel & Anchor Node\n\n[BACKDROP]\n";
    out << "\n[END]\n";

    // Moves the text out, so nothing may be appended to out after this.
    network.text = std::move(out.text());
    network.junctions = static_cast<int64_t>(layout.junctions.size());
    network.reservoirs = static_cast<int64_t>(layout.sources.size());
    network.tanks = static_cast<int64_t>(layout.tanks.size());
    network.pipes = pipe_number;
    network.pumps = static_cast<int64_t>(layout.sources.size());
    network.valves = valve_number;
}

}  // namespace

GeneratedNetwork generateNetwork(const GeneratorParameters& parameters) {
    // A trial layout tells how many links a grid crossing brings with this loop share; the
    // second layout is scaled to the wanted size.
    const double share = std::clamp(parameters.loop_share, 0.0, 1.0);
    // Works on a copy, so that the title of the file shows the clamped share, the one the layout
    // used.
    GeneratorParameters clamped = parameters;
    clamped.loop_share = share;
    // Expected links per crossing: one tree pipe, up to 0.94 loop streets, and 0.2 from dead ends.
    // At share 0.5 that is 1.67, so 10000 links start from 5988 grid nodes.
    const double guess = 1.0 + share * 0.94 + cul_de_sac_share * 2.0;
    auto grid_nodes = std::max<int64_t>(16, std::llround(static_cast<double>(parameters.links) / guess));
    const Layout trial = buildLayout(clamped, grid_nodes);
    // Scales by wanted over obtained links: if 5988 nodes gave 9500 links, the next grid has 6303.
    // The second layout draws its own holes and loops, so the final count comes close but need not
    // match. The count is never zero, as there is at least one source.
    grid_nodes = std::max<int64_t>(16, std::llround(static_cast<double>(grid_nodes) * static_cast<double>(parameters.links) /
                                                    static_cast<double>(trial.linkCount())));
    const Layout layout = buildLayout(clamped, grid_nodes);
    GeneratedNetwork network;
    writeNetwork(clamped, layout, network);
    return network;
}

}  // namespace wdn
