// wdnpart_generate: writes a synthetic EPANET network for the benchmark.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "bench/network_generator.h"

namespace {

constexpr const char* usage =
    "usage: wdnpart_generate --links N [--loops SHARE] [--seed S] [--single-period] [--output FILE]\n"
    "  --links N        about N links (pipes, pumps and valves)\n"
    "  --loops SHARE    0 a fully branched tree ... 1 the full street grid (default 0.5)\n"
    "  --seed S         the same seed gives the same file (default 1)\n"
    "  --single-period  one hydraulic period instead of 24 hours\n"
    "  --output FILE    the .inp file to write (default: standard output)\n";

// Walks the arguments left to right, so a repeated option takes its last value. False means a bad
// command line, and main then prints the usage text.
bool parse(int count, char** arguments, wdn::GeneratorParameters& parameters, std::string& output) {
    for (int i = 1; i < count; ++i) {
        const std::string option = arguments[i];
        // Checked before ++i moves to the value; a value option that ends the line falls through
        // to the final else and is rejected like an unknown one.
        const bool has_value = i + 1 < count;
        if (option == "--single-period") {
            parameters.single_period = true;
        } else if (option == "--links" && has_value) {
            // Text that is not a number converts to 0, which the minimum of 20 below turns away.
            parameters.links = std::strtoll(arguments[++i], nullptr, 10);
        } else if (option == "--loops" && has_value) {
            parameters.loop_share = std::strtod(arguments[++i], nullptr);
        } else if (option == "--seed" && has_value) {
            parameters.seed = std::strtoull(arguments[++i], nullptr, 10);
        } else if (option == "--output" && has_value) {
            output = arguments[++i];
        } else {
            return false;
        }
    }
    // A loop share of NaN fails both comparisons and is rejected too.
    return parameters.links >= 20 && parameters.loop_share >= 0.0 && parameters.loop_share <= 1.0;
}

}  // namespace

int main(int count, char** arguments) {
    wdn::GeneratorParameters parameters;
    std::string output;
    if (!parse(count, arguments, parameters, output)) {
        std::cerr << usage;
        return 1;
    }
    const wdn::GeneratedNetwork network = wdn::generateNetwork(parameters);
    if (output.empty()) {
        // Standard output carries nothing but the network, so it can be redirected into a file;
        // usage, errors and the summary go to standard error.
        std::cout.write(network.text.data(), static_cast<std::streamsize>(network.text.size()));
        std::cout.flush();
        if (!std::cout) return 2;
    } else {
        // Binary mode keeps line ends as generated, so the bytes do not vary with the platform.
        std::ofstream file(output, std::ios::binary | std::ios::trunc);
        file.write(network.text.data(), static_cast<std::streamsize>(network.text.size()));
        // Closing flushes the buffer, so a write that fails this late still shows in the test
        // below.
        file.close();
        if (!file) {
            std::cerr << "cannot write " << output << "\n";
            return 2;
        }
    }
    std::cerr << "junctions " << network.junctions << ", reservoirs " << network.reservoirs << ", tanks "
              << network.tanks << ", pipes " << network.pipes << ", pumps " << network.pumps << ", valves "
              << network.valves << ", links " << network.pipes + network.pumps + network.valves << "\n";
    return 0;
}
