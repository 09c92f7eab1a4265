/*
 * Loads the network file into memory, checks it for NUL bytes and fills the network tables from it
 * section by section. Loading replaces the whole input, including its section index, so nothing
 * found in an earlier file survives. The section readers share that one input and each adds its
 * count of missing headers to the total. Missing sections do not stop the phase; the caller gets
 * the sum and decides.
 */
#include "network/reading_phase.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/input_file.h"
#include "network/coordinate_completion.h"
#include "network/messages.h"
#include "network/section_readers.h"
#include "network/section_store.h"

namespace wdn {

namespace text = network_messages;

bool loadNetworkInput(const std::string& input_name, NetworkInput& input) {
    input = NetworkInput();
    const int descriptor = openRegularInput(input_name);
    if (descriptor < 0) return false;
    std::FILE* file = fdopen(descriptor, "rb");
    if (file == nullptr) {
        // The descriptor belongs to the stream only once fdopen succeeds; until then it must be
        // closed here, afterwards fclose does it.
        close(descriptor);
        return false;
    }
    // Straight into the buffer, sized from the file; grown should it grow meanwhile.
    struct stat status {};
    size_t capacity = 1 << 16;
    if (fstat(descriptor, &status) == 0 && status.st_size > 0) {
        // The spare byte leaves room after a file of the expected size is read, so the read that
        // finds the end needs no larger buffer.
        capacity = static_cast<size_t>(status.st_size) + 1;
    }
    size_t size = 0;
    input.bytes.resize(capacity);
    while (true) {
        // A full buffer must grow before the next read: asking fread for 0 bytes returns 0, which
        // the loop would take for the end of the file. The capacity starts above 0, so doubling
        // makes room.
        if (size == input.bytes.size()) input.bytes.resize(2 * size);
        const size_t count = std::fread(input.bytes.data() + size, 1, input.bytes.size() - size, file);
        if (count == 0) break;
        size += count;
    }
    input.bytes.resize(size);
    // A count of 0 means either the end or an error; the stream has to be asked before it is
    // closed.
    const bool read_whole = std::ferror(file) == 0;
    std::fclose(file);
    if (!read_whole) input = NetworkInput();
    return read_whole;
}

size_t lineOfFirstNul(const NetworkInput& input) {
    const std::string& bytes = input.bytes;
    const void* nul = std::memchr(bytes.data(), '\0', bytes.size());
    if (nul == nullptr) return 0;
    const auto end = static_cast<const char*>(nul);
    return 1 + static_cast<size_t>(std::count(bytes.data(), end, '\n'));
}

Status checkNoNulBytes(const NetworkInput& input, const std::string& input_name) {
    const size_t line = lineOfFirstNul(input);
    if (line == 0) return {};
    return Status::failure(ExitStatus::file_error, std::string(text::nul_byte_before) + std::to_string(line) +
                                                       std::string(text::nul_byte_after) + input_name +
                                                       std::string(text::nul_byte_end));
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
    // Completion needs the nodes and the coordinates from the four readers above, so it cannot
    // move before them.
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
