#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zones/zone_model.h"

namespace wdn {
namespace {

struct UnitsCase {
    const char* options;  // the [OPTIONS] section's lines, or none
    const char* flow;
    const char* pressure;
    const char* length;
    const char* diameter;
};

// The units shown beside the figures follow [OPTIONS] as the engine reads it: the flow unit
// decides US or SI units, PRESSURE overrides the pressure unit, keywords in any letter case,
// EPANET's defaults (GPM, psi) where a keyword is missing or unknown.
TEST(ZoneUnits, FollowTheOptionsSection) {
    const std::vector<UnitsCase> cases = {
        {nullptr, "gpm", "psi", "ft", "in"},
        {"Units LPS\n", "L/s", "m", "m", "mm"},
        {"UNITS cmh\nPRESSURE kpa\n", "m³/h", "kPa", "m", "mm"},
        {"Units MGD\n", "MGD", "psi", "ft", "in"},
        {"Units GPM\nPressure METERS\n", "gpm", "m", "ft", "in"},
        {"Units FURLONGS\nPressure HANDS\n", "gpm", "psi", "ft", "in"},
        {"Units\nUnits CMD ; comment\n", "m³/d", "m", "m", "mm"},
    };
    for (const UnitsCase& c : cases) {
        NetworkInput input;
        input.bytes = "[JUNCTIONS]\nJ1 0 0\n\n";
        if (c.options != nullptr) input.bytes += std::string("[OPTIONS]\n") + c.options + "\n";
        input.bytes += "[END]\n";
        const ZoneUnits units = readUnits(input);
        const std::string name = c.options != nullptr ? c.options : "no options";
        EXPECT_EQ(units.flow, c.flow) << name;
        EXPECT_EQ(units.pressure, c.pressure) << name;
        EXPECT_EQ(units.length, c.length) << name;
        EXPECT_EQ(units.diameter, c.diameter) << name;
    }
}

}  // namespace
}  // namespace wdn
