/*
 * Gives a coordinate record to each reservoir, junction and tank that lacks one, so that later
 * steps find every node in one list. An index from identifier to position in that list is filled
 * from the records read from the file, then each node is offered to it and appended when new.
 * Console lines are gathered in batches along the way. The mean of the read positions is taken
 * last and written into the added records, so the node lists and the coordinates must have been
 * read before.
 */
#include "network/coordinate_completion.h"

#include <string_view>
#include <vector>

#include "base/identifier_index.h"
#include "network/messages.h"

namespace wdn {

namespace {

namespace text = network_messages;

// Console lines collected and written in large pieces: a network without coordinates
// would otherwise cost one write per node on the unbuffered standard error.
class BatchedLines {
public:
    using Write = void (Console::*)(std::string_view);
    BatchedLines(Console& console, Write write) : console_(console), write_(write) {}
    // Lines still pending are written here, so the end of the object's scope decides when its last
    // lines appear.
    ~BatchedLines() { flush(); }
    void add(std::string_view before, std::string_view id) {
        pending_ += before;
        pending_ += id;
        pending_ += text::added_line_end;
        if (pending_.size() >= (1u << 16)) flush();
    }
    void flush() {
        if (pending_.empty()) return;
        (console_.*write_)(pending_);
        pending_.clear();
    }

private:
    Console& console_;
    Write write_;
    std::string pending_;
};

}  // namespace

void completeCoordinates(NetworkTables& network, Console& console) {
    std::vector<Coordinate>& coordinates = network.coordinates;
    coordinates.reserve(coordinates.size() + network.reservoirs.size() + network.junctions.size() +
                        network.tanks.size());
    // The lookup goes through the position because the list grows while the index is in use.
    const auto id_of = [&](int32_t position) { return std::string_view(coordinates[position].id); };
    IdentifierIndex known;
    known.reserve(coordinates.capacity());
    for (size_t position = 0; position < coordinates.size(); ++position) {
        known.insert(coordinates[position].id, static_cast<int32_t>(position), id_of);
    }

    auto add_missing = [&](const std::string& id, std::string_view line, BatchedLines& lines) {
        const auto added_position = static_cast<int32_t>(coordinates.size());
        // The insert yields the position the identifier already has when it is known, so a node
        // with a coordinate, or one repeated in the node lists, adds nothing.
        if (known.insert(id, added_position, id_of) != added_position) return;
        Coordinate& added = coordinates.emplace_back();
        added.id = id;
        added.has_coordinates = false;
        lines.add(line, id);
    };
    {
        BatchedLines out(console, &Console::output);
        for (const Reservoir& reservoir : network.reservoirs) add_missing(reservoir.id, text::added_reservoir, out);
    }
    {
        BatchedLines err(console, &Console::error);
        for (const Junction& junction : network.junctions) add_missing(junction.id, text::added_junction, err);
        for (const Tank& tank : network.tanks) add_missing(tank.id, text::added_tank, err);
    }

    double sum_x = 0.0;
    double sum_y = 0.0;
    size_t count = 0;
    for (const Coordinate& coordinate : coordinates) {
        if (!coordinate.has_coordinates) continue;
        sum_x += coordinate.x;
        sum_y += coordinate.y;
        ++count;
    }
    // Records read at (0, 0) and (10, 4) put the added ones at (5, 2); the test on the count
    // avoids a division by zero.
    const double mean_x = count != 0 ? sum_x / static_cast<double>(count) : 0.0;
    const double mean_y = count != 0 ? sum_y / static_cast<double>(count) : 0.0;
    for (Coordinate& coordinate : coordinates) {
        if (coordinate.has_coordinates) continue;
        coordinate.x = mean_x;
        coordinate.y = mean_y;
    }
}

}  // namespace wdn
