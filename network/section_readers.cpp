#include "network/section_readers.h"

#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "network/line_reader.h"
#include "network/messages.h"
#include "network/section_index.h"

namespace wdn {

namespace {

namespace text = network_messages;

using Fields = std::span<const std::string_view>;

// Calls `add` with the fields of every data line of every section with `header`, and with
// the position of the line's section when `add` takes it.
template <typename Add>
int32_t readSection(NetworkInput& input, Console& console, std::string_view header, Add add) {
    DataLines lines(input, header);
    if (!lines.found()) {
        writeMissingSection(console, header);
        return 1;
    }
    FieldList fields;
    while (lines.next(fields)) {
        if constexpr (std::is_invocable_v<Add, Fields, size_t>) {
            add(Fields(fields), lines.section());
        } else {
            add(Fields(fields));
        }
    }
    return 0;
}

// Fields `first` to the last, each followed by `after`.
std::string joinFields(Fields fields, size_t first, std::string_view after) {
    std::string joined;
    for (size_t i = first; i < fields.size(); ++i) {
        joined += fields[i];
        joined += after;
    }
    return joined;
}

bool beginsWithAny(std::string_view field, std::span<const std::string_view> words) {
    for (std::string_view word : words) {
        if (beginsIgnoringCase(field, word)) return true;
    }
    return false;
}

// Identifier, start node and end node: fields 0 to 2 of every link line.
template <typename Link>
void takeLinkEnds(Link& link, Fields fields) {
    link.id = fieldText(fields, 0);
    link.start_id = fieldText(fields, 1);
    link.end_id = fieldText(fields, 2);
}

// The engine passes over a link line without its two end nodes, and a valve line without
// its diameter and type, as if it were not there.
constexpr size_t fields_of_a_link = 3;
constexpr size_t fields_of_a_valve = 5;

// What the engine gives a pipe's missing length, diameter and roughness: they follow the
// flow units and the head loss formula of the [OPTIONS] lines it has read before the pipe's
// line; US units and Hazen-Williams before any.
struct PipeDefaults {
    double length = 330.0;
    double diameter = 10.0;
    double roughness = 130.0;
};

void applyOption(Fields fields, PipeDefaults& defaults) {
    if (fields.size() < 2) return;
    const std::string_view value = fields[1];
    if (beginsIgnoringCase(fields[0], text::units_option)) {
        if (beginsWithAny(value, text::si_flow_units)) {
            defaults.length = 100.0;
            defaults.diameter = 254.0;
        } else if (beginsWithAny(value, text::us_flow_units)) {
            defaults.length = 330.0;
            defaults.diameter = 10.0;
        }
    } else if (beginsIgnoringCase(fields[0], text::headloss_option)) {
        if (beginsIgnoringCase(value, text::hazen_williams)) defaults.roughness = 130.0;
        if (beginsIgnoringCase(value, text::darcy_weisbach)) defaults.roughness = 0.0005;
        if (beginsIgnoringCase(value, text::chezy_manning)) defaults.roughness = 0.01;
    }
}

// The defaults after each [OPTIONS] section that changes them, by section position.
std::vector<std::pair<size_t, PipeDefaults>> readPipeDefaults(NetworkInput& input) {
    std::vector<std::pair<size_t, PipeDefaults>> changes;
    DataLines lines(input, text::options_header);
    PipeDefaults defaults;
    FieldList fields;
    while (lines.next(fields)) {
        applyOption(fields, defaults);
        if (changes.empty() || changes.back().first != lines.section()) changes.emplace_back(lines.section(), defaults);
        changes.back().second = defaults;
    }
    return changes;
}

PipeDefaults pipeDefaultsIn(const std::vector<std::pair<size_t, PipeDefaults>>& changes, size_t section) {
    PipeDefaults defaults;
    for (const auto& [options_section, after] : changes) {
        if (options_section > section) break;
        defaults = after;
    }
    return defaults;
}

// The engine reads a line of [RESERVOIRS] and of [TANKS] alike and goes by its fields: up
// to three make a reservoir, six or more a tank (see isReservoirToTheEngine). A line of four
// or five it refuses; that stays in its section.
constexpr size_t most_fields_of_a_reservoir = 3;
constexpr size_t fewest_fields_of_a_tank = 6;

void addReservoir(Fields fields, NetworkTables& network) {
    Reservoir& reservoir = network.reservoirs.emplace_back();
    reservoir.id = fieldText(fields, 0);
    reservoir.head = fieldNumber(fields, 1, 0.0);
    reservoir.pattern = joinFields(fields, 2, {});
}

void addTank(Fields fields, NetworkTables& network) {
    Tank& tank = network.tanks.emplace_back();
    tank.id = fieldText(fields, 0);
    tank.elevation = fieldNumber(fields, 1, 0.0);
    tank.initial_level = fieldNumber(fields, 2, 0.0);
    tank.min_level = fieldNumber(fields, 3, 0.0);
    tank.max_level = fieldNumber(fields, 4, 0.0);
    tank.diameter = fieldNumber(fields, 5, 0.0);
    tank.min_volume = fieldNumber(fields, 6, 0.0);
    tank.volume_curve = fieldText(fields, 7);
}

void addStorageNode(Fields fields, bool in_tanks_section, NetworkTables& network) {
    const bool reservoir = fields.size() <= most_fields_of_a_reservoir ||
                           (fields.size() < fewest_fields_of_a_tank && !in_tanks_section);
    if (reservoir) {
        addReservoir(fields, network);
    } else {
        addTank(fields, network);
    }
}

}  // namespace

int32_t readJunctions(NetworkInput& input, NetworkTables& network, Console& console) {
    return readSection(input, console, text::junctions_header, [&](Fields fields) {
        Junction& junction = network.junctions.emplace_back();
        junction.id = fieldText(fields, 0);
        junction.elevation = fieldNumber(fields, 1, 0.0);
        junction.demand = fieldNumber(fields, 2, 0.0);
        junction.pattern = fieldText(fields, 3);
    });
}

int32_t readReservoirs(NetworkInput& input, NetworkTables& network, Console& console) {
    return readSection(input, console, text::reservoirs_header,
                       [&](Fields fields) { addStorageNode(fields, false, network); });
}

int32_t readTanks(NetworkInput& input, NetworkTables& network, Console& console) {
    return readSection(input, console, text::tanks_header, [&](Fields fields) { addStorageNode(fields, true, network); });
}

int32_t readCoordinates(NetworkInput& input, NetworkTables& network, Console& console) {
    return readSection(input, console, text::coordinates_header, [&](Fields fields) {
        Coordinate& coordinate = network.coordinates.emplace_back();
        coordinate.id = fieldText(fields, 0);
        // The engine takes a node without both numbers for one without coordinates; so does
        // coordinate completion then.
        coordinate.has_coordinates = fields.size() >= 3;
        coordinate.x = fieldNumber(fields, 1, 0.0);
        coordinate.y = fieldNumber(fields, 2, 0.0);
    });
}

int32_t readPipes(NetworkInput& input, NetworkTables& network, Console& console) {
    const std::vector<std::pair<size_t, PipeDefaults>> changes = readPipeDefaults(input);
    return readSection(input, console, text::pipes_header, [&](Fields fields, size_t section) {
        if (fields.size() < fields_of_a_link) return;
        const PipeDefaults defaults = pipeDefaultsIn(changes, section);
        Pipe& pipe = network.pipes.emplace_back();
        takeLinkEnds(pipe, fields);
        pipe.length = fieldNumber(fields, 3, defaults.length);
        pipe.diameter = fieldNumber(fields, 4, defaults.diameter);
        pipe.roughness = fieldNumber(fields, 5, defaults.roughness);
        // Seven fields: the last is the minor loss, or the status when it is a status word.
        const bool status_in_place_of_loss = fields.size() == 7 && beginsWithAny(fields[6], text::pipe_status_words);
        pipe.minor_loss = status_in_place_of_loss ? 0.0 : fieldNumber(fields, 6, 0.0);
        pipe.status = fieldText(fields, status_in_place_of_loss ? 6 : 7);
    });
}

int32_t readPumps(NetworkInput& input, NetworkTables& network, Console& console) {
    return readSection(input, console, text::pumps_header, [&](Fields fields) {
        if (fields.size() < fields_of_a_link) return;
        Pump& pump = network.pumps.emplace_back();
        takeLinkEnds(pump, fields);
        pump.parameters = joinFields(fields, 3, " ");
    });
}

int32_t readValves(NetworkInput& input, NetworkTables& network, Console& console) {
    return readSection(input, console, text::valves_header, [&](Fields fields) {
        if (fields.size() < fields_of_a_valve) return;
        Valve& valve = network.valves.emplace_back();
        takeLinkEnds(valve, fields);
        valve.diameter = fieldNumber(fields, 3, 0.0);
        valve.parameters = joinFields(fields, 4, " ");
    });
}

}  // namespace wdn
