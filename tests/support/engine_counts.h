#pragma once

// The elements of a network as the tool's reader finds them and as the EPANET engine has
// opened them, for tests that hold the two against each other.

#include <string>

#include "network/network_tables.h"
#include "toolkit/epanet2.h"

namespace wdn::testing {

struct ElementCounts {
    int junctions = 0;
    int reservoirs = 0;
    int tanks = 0;
    int pipes = 0;
    int pumps = 0;
    int valves = 0;

    bool operator==(const ElementCounts&) const = default;
    std::string text() const {
        return std::to_string(junctions) + " junctions, " + std::to_string(reservoirs) + " reservoirs, " +
               std::to_string(tanks) + " tanks, " + std::to_string(pipes) + " pipes, " + std::to_string(pumps) +
               " pumps, " + std::to_string(valves) + " valves";
    }
};

inline ElementCounts readerCounts(const NetworkTables& network) {
    ElementCounts counts;
    counts.junctions = static_cast<int>(network.junctions.size());
    counts.reservoirs = static_cast<int>(network.reservoirs.size());
    for (const Tank& tank : network.tanks) ++(isReservoirToTheEngine(tank) ? counts.reservoirs : counts.tanks);
    counts.pipes = static_cast<int>(network.pipes.size());
    counts.pumps = static_cast<int>(network.pumps.size());
    counts.valves = static_cast<int>(network.valves.size());
    return counts;
}

// Of the project the engine has open. Link type codes: 0 a pipe with a check valve, 1 a
// pipe, 2 a pump, above a valve.
inline ElementCounts engineCounts() {
    ElementCounts counts;
    int nodes = 0;
    int links = 0;
    ENgetcount(EN_NODECOUNT, &nodes);
    ENgetcount(EN_LINKCOUNT, &links);
    for (int i = 1; i <= nodes; ++i) {
        int type = -1;
        ENgetnodetype(i, &type);
        ++(type == EN_JUNCTION ? counts.junctions : type == EN_RESERVOIR ? counts.reservoirs : counts.tanks);
    }
    for (int i = 1; i <= links; ++i) {
        int type = -1;
        ENgetlinktype(i, &type);
        ++(type <= EN_PIPE ? counts.pipes : type == EN_PUMP ? counts.pumps : counts.valves);
    }
    return counts;
}

}  // namespace wdn::testing
