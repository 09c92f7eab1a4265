#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "network/network_input.h"
#include "network/network_tables.h"
#include "zones/zone_table.h"

namespace wdn {

enum class NodeKind { junction, reservoir, tank };
enum class LinkKind { pipe, pump, valve };

struct MapPoint {
    double x = 0.0;
    double y = 0.0;
};

struct ZoneNode {
    std::string id;
    NodeKind kind = NodeKind::junction;
    MapPoint position;           // the first coordinate record of the identifier
    double base_demand = 0.0;    // the junction's demand field, 0 when missing
    int32_t zone = -1;           // position in ZoneModel::zone_labels
    double elevation = 0.0;      // junction and tank elevation, reservoir head; 0 when missing
    bool completed = false;      // no coordinates in the file: placed by coordinate completion
};

struct ZoneLink {
    std::string id;
    LinkKind kind = LinkKind::pipe;
    int32_t start = -1;          // node positions, -1 when no node has the identifier
    int32_t end = -1;
    double length = 0.0;         // pipes only
    double diameter = 0.0;       // pipes and valves; pumps have none
    std::vector<MapPoint> vertices;
};

// The units of the network's figures, as their symbols.
struct ZoneUnits {
    std::string flow = "gpm";
    std::string pressure = "psi";
    std::string length = "ft";
    std::string diameter = "in";
};

// The network's nodes (junctions, reservoirs, tanks in file order) and links (pipes,
// pumps, valves) with the zone of every node.
struct ZoneModel {
    std::vector<ZoneNode> nodes;
    std::vector<ZoneLink> links;
    std::vector<int32_t> zone_labels;  // the zone numbers of the table, ascending
    ZoneUnits units;
};

bool isSource(const ZoneNode& node);

// Which nodes a reservoir or tank reaches through open links, for one set of open links
// after another: the adjacency is built once.
class SourceReach {
public:
    explicit SourceReach(const ZoneModel& model);
    // From the nodes marked in `source` instead.
    SourceReach(const ZoneModel& model, const std::vector<char>& source);
    // Per node: reached through the links marked in `link_open`.
    const std::vector<char>& reach(const std::vector<char>& link_open);

private:
    std::vector<int32_t> sources_;
    std::vector<int32_t> first_;                            // per node, into neighbours_
    std::vector<std::pair<int32_t, int32_t>> neighbours_;  // (node, link)
    std::vector<char> reached_;
    std::vector<int32_t> queue_;
};

std::vector<char> reachFromSources(const ZoneModel& model, const std::vector<char>& link_open);

// The intermediate points of links from the [VERTICES] sections, in file order, by link
// identifier.
std::vector<std::pair<std::string, MapPoint>> readVertices(NetworkInput& input);

// The units that the [OPTIONS] keywords UNITS and PRESSURE choose, EPANET's defaults
// where they are missing: US flow units go with feet, inches and psi, SI ones with metres,
// millimetres and metres of pressure.
ZoneUnits readUnits(NetworkInput& input);

// Nodes and links of the tables with their coordinates and vertices, zones not yet set.
ZoneModel buildZoneModel(const NetworkTables& network, const std::vector<std::pair<std::string, MapPoint>>& vertices);

// Gives every node the zone of the first table row that names it. A file error with the
// message lines when a node has no row or a row names no node (the first few of each).
Status assignZones(const ZoneTable& table, const std::string& table_name, ZoneModel& model);

}  // namespace wdn
