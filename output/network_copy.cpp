/*
 * Formats the network tables as an input file for the engine and writes it under a given name.
 * formatNetworkCopy gathers the text in a TextOutput, with one helper per parsed section, and
 * writeNetworkCopy finishes the file, so the two steps can be done at different times. Fields are
 * positional: the helpers write them in the order in which the section readers number them. The
 * stored sections come last, with their bodies as captured.
 */
#include "output/network_copy.h"

#include <string_view>

#include "network/messages.h"
#include "output/network_copy_texts.h"
#include "output/writers.h"
#include "output/writing.h"

namespace wdn {

namespace {

namespace text = network_copy_texts;
namespace headers = network_messages;

void separator(TextOutput& copy) { copy.text(text::field_separator); }

void opening(TextOutput& copy, std::string_view header) {
    copy.text(header);
    copy.text(text::header_end);
}

void writeJunctions(TextOutput& copy, const NetworkTables& network) {
    opening(copy, headers::junctions_header);
    for (const Junction& junction : network.junctions) {
        copy.text(junction.id);
        separator(copy);
        copy.general(junction.elevation);
        separator(copy);
        copy.general(junction.demand);
        // Without its pattern a junction would fall back to the default pattern.
        if (!junction.pattern.empty()) {
            separator(copy);
            copy.text(junction.pattern);
        }
        copy.text(text::line_end);
    }
    copy.text(text::short_closing);
}

void writeReservoirs(TextOutput& copy, const NetworkTables& network) {
    opening(copy, headers::reservoirs_header);
    for (const Reservoir& reservoir : network.reservoirs) {
        copy.text(reservoir.id);
        separator(copy);
        copy.general(reservoir.head);
        separator(copy);
        // addReservoir joins the words after the head with nothing between them, so an input line
        // R1 100 P 1 is written as R1, 100 and P1: three fields, which still make a reservoir.
        copy.text(reservoir.pattern);
        copy.text(text::line_end);
    }
    copy.text(text::short_closing);
}

void writeTanks(TextOutput& copy, const NetworkTables& network) {
    opening(copy, headers::tanks_header);
    for (const Tank& tank : network.tanks) {
        copy.text(tank.id);
        // The order is the one addTank reads. All six numbers are written, zero where the input
        // had none, so with the identifier the line has seven fields, enough to be read as a tank.
        for (double value : {tank.elevation, tank.initial_level, tank.min_level, tank.max_level, tank.diameter,
                             tank.min_volume}) {
            separator(copy);
            copy.general(value);
        }
        separator(copy);
        copy.text(tank.volume_curve);
        copy.text(text::line_end_with_empty_field);
    }
    copy.text(text::short_closing);
}

// Identifier, start node and end node: the first three fields of every link line.
void linkEnds(TextOutput& copy, const std::string& id, const std::string& start_id, const std::string& end_id) {
    copy.text(id);
    separator(copy);
    copy.text(start_id);
    separator(copy);
    copy.text(end_id);
}

void writePumps(TextOutput& copy, const NetworkTables& network) {
    opening(copy, headers::pumps_header);
    for (const Pump& pump : network.pumps) {
        linkEnds(copy, pump.id, pump.start_id, pump.end_id);
        separator(copy);
        // This can hold several words: joinFields puts a space after each, so the text ends with
        // one unless it is empty.
        copy.text(pump.parameters);
        copy.text(text::line_end_with_empty_field);
    }
    copy.text(text::short_closing);
}

void writeValves(TextOutput& copy, const NetworkTables& network) {
    opening(copy, headers::valves_header);
    for (const Valve& valve : network.valves) {
        linkEnds(copy, valve.id, valve.start_id, valve.end_id);
        separator(copy);
        copy.general(valve.diameter);
        separator(copy);
        copy.text(valve.parameters);
        copy.text(text::line_end_with_empty_field);
    }
    copy.text(text::long_closing);
}

void writePipes(TextOutput& copy, const NetworkTables& network) {
    opening(copy, headers::pipes_header);
    for (const Pipe& pipe : network.pipes) {
        linkEnds(copy, pipe.id, pipe.start_id, pipe.end_id);
        // Defaults filled in by readPipes go out as plain numbers. The minor loss is written even
        // when it is 0, so a seven-field input line ending in a status word becomes eight fields,
        // with the loss at 0 and the status last.
        for (double value : {pipe.length, pipe.diameter, pipe.roughness, pipe.minor_loss}) {
            separator(copy);
            copy.general(value);
        }
        separator(copy);
        copy.text(pipe.status);
        copy.text(text::line_end);
    }
    copy.text(text::long_closing);
}

void writeCoordinates(TextOutput& copy, const NetworkTables& network) {
    opening(copy, headers::coordinates_header);
    for (const Coordinate& coordinate : network.coordinates) {
        if (!coordinate.has_coordinates) {
            // This line begins with ";", so a reader passes over it; the coordinate's own line
            // follows in either case.
            copy.text(text::added_coordinate_comment);
            copy.text(coordinate.id);
            copy.text(text::line_end);
        }
        copy.text(coordinate.id);
        separator(copy);
        copy.fixed(coordinate.x);
        separator(copy);
        copy.fixed(coordinate.y);
        copy.text(text::line_end);
    }
    copy.text(text::long_closing);
}

}  // namespace

void writeStoredSections(TextOutput& copy, const NetworkTables& network) {
    for (const SectionText& entry : network.sections) {
        copy.text(text::stored_opening);
        copy.text(entry.keyword);
        copy.text(text::header_end);
        // A captured body starts with the keyword as well, so the keyword line appears twice in a
        // row; an empty body leaves just one.
        copy.text(entry.body);
        copy.text(text::stored_closing);
    }
}

// The order of the calls is the order of the sections in the file. Nothing here checks openAhead;
// writeNetworkCopy tests isOpen and opens the file then if needed.
TextOutput formatNetworkCopy(const std::string& network_copy_name, const NetworkTables& network) {
    TextOutput copy;
    copy.openAhead(network_copy_name);
    writeJunctions(copy, network);
    writeReservoirs(copy, network);
    writeTanks(copy, network);
    writePumps(copy, network);
    writeValves(copy, network);
    writePipes(copy, network);
    writeCoordinates(copy, network);
    writeStoredSections(copy, network);
    return copy;
}

Status writeNetworkCopy(const std::string& network_copy_name, TextOutput& formatted) {
    return finishWriting(network_copy_name, formatted.isOpen() || formatted.open(network_copy_name), formatted);
}

Status writeNetworkCopy(const std::string& network_copy_name, const NetworkTables& network) {
    TextOutput formatted = formatNetworkCopy(network_copy_name, network);
    return writeNetworkCopy(network_copy_name, formatted);
}

}  // namespace wdn
