#include "network/section_readers.h"

#include <span>
#include <string>
#include <string_view>

#include "network/line_reader.h"
#include "network/messages.h"
#include "network/section_index.h"

namespace wdn {

namespace {

namespace text = network_messages;

// Calls `add` with the fields of every data line of every section with `header`.
template <typename Add>
int32_t readSection(NetworkInput& input, Console& console, std::string_view header, Add add) {
    DataLines lines(input, header);
    if (!lines.found()) {
        writeMissingSection(console, header);
        return 1;
    }
    FieldList fields;
    while (lines.next(fields)) add(std::span<const std::string_view>(fields));
    return 0;
}

// Fields `first` to the last, each followed by `after`.
std::string joinFields(std::span<const std::string_view> fields, size_t first, std::string_view after) {
    std::string joined;
    for (size_t i = first; i < fields.size(); ++i) {
        joined += fields[i];
        joined += after;
    }
    return joined;
}

// Identifier, start node and end node: fields 0 to 2 of every link line.
template <typename Link>
void takeLinkEnds(Link& link, std::span<const std::string_view> fields) {
    link.id = fieldText(fields, 0);
    link.start_id = fieldText(fields, 1);
    link.end_id = fieldText(fields, 2);
}

}  // namespace

int32_t readJunctions(NetworkInput& input, NetworkTables& network, Console& console) {
    return readSection(input, console, text::junctions_header, [&](std::span<const std::string_view> fields) {
        Junction& junction = network.junctions.emplace_back();
        junction.id = fieldText(fields, 0);
        junction.elevation = fieldNumber(fields, 1);
        junction.demand = fieldNumber(fields, 2);
        junction.pattern = fieldText(fields, 3);
    });
}

int32_t readReservoirs(NetworkInput& input, NetworkTables& network, Console& console) {
    return readSection(input, console, text::reservoirs_header, [&](std::span<const std::string_view> fields) {
        Reservoir& reservoir = network.reservoirs.emplace_back();
        reservoir.id = fieldText(fields, 0);
        reservoir.head = fieldNumber(fields, 1);
        reservoir.pattern = joinFields(fields, 2, {});
    });
}

int32_t readTanks(NetworkInput& input, NetworkTables& network, Console& console) {
    return readSection(input, console, text::tanks_header, [&](std::span<const std::string_view> fields) {
        Tank& tank = network.tanks.emplace_back();
        tank.id = fieldText(fields, 0);
        tank.elevation = fieldNumber(fields, 1);
        tank.initial_level = fieldNumber(fields, 2);
        tank.min_level = fieldNumber(fields, 3);
        tank.max_level = fieldNumber(fields, 4);
        tank.diameter = fieldNumber(fields, 5);
        tank.min_volume = fieldNumber(fields, 6);
        tank.volume_curve = fieldText(fields, 7);
    });
}

int32_t readCoordinates(NetworkInput& input, NetworkTables& network, Console& console) {
    return readSection(input, console, text::coordinates_header, [&](std::span<const std::string_view> fields) {
        Coordinate& coordinate = network.coordinates.emplace_back();
        coordinate.id = fieldText(fields, 0);
        coordinate.x = fieldNumber(fields, 1);
        coordinate.y = fieldNumber(fields, 2);
        coordinate.has_coordinates = true;
    });
}

int32_t readPipes(NetworkInput& input, NetworkTables& network, Console& console) {
    return readSection(input, console, text::pipes_header, [&](std::span<const std::string_view> fields) {
        Pipe& pipe = network.pipes.emplace_back();
        takeLinkEnds(pipe, fields);
        pipe.length = fieldNumber(fields, 3);
        pipe.diameter = fieldNumber(fields, 4);
        pipe.roughness = fieldNumber(fields, 5);
        pipe.minor_loss = fieldNumber(fields, 6);
        pipe.status = fieldText(fields, 7);
    });
}

int32_t readPumps(NetworkInput& input, NetworkTables& network, Console& console) {
    return readSection(input, console, text::pumps_header, [&](std::span<const std::string_view> fields) {
        Pump& pump = network.pumps.emplace_back();
        takeLinkEnds(pump, fields);
        pump.parameters = joinFields(fields, 3, " ");
    });
}

int32_t readValves(NetworkInput& input, NetworkTables& network, Console& console) {
    return readSection(input, console, text::valves_header, [&](std::span<const std::string_view> fields) {
        Valve& valve = network.valves.emplace_back();
        takeLinkEnds(valve, fields);
        valve.diameter = fieldNumber(fields, 3);
        valve.parameters = joinFields(fields, 4, " ");
    });
}

}  // namespace wdn
