#include "network/coordinate_completion.h"

#include <iostream>
#include <string_view>
#include <functional>
#include <vector>

#include "network/messages.h"

namespace wdn {

namespace {

namespace text = network_messages;

// Console lines collected and written in large pieces: a network without coordinates
// would otherwise cost one write per node on the unbuffered standard error.
class BatchedLines {
public:
    explicit BatchedLines(std::ostream& stream) : stream_(stream) {}
    ~BatchedLines() { flush(); }
    void add(std::string_view before, std::string_view id) {
        pending_ += before;
        pending_ += id;
        pending_ += text::added_line_end;
        if (pending_.size() >= (1u << 16)) flush();
    }
    void flush() {
        if (pending_.empty()) return;
        stream_ << pending_;
        pending_.clear();
    }

private:
    std::ostream& stream_;
    std::string pending_;
};

// Identifiers by open addressing; one probe sequence of views per lookup, no node per
// entry, for tables of a million nodes.
class IdentifierSet {
public:
    explicit IdentifierSet(size_t most) {
        size_t capacity = 16;
        while (capacity < 2 * most) capacity *= 2;
        slots_.resize(capacity);
        used_.resize(capacity, false);
        mask_ = capacity - 1;
    }
    // False when the identifier was already in the set.
    bool insert(std::string_view id) {
        size_t slot = std::hash<std::string_view>{}(id) & mask_;
        while (used_[slot]) {
            if (slots_[slot] == id) return false;
            slot = (slot + 1) & mask_;
        }
        used_[slot] = true;
        slots_[slot] = id;
        return true;
    }

private:
    std::vector<std::string_view> slots_;
    std::vector<bool> used_;
    size_t mask_ = 0;
};

}  // namespace

int32_t completeCoordinates(NetworkTables& network) {
    std::vector<Coordinate>& coordinates = network.coordinates;
    // No reallocation below, so the views into the coordinates' identifiers stay valid.
    coordinates.reserve(coordinates.size() + network.reservoirs.size() + network.junctions.size() +
                        network.tanks.size());
    IdentifierSet known(coordinates.capacity());
    for (const Coordinate& coordinate : coordinates) known.insert(coordinate.id);

    // The node's own identifier stands in the set for the record added for it.
    auto add_missing = [&](const std::string& id, std::string_view line, BatchedLines& console) {
        if (!known.insert(id)) return;
        Coordinate& added = coordinates.emplace_back();
        added.id = id;
        added.has_coordinates = false;
        console.add(line, id);
    };
    {
        BatchedLines out(std::cout);
        for (const Reservoir& reservoir : network.reservoirs) add_missing(reservoir.id, text::added_reservoir, out);
    }
    {
        BatchedLines err(std::cerr);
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
    const double mean_x = count != 0 ? sum_x / static_cast<double>(count) : 0.0;
    const double mean_y = count != 0 ? sum_y / static_cast<double>(count) : 0.0;
    for (Coordinate& coordinate : coordinates) {
        if (coordinate.has_coordinates) continue;
        coordinate.x = mean_x;
        coordinate.y = mean_y;
    }
    return 0;
}

}  // namespace wdn
