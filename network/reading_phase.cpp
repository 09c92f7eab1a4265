#include "network/reading_phase.h"

#include <sys/stat.h>

#include <cstdio>

#include "network/coordinate_completion.h"
#include "network/messages.h"
#include "network/section_readers.h"
#include "network/section_store.h"

namespace wdn {

namespace text = network_messages;

bool loadNetworkInput(const std::string& input_name, NetworkInput& input) {
    input = NetworkInput();
    std::FILE* file = std::fopen(input_name.c_str(), "rb");
    if (file == nullptr) return false;
    // Straight into the buffer, sized from the file when it tells its size; grown otherwise.
    struct stat status {};
    size_t capacity = 1 << 16;
    if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        capacity = static_cast<size_t>(status.st_size) + 1;
    }
    size_t size = 0;
    input.bytes.resize(capacity);
    while (true) {
        if (size == input.bytes.size()) input.bytes.resize(2 * size);
        const size_t count = std::fread(input.bytes.data() + size, 1, input.bytes.size() - size, file);
        if (count == 0) break;
        size += count;
    }
    input.bytes.resize(size);
    const bool read_whole = std::ferror(file) == 0;
    std::fclose(file);
    if (!read_whole) input = NetworkInput();
    return read_whole;
}

int32_t readNetworkSections(NetworkInput& input, NetworkTables& network, Console& console) {
    captureStoredSections(input, network, console);
    console.error(text::reading_junctions);
    int32_t missing = readJunctions(input, network, console);
    console.error(text::reading_reservoirs);
    missing += readReservoirs(input, network, console);
    console.error(text::reading_tanks);
    missing += readTanks(input, network, console);
    console.error(text::reading_nodes);
    missing += readCoordinates(input, network, console);
    console.error(text::fixing_coordinates);
    completeCoordinates(network, console);
    console.error(text::reading_pipes);
    missing += readPipes(input, network, console);
    console.error(text::reading_pumps);
    missing += readPumps(input, network, console);
    console.error(text::reading_valves);
    missing += readValves(input, network, console);
    return missing;
}

}  // namespace wdn
