/*
 * Gives singlePeriodText() whole network files as strings and compares the results byte for byte,
 * so changes to blank lines, line ends or neighbouring sections show as well as a wrong duration.
 */
#include "bench/single_period.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wdn {
namespace {

struct Case {
    const char* what;
    std::string input;
    std::string expected;
};

TEST(SinglePeriodText, SetsTheDurationToZeroAndKeepsEverythingElse) {
    // A replaced line becomes exactly "Duration 0", whatever its case, indent or tabs were. When
    // [TIMES] has none, the line goes to the section's end, behind its blank line and directly
    // before the next header. A last line without a line break gets one first, or the new line
    // would be joined to "Pattern Timestep 1:00".
    const std::vector<Case> cases = {
        {"duration replaced, other time lines kept",
         "[JUNCTIONS]\nJ1 1 1\n\n[TIMES]\nDuration 24:00\nHydraulic Timestep 1:00\n\n[END]\n",
         "[JUNCTIONS]\nJ1 1 1\n\n[TIMES]\nDuration 0\nHydraulic Timestep 1:00\n\n[END]\n"},
        {"keywords in any case, blanks before them",
         "[times]\n  DURATION\t168\n\n", "[times]\nDuration 0\n\n"},
        {"a Duration line outside [TIMES] is left alone",
         "[OPTIONS]\nDuration 5\n\n[TIMES]\nDuration 5\n", "[OPTIONS]\nDuration 5\n\n[TIMES]\nDuration 0\n"},
        {"[TIMES] without Duration gets one before the next section",
         "[TIMES]\nPattern Timestep 1:00\n\n[REPORT]\nStatus No\n",
         "[TIMES]\nPattern Timestep 1:00\n\nDuration 0\n[REPORT]\nStatus No\n"},
        {"[TIMES] without Duration at the end of the file", "[TIMES]\nPattern Timestep 1:00",
         "[TIMES]\nPattern Timestep 1:00\nDuration 0\n"},
        {"no [TIMES]: added before [END], after which EPANET reads nothing", "[PIPES]\n\n[END]\n",
         "[PIPES]\n\n[TIMES]\nDuration 0\n\n[END]\n"},
        {"no [TIMES] and no [END]: appended", "[PIPES]\nP1 a b", "[PIPES]\nP1 a b\n\n[TIMES]\nDuration 0\n"},
        {"CR LF line ends stay CR LF", "[TIMES]\r\nDuration 72:00\r\nStart ClockTime 12 am\r\n",
         "[TIMES]\r\nDuration 0\r\nStart ClockTime 12 am\r\n"},
        {"a longer keyword is not Duration", "[TIMES]\nDurations 3\n", "[TIMES]\nDurations 3\nDuration 0\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(singlePeriodText(c.input), c.expected) << c.what;
}

}  // namespace
}  // namespace wdn
