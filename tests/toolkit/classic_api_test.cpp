// The classic interface over the translated engine: opening and rejecting networks, the
// report file reaching the disk, reopening, temporary files, separate engines at once and
// their faults, and the marshalling of values.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"
#include "toolkit/engine.h"
#include "toolkit/engine_testing.h"
#include "toolkit/epanet2.h"

namespace wdn {
namespace {

namespace fs = std::filesystem;

constexpr const char* network_with_undefined_node =
    "[JUNCTIONS]\n J1 10 5\n J2 10 5\n[RESERVOIRS]\n R1 50\n"
    "[PIPES]\n P1 R1 J1 100 12 100\n P2 J1 J4 100 12 100\n P3 J1 J2 100 12 100\n[END]\n";

// EPANET reserves its temporary names in the working directory; tests run inside a
// fresh folder so that anything left behind shows.
class InFolder {
public:
    InFolder() : previous_(fs::current_path()) { fs::current_path(folder_.path()); }
    ~InFolder() { fs::current_path(previous_); }
    const fs::path& path() const { return folder_.path(); }
    fs::path operator/(const std::string& name) const { return folder_ / name; }

private:
    testing::TempDir folder_;
    fs::path previous_;
};

std::set<std::string> entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// EPANET's temporary names: "en" and six random characters.
std::set<std::string> temporaryNames(const fs::path& folder) {
    std::set<std::string> names;
    for (const std::string& name : entries(folder)) {
        if (name.size() == 8 && name.compare(0, 2, "en") == 0) names.insert(name);
    }
    return names;
}

// Flows of every link at every step, as raw float bits, and the time steps.
std::vector<uint32_t> runHydraulics() {
    std::vector<uint32_t> trace;
    int links = 0;
    EXPECT_EQ(ENgetcount(EN_LINKCOUNT, &links), 0);
    EXPECT_EQ(ENopenH(), 0);
    EXPECT_EQ(ENinitH(0), 0);
    long step = 0;
    do {
        long time = 0;
        if (ENrunH(&time) > 100) break;
        trace.push_back(static_cast<uint32_t>(time));
        for (int i = 1; i <= links; ++i) {
            float flow = 0;
            ENgetlinkvalue(i, EN_FLOW, &flow);
            uint32_t bits;
            std::memcpy(&bits, &flow, sizeof bits);
            trace.push_back(bits);
        }
        if (ENnextH(&step) > 100) break;
    } while (step > 0);
    return trace;
}

TEST(ClassicOpen, RejectionsCarryEpanetsCodes) {
    InFolder folder;
    testing::writeFile(folder / "undefined_node.inp", network_with_undefined_node);
    struct Case {
        std::string input;
        int code;
    };
    const Case cases[] = {
        {(folder / "missing.inp").string(), 302},
        {(folder / "undefined_node.inp").string(), 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(ENopen(c.input.c_str(), (c.input + "rpt").c_str(), ""), c.code);
        EXPECT_EQ(ENclose(), 0);
    }
    EXPECT_FALSE(engineFailed());
}

// The guest buffers its files; the report of a rejected network is on disk only once the
// project is closed, by ENclose or by the toolkit's shutdown on the way out.
TEST(ClassicOpen, ReportOfRejectedNetworkReachesTheDisk) {
    struct Case {
        const char* name;
        void (*close)();
    };
    const Case cases[] = {
        {"ENclose", [] { ENclose(); }},
        {"shutdownToolkit", [] { shutdownToolkit(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InFolder folder;
        auto input = (folder / "net.inp").string();
        testing::writeFile(input, network_with_undefined_node);
        ASSERT_EQ(ENopen(input.c_str(), (input + "rpt").c_str(), ""), 200);
        c.close();
        EXPECT_NE(testing::readFile(input + "rpt").find("Error 203: undefined node J4 in [PIPES] section"),
                  std::string::npos)
            << testing::readFile(input + "rpt");
    }
}

// A FIFO or device named as the engine's report or saved network (the zone design gives
// /dev/null as its report) receives the text and stays what it was, never replaced by a file.
TEST(ClassicOpen, AFifoAsReportOrSavedNetworkIsWrittenThrough) {
    {
        InFolder folder;
        const auto input = (folder / "net.inp").string();
        testing::writeFile(input, network_with_undefined_node);
        testing::DrainedFifo report(input + "rpt");
        ASSERT_EQ(ENopen(input.c_str(), (input + "rpt").c_str(), ""), 200);
        ENclose();
        EXPECT_NE(report.finish().find("Error 203: undefined node J4 in [PIPES] section"), std::string::npos);
        EXPECT_TRUE(report.stillAFifo());
        EXPECT_EQ(entries(folder.path()), (std::set<std::string>{"net.inp", "net.inprpt"}));
    }
    {
        InFolder folder;
        const auto input = testing::sharedNetworkPath("Net1.inp").string();
        const auto report = (folder / "Net1.inprpt").string();
        const auto saved_name = (folder / "saved.inp").string();
        testing::DrainedFifo saved(saved_name);
        ASSERT_EQ(ENopen(input.c_str(), report.c_str(), ""), 0);
        EXPECT_EQ(ENsaveinpfile(saved_name.c_str()), 0);
        EXPECT_NE(saved.finish().find("[PIPES]"), std::string::npos);
        EXPECT_TRUE(saved.stillAFifo());
        ENclose();
        EXPECT_EQ(entries(folder.path()), (std::set<std::string>{"Net1.inprpt", "saved.inp"}));
    }
}

TEST(ClassicOpen, ReopeningRunsTheSameSimulation) {
    InFolder folder;
    auto input = testing::sharedNetworkPath("Net1.inp").string();
    auto report = (folder / "Net1.inprpt").string();

    ASSERT_EQ(ENopen(input.c_str(), report.c_str(), ""), 0);
    auto first = runHydraulics();
    ASSERT_EQ(ENclose(), 0);

    ASSERT_EQ(ENopen(input.c_str(), report.c_str(), ""), 0);
    auto second = runHydraulics();
    // An ENopen over a project still open replaces it.
    ASSERT_EQ(ENopen(input.c_str(), report.c_str(), ""), 0);
    auto third = runHydraulics();
    ASSERT_EQ(ENclose(), 0);

    EXPECT_GT(first.size(), 13u * 24);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, third);
}

// Releasing the engine in the middle of a run closes its project as a shutdown does (the
// report reaches the disk, the saved hydraulics go) and frees its memory; the next call starts
// a fresh instance that runs the network as the first one did.
TEST(ClassicOpen, AReleasedEngineStartsAfreshAndRunsTheSame) {
    InFolder folder;
    auto input = testing::sharedNetworkPath("Net1.inp").string();
    auto report = (folder / "Net1.inprpt").string();

    ASSERT_EQ(ENopen(input.c_str(), report.c_str(), ""), 0);
    auto first = runHydraulics();
    ASSERT_EQ(ENopen(input.c_str(), report.c_str(), ""), 0);
    ASSERT_EQ(ENopenH(), 0);
    ASSERT_EQ(ENinitH(1), 0);
    long time = 0;
    ASSERT_EQ(ENrunH(&time), 0);
    EXPECT_GT(engine_testing::guestMemorySize(), 0u);
    releaseToolkit();
    EXPECT_EQ(engine_testing::guestMemorySize(), 0u);
    EXPECT_EQ(entries(folder.path()), (std::set<std::string>{"Net1.inprpt"}));

    ASSERT_EQ(ENopen(input.c_str(), report.c_str(), ""), 0);
    auto second = runHydraulics();
    ASSERT_EQ(ENclose(), 0);
    EXPECT_FALSE(engineFailed());
    EXPECT_EQ(first, second);
}

// Normal runs, saved hydraulics (which EPANET keeps in a temporary file), rejected networks
// and replaced projects leave nothing but the reports, in the working folder or in /tmp.
TEST(ClassicOpen, LeavesNoTemporaryFiles) {
    auto tmp_before = temporaryNames("/tmp");
    {
        InFolder folder;
        auto net1 = testing::sharedNetworkPath("Net1.inp").string();
        auto report = (folder / "Net1.inprpt").string();
        auto rejected = (folder / "net.inp").string();
        testing::writeFile(rejected, network_with_undefined_node);

        ASSERT_EQ(ENopen(net1.c_str(), report.c_str(), ""), 0);
        runHydraulics();
        ASSERT_EQ(ENclose(), 0);

        ASSERT_EQ(ENopen(net1.c_str(), report.c_str(), ""), 0);
        ASSERT_EQ(ENopenH(), 0);
        ASSERT_EQ(ENinitH(1), 0);
        long time = 0;
        ASSERT_EQ(ENrunH(&time), 0);
        EXPECT_EQ(temporaryNames(folder.path()).size(), 1u) << "the saved hydraulics file";
        ASSERT_EQ(ENopen(net1.c_str(), report.c_str(), ""), 0);
        ASSERT_EQ(ENclose(), 0);

        ASSERT_EQ(ENopen(rejected.c_str(), (rejected + "rpt").c_str(), ""), 200);
        shutdownToolkit();

        EXPECT_EQ(entries(folder.path()), (std::set<std::string>{"Net1.inprpt", "net.inp", "net.inprpt"}));
    }
    EXPECT_EQ(temporaryNames("/tmp"), tmp_before);
}

// The hydraulic trace of `input` on the calling thread's engine, its project closed after;
// `ready` is waited for between the open and the run, so that engines on other threads run
// at the same time.
std::vector<uint32_t> traceOf(const std::string& input, const std::string& report, std::latch* ready) {
    EXPECT_EQ(ENopen(input.c_str(), report.c_str(), ""), 0);
    if (ready != nullptr) ready->arrive_and_wait();
    std::vector<uint32_t> trace = runHydraulics();
    EXPECT_EQ(ENclose(), 0);
    EXPECT_FALSE(engineFailed());
    return trace;
}

// Engines at once, the process's own and separate ones each on a thread of its own, give the
// traces that one engine gives one network after the other, and leave no temporary file.
TEST(SeparateEngine, EnginesAtOnceGiveTheResultsOfOneAfterTheOther) {
    InFolder folder;
    const std::vector<std::string> inputs = {testing::sharedNetworkPath("Net1.inp").string(),
                                             testing::sharedNetworkPath("Net3.inp").string(),
                                             testing::sharedNetworkPath("ky4.inp").string()};
    std::vector<std::vector<uint32_t>> alone;
    for (const std::string& input : inputs) alone.push_back(traceOf(input, (folder / "alone.rpt").string(), nullptr));

    for (size_t round = 0; round < 2; ++round) {
        std::vector<std::vector<uint32_t>> together(inputs.size());
        std::latch ready(static_cast<std::ptrdiff_t>(inputs.size()));
        std::vector<std::thread> threads;
        for (size_t i = 1; i < inputs.size(); ++i) {
            threads.emplace_back([&, i] {
                SeparateEngine engine;
                const SeparateEngine::Use use(engine);
                together[i] = traceOf(inputs[i], (folder / ("separate" + std::to_string(i) + ".rpt")).string(), &ready);
            });
        }
        // The process's own engine on this thread, in the first round; in the second a separate one.
        if (round == 0) {
            together[0] = traceOf(inputs[0], (folder / "own.rpt").string(), &ready);
        } else {
            SeparateEngine engine;
            const SeparateEngine::Use use(engine);
            together[0] = traceOf(inputs[0], (folder / "own.rpt").string(), &ready);
        }
        for (std::thread& thread : threads) thread.join();
        for (size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(together[i], alone[i]) << inputs[i] << ", round " << round;
    }
    // The separate engines' reports were never handed on: only the process's own remain.
    EXPECT_EQ(entries(folder.path()), (std::set<std::string>{"alone.rpt", "own.rpt"}));
}

// A separate engine's report waits under its temporary name: the shutdown puts it in place
// after the process's own report of the same name once it was handed on, and it goes without
// a trace otherwise.
TEST(SeparateEngine, ItsReportIsPutInPlaceAtTheShutdownOnlyWhenHandedOn) {
    for (const bool handed_on : {true, false}) {
        SCOPED_TRACE(handed_on ? "handed on" : "not handed on");
        InFolder folder;
        const std::string rejected = (folder / "net.inp").string();
        testing::writeFile(rejected, network_with_undefined_node);
        const std::string report = (folder / "shared.rpt").string();
        const std::string net1 = testing::sharedNetworkPath("Net1.inp").string();
        {
            SeparateEngine engine;
            std::thread([&] {
                const SeparateEngine::Use use(engine);
                EXPECT_EQ(ENopen(rejected.c_str(), report.c_str(), ""), 200);
                EXPECT_EQ(ENclose(), 0);
                engine.release();
            }).join();
            EXPECT_EQ(entries(folder.path()).size(), 2u) << "the report waits under its temporary name";
            ASSERT_EQ(ENopen(net1.c_str(), report.c_str(), ""), 0);
            ASSERT_EQ(ENclose(), 0);
            if (handed_on) engine.keepOutputsForShutdown();
        }
        shutdownToolkit();
        EXPECT_EQ(testing::readFile(report).find("Error 203: undefined node J4") != std::string::npos, handed_on);
        EXPECT_EQ(entries(folder.path()), (std::set<std::string>{"net.inp", "shared.rpt"}));
    }
}

// A fault ends the engine it happens in, and only that one: an engine running at the same
// time on another thread finishes with the results it gives alone, and the process's own
// engine still works.
TEST(SeparateEngine, AFaultEndsOnlyItsOwnEngine) {
    InFolder folder;
    const std::string net1 = testing::sharedNetworkPath("Net1.inp").string();
    const std::string net3 = testing::sharedNetworkPath("Net3.inp").string();
    const std::vector<uint32_t> alone = traceOf(net3, (folder / "alone.rpt").string(), nullptr);
    struct Case {
        const char* label;
        int (*fault)();
        const char* description;
    };
    const Case cases[] = {
        {"out of bounds", [] { return engine_testing::getLinkValueAt(1, EN_FLOW, 0xfffffff0u); },
         "Out-of-bounds access in linear memory or a table"},
        {"abort", [] { return engine_testing::stopEngine(false); }, "the engine called abort()"},
        {"exit", [] { return engine_testing::stopEngine(true); }, "the engine called exit()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::latch ready(2);
        std::vector<uint32_t> beside;
        std::thread runner([&] {
            SeparateEngine engine;
            const SeparateEngine::Use use(engine);
            beside = traceOf(net3, (folder / "beside.rpt").string(), &ready);
        });
        {
            SeparateEngine engine;
            const SeparateEngine::Use use(engine);
            EXPECT_EQ(ENopen(net1.c_str(), (folder / "faulting.rpt").c_str(), ""), 0);
            EXPECT_EQ(ENopenH(), 0);
            EXPECT_EQ(ENinitH(1), 0);  // saves the hydraulics: a temporary file to remove
            ready.arrive_and_wait();
            EXPECT_EQ(c.fault(), engine_failed_code);
            EXPECT_TRUE(engineFailed());
            EXPECT_EQ(engineFailureMessage(), std::string("\nThe EPANET engine failed: ") + c.description);
            int count = 0;
            EXPECT_EQ(ENgetcount(EN_NODECOUNT, &count), engine_failed_code);
        }
        runner.join();
        EXPECT_EQ(beside, alone);
        EXPECT_FALSE(engineFailed());
        EXPECT_EQ(traceOf(net1, (folder / "own.rpt").string(), nullptr).empty(), false);
        EXPECT_EQ(temporaryNames(folder.path()), std::set<std::string>{});
    }
}

TEST(ClassicCalls, WithoutProjectReportNoNetwork) {
    ENclose();
    int count = -1;
    float value = -1;
    long time = -1;
    EXPECT_EQ(ENgetcount(EN_NODECOUNT, &count), 102);
    EXPECT_EQ(ENgetlinkvalue(1, EN_FLOW, &value), 102);
    EXPECT_EQ(ENrunH(&time), 102);
    EXPECT_EQ(ENopenH(), 102);
    EXPECT_EQ(ENclose(), 0);
}

TEST(ClassicCalls, ValuesCrossAsTheClassicTypes) {
    InFolder folder;
    auto input = testing::sharedNetworkPath("Net1.inp").string();
    ASSERT_EQ(ENopen(input.c_str(), (folder / "Net1.inprpt").c_str(), ""), 0);

    long duration = 0;
    EXPECT_EQ(ENgettimeparam(EN_DURATION, &duration), 0);
    EXPECT_EQ(duration, 24 * 3600);

    int link = 0, node = 0, type = -1;
    EXPECT_EQ(ENgetlinkindex("110", &link), 0);
    char id[EN_MAXID + 1] = "";
    EXPECT_EQ(ENgetlinkid(link, id), 0);
    EXPECT_STREQ(id, "110");
    EXPECT_EQ(ENgetlinktype(link, &type), 0);
    EXPECT_EQ(type, EN_PIPE);
    int from = 0, to = 0;
    EXPECT_EQ(ENgetlinknodes(link, &from, &to), 0);
    EXPECT_EQ(ENgetnodeid(from, id), 0);
    EXPECT_STREQ(id, "2");

    float diameter = 0;
    EXPECT_EQ(ENgetlinkvalue(link, EN_DIAMETER, &diameter), 0);
    EXPECT_EQ(diameter, 18.0f);
    EXPECT_EQ(ENsetlinkvalue(link, EN_DIAMETER, 14.5f), 0);
    EXPECT_EQ(ENgetlinkvalue(link, EN_DIAMETER, &diameter), 0);
    EXPECT_EQ(diameter, 14.5f);

    EXPECT_EQ(ENgetnodeindex("9", &node), 0);
    EXPECT_EQ(ENgetnodetype(node, &type), 0);
    EXPECT_EQ(type, EN_RESERVOIR);
    float elevation = 0;
    EXPECT_EQ(ENgetnodevalue(node, EN_ELEVATION, &elevation), 0);
    EXPECT_EQ(elevation, 800.0f);

    EXPECT_EQ(ENgetnodeindex("no such node", &node), 203);
    EXPECT_EQ(ENgetlinkindex("no such link", &link), 204);

    auto saved = (folder / "saved.inp").string();
    EXPECT_EQ(ENsaveinpfile(saved.c_str()), 0);
    EXPECT_NE(testing::readFile(saved).find("[PIPES]"), std::string::npos);
    EXPECT_EQ(ENclose(), 0);
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The whole-array reads give, at every step, bit for bit what one getter call per object gives:
// flows and demands come straight from the engine's arrays, the other properties through the
// engine's getters. The networks are opened one after another on the same engine, so that each
// project is checked afresh; the fixture has links closed by a control, by a check valve and from
// the start, a tank, an emitter, leakage and a node that feeds the network.
TEST(ClassicCalls, ArrayReadsEqualTheValueCalls) {
    InFolder folder;
    std::vector<fs::path> networks = {testing::fixturePath("flows_and_demands_of_every_kind.inp"),
                                      testing::fixturePath("single_period_closed_pipe.inp")};
    for (const char* name : {"Net1.inp", "Net2.inp", "Net3.inp", "Net6.inp", "Anytown.inp", "CTOWN.inp", "L-TOWN.inp",
                             "BIWS.inp", "ky4.inp", "ky17.inp", "Todini_Fig2_optCost_CMH.inp",
                             "Todini_Fig2_solA_CMH.inp"}) {
        networks.push_back(testing::sharedNetworkPath(name));
    }
    const struct {
        bool of_links;
        int property;
    } reads[] = {{true, EN_FLOW}, {true, EN_DIAMETER}, {false, EN_DEMAND}, {false, EN_PRESSURE}, {false, EN_HEAD}};
    for (const fs::path& network : networks) {
        SCOPED_TRACE(network.filename().string());
        ASSERT_EQ(ENopen(network.c_str(), (folder / "network.inprpt").c_str(), ""), 0);
        int links = 0, nodes = 0;
        ASSERT_EQ(ENgetcount(EN_LINKCOUNT, &links), 0);
        ASSERT_EQ(ENgetcount(EN_NODECOUNT, &nodes), 0);
        ASSERT_EQ(ENopenH(), 0);
        ASSERT_EQ(ENinitH(0), 0);
        long time = 0, step = 0;
        int zero_flows = 0;
        do {
            ASSERT_LT(ENrunH(&time), 100);  // warnings, such as negative pressures, allowed
            for (const auto& read : reads) {
                const int count = read.of_links ? links : nodes;
                std::vector<float> all(static_cast<size_t>(count), -1.0f);
                ASSERT_EQ((read.of_links ? ENgetlinkvalues : ENgetnodevalues)(read.property, all.data()), 0);
                for (int index = 1; index <= count; ++index) {
                    float one = 0.0f;
                    ASSERT_EQ((read.of_links ? ENgetlinkvalue : ENgetnodevalue)(index, read.property, &one), 0);
                    ASSERT_TRUE(sameBits(all[static_cast<size_t>(index) - 1], one))
                        << "property " << read.property << " index " << index << " time " << time << ": "
                        << all[static_cast<size_t>(index) - 1] << " against " << one;
                    if (read.property == EN_FLOW && one == 0.0f) ++zero_flows;
                }
            }
            // This build's layout holds: after the first step the reads come straight from memory.
            ASSERT_TRUE(engine_testing::flowsAndDemandsReadStraight()) << "time " << time;
            ASSERT_LT(ENnextH(&step), 100);
        } while (step > 0);
        // Links closed by the control, the check valve and from the start: the zeroing is exercised.
        if (network.filename() == "flows_and_demands_of_every_kind.inp") {
            EXPECT_GT(zero_flows, 0);
        }
        EXPECT_EQ(ENclose(), 0);
    }
    float unused = 0.0f;
    EXPECT_EQ(ENgetlinkvalues(EN_FLOW, &unused), 102);  // no project
    EXPECT_EQ(ENgetnodevalues(EN_DEMAND, &unused), 102);
}

// EPANET's texts, cut to fit max_length bytes with the terminator.
TEST(ClassicCalls, ErrorTextsFitTheGivenLength) {
    struct Case {
        int code;
        int max_length;
        std::string text;
        int result = 0;
    };
    const Case cases[] = {
        {302, EN_MAXMSG, "Error 302: cannot open input file"},
        {302, 10, "Error 302"},
        {302, 1, "", 251},
        {200, EN_MAXMSG, "Error 200: one or more errors in input file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char message[EN_MAXMSG + 1];
        std::memset(message, 'x', sizeof message);
        EXPECT_EQ(ENgeterror(c.code, message, c.max_length), c.result);
        EXPECT_EQ(std::string(message), c.text);
    }
}

}  // namespace
}  // namespace wdn
