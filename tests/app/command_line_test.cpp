/*
 * Checks how the tool's arguments become run settings: the number conversions, the three output
 * names, the parser and the usage text. The conversion tests walk tables of argument and expected
 * value, in which unreadable or out-of-range text gives 0 rather than an error. The parser test
 * then checks that converted values and derived names land in their fields. The locale test
 * changes process-wide state, the C locale, and has to put it back for the tests after it.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "app/command_line.h"

namespace wdn {
namespace {

struct IntegerCase {
    const char* argument;
    int32_t expected;
};

// Reading stops at the first character that cannot continue a decimal integer, so "2.9" gives 2,
// "1e1" gives 1 and "0x10" gives 0. Overflow does not clamp: 2147483647 is kept, while 2147483648
// gives 0.
TEST(ConvertInteger, ReadsTheLeadingNumberLikeAStreamExtraction) {
    const IntegerCase cases[] = {
        {"4", 4},         {"3abc", 3},  {"abc", 0},          {"-2", -2},          {"+7", 7},
        {"2.9", 2},       {"1e1", 1},   {"  12", 12},        {"\t-3x", -3},       {"", 0},
        {"-", 0},         {"+", 0},     {"- 5", 0},          {"0x10", 0},         {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<int32_t>::min()}, {"2147483648", 0},   {"99999999999999999999", 0},
        {"1,000", 1},     {"007", 7},
    };
    for (const IntegerCase& c : cases) {
        EXPECT_EQ(convertInteger(c.argument), c.expected) << "argument \"" << c.argument << "\"";
    }
}

struct FloatCase {
    const char* argument;
    float expected;
};

// An exponent without digits is dropped, so "1e+" reads as 1. The words nan and inf count as no
// number, and a value beyond the float range of about 3.4e38, such as 1e39, gives 0 instead of
// infinity.
TEST(ConvertFloat, ReadsTheLeadingNumberWhateverTheLocale) {
    const FloatCase cases[] = {
        {"1.0", 1.0f},    {"1e1", 10.0f},     {"0.5", 0.5f},   {"x", 0.0f},      {"", 0.0f},
        {".5", 0.5f},     {"5.", 5.0f},       {"-2.25", -2.25f}, {"+3", 3.0f},   {" 1.5kg", 1.5f},
        {"1e", 1.0f},     {"1e+", 1.0f},      {"2E-1", 0.2f},  {"1,5", 1.0f},    {".", 0.0f},
        {"nan", 0.0f},    {"inf", 0.0f},      {"-inf", 0.0f},  {"1e39", 0.0f},   {"1e40", 0.0f},
        {"-1e39", 0.0f},  {"3.4e38", 3.4e38f}, {"5.9", 5.9f},  {"0x1p3", 0.0f},
    };
    for (const FloatCase& c : cases) {
        const float value = convertFloat(c.argument);
        EXPECT_FALSE(std::isnan(value)) << "argument \"" << c.argument << "\"";
        // The comparison is exact: "5.9" has to convert to the same float as the literal 5.9f.
        EXPECT_EQ(value, c.expected) << "argument \"" << c.argument << "\"";
    }
}

TEST(ConvertFloat, IgnoresTheUserLocale) {
    // A locale with a decimal comma must not change how the arguments read.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // A later setlocale call may overwrite the string returned earlier, so the name is copied
    // before the locale changes.
    const std::string saved = previous ? previous : "C";
    // Where the German locale is not installed, the same two results are checked under C.UTF-8.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) std::setlocale(LC_ALL, "C.UTF-8");
    EXPECT_EQ(convertFloat("2.5"), 2.5f);
    EXPECT_EQ(convertFloat("2,5"), 2.0f);
    std::setlocale(LC_ALL, saved.c_str());
}

// The input's own extension stays in place, so net.inp leads to net.inp.out.inp and not to
// net.out.inp.
TEST(FormOutputNames, AppendsTheSuffixesToTheWholeName) {
    const struct {
        const char* input;
        const char* copy;
        const char* pipes;
        const char* nodes;
    } cases[] = {
        {"net.inp", "net.inp.out.inp", "net.inp.pipes.txt", "net.inp.nodes.txt"},
        {"mynet", "mynet.out.inp", "mynet.pipes.txt", "mynet.nodes.txt"},
        {"/data/a b/net.v2.INP", "/data/a b/net.v2.INP.out.inp", "/data/a b/net.v2.INP.pipes.txt",
         "/data/a b/net.v2.INP.nodes.txt"},
    };
    for (const auto& c : cases) {
        const OutputNames names = formOutputNames(c.input);
        EXPECT_EQ(names.network_copy_name, c.copy);
        EXPECT_EQ(names.pipe_table_name, c.pipes);
        EXPECT_EQ(names.node_table_name, c.nodes);
    }
}

TEST(ParseCommandLine, NeedsSevenArgumentsAndIgnoresMore) {
    // The count passed includes the program name: 7 entries carry six values, one too few, and
    // both results must stay empty.
    const char* six[] = {"wdnpart", "net.inp", "4", "1", "1", "1.0", "0"};
    RunParameters parameters;
    OutputNames names;
    EXPECT_FALSE(parseCommandLine(7, six, parameters, names));
    EXPECT_EQ(parameters.input_name, "");
    EXPECT_EQ(names.network_copy_name, "");

    // The six numbers all differ, so two swapped fields would show; "5" is the last entry that
    // counts.
    const char* nine[] = {"wdnpart", "net.inp", "4", "1", "2", "1.5", "3", "5", "extra", "more"};
    ASSERT_TRUE(parseCommandLine(10, nine, parameters, names));
    EXPECT_EQ(parameters.input_name, "net.inp");
    EXPECT_EQ(parameters.nparts, 4);
    EXPECT_EQ(parameters.edge_weight_type, 1);
    EXPECT_EQ(parameters.node_weight_type, 2);
    EXPECT_EQ(parameters.pump_diameter_factor, 1.5f);
    EXPECT_EQ(parameters.algorithm, 3);
    EXPECT_EQ(parameters.asymmetry, 5.0f);
    EXPECT_EQ(names.pipe_table_name, "net.inp.pipes.txt");
}

TEST(PrintUsage, WritesTheSixteenLines) {
    RecordingConsole captured;
    printUsage(captured, "/opt/tools/wdnpart");

    // Compared byte for byte, including the tabs and the blank that ends the "Algorithm" line.
    const std::string expected =
        "Usage: /opt/tools/wdnpart <filename.inp> <number of parts> <type of edge weights> "
        "<type of nodal weights> <pump diameter factor> <algorithm> <asummetry allowed>\n"
        "type of edge weights> can have the following values:\n"
        "Unit weight to all links:\t0\n"
        "Use weight propotional to diameter:\t1\n"
        "type of nodal weights can have the following values\n"
        "Unit weight to all nodes:\t0\n"
        "Use weight propotional to the total connected half length:\t1\n"
        "Use weight propotional to the base demand:\t2\n"
        "pump diameter factor: The factor mean diameter of all pipes will be multiplied to compute a "
        "fake diameter for pumps\n"
        "Algorithm:  can have following values \n"
        "DEFAULT Metis Objective is communication volume :\t0\n"
        "Metis with Edge cut objective for partitions <8:\t1\n"
        "Metis with Edge cut objective for partitions >8:\t2\n"
        "HMetis with Edge cut objective for partitoins <8:\t3\n"
        "HMetis with Edge cut objective for partitoins >8:\t4\n"
        "Asymmetry factor: (Only relevent for Hmetis. If value is n, an asymmetry of +/-n% is allowed "
        "in partitioning.\n";
    EXPECT_EQ(captured.errors, expected);
}

}  // namespace
}  // namespace wdn
