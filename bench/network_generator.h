#pragma once

#include <cstdint>
#include <string>

namespace wdn {

// What the synthetic network looks like: a perturbed street grid with holes, fed by
// reservoirs through pumps, with tanks, pressure reducing valves and cul-de-sacs.
struct GeneratorParameters {
    int64_t links = 1000;       // wanted number of pipes, pumps and valves (met to about 1%)
    double loop_share = 0.5;    // share of the grid's loop-closing streets laid: 0 a tree, 1 the full grid
    uint64_t seed = 1;
    bool single_period = false; // one hydraulic period instead of 24 hours
};

struct GeneratedNetwork {
    std::string text;  // the whole .inp file
    int64_t junctions = 0;
    int64_t reservoirs = 0;
    int64_t tanks = 0;
    int64_t pipes = 0;
    int64_t pumps = 0;
    int64_t valves = 0;
};

// The same parameters give the same bytes on every run and every machine.
GeneratedNetwork generateNetwork(const GeneratorParameters& parameters);

}  // namespace wdn
