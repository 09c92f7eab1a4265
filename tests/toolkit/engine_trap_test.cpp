// A fault inside the engine ends neither the process nor the program's control of it: the
// classic call returns engine_failed_code, the failure is described, the engine is never
// entered again, and shutting down still removes the engine's temporary files. Each case
// runs in a child process, since a failed engine stays failed for the whole process.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/test_support.h"
#include "toolkit/engine.h"
#include "toolkit/engine_testing.h"
#include "toolkit/epanet2.h"

namespace wdn {
namespace {

namespace fs = std::filesystem;

int temporaryFileCount(const fs::path& folder) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name.size() == 8 && name.compare(0, 2, "en") == 0) ++count;
    }
    return count;
}

// Prints what went wrong to standard error and ends the child: 0 when every check held.
void faultAndCheck(int (*fault)(), const std::string& description) {
    testing::TempDir folder;
    fs::current_path(folder.path());
    // _Exit skips destructors: the folder goes explicitly.
    auto finish = [&](int status) {
        fs::current_path("/");
        fs::remove_all(folder.path());
        std::_Exit(status);
    };
    auto check = [&](bool held, const char* what) {
        if (!held) {
            std::fprintf(stderr, "failed: %s\n", what);
            finish(1);
        }
    };
    auto input = testing::sharedNetworkPath("Net1.inp").string();
    check(ENopen(input.c_str(), "Net1.inprpt", "") == 0, "ENopen");
    check(ENopenH() == 0 && ENinitH(1) == 0, "ENopenH, ENinitH");
    check(temporaryFileCount(folder.path()) == 1, "the saved hydraulics file exists");

    check(fault() == engine_failed_code, "the faulting call returns engine_failed_code");
    check(engineFailed(), "engineFailed()");
    check(engineFailureMessage() == "\nThe EPANET engine failed: " + description, "the message");
    int count = 0;
    check(ENgetcount(EN_NODECOUNT, &count) == engine_failed_code, "later calls fail");
    check(ENopen(input.c_str(), "Net1.inprpt", "") == engine_failed_code, "no new project");
    shutdownToolkit();
    check(temporaryFileCount(folder.path()) == 0, "no temporary file left");
    std::fputs(engineFailureMessage().c_str(), stderr);
    finish(0);
}

TEST(EngineTrapDeathTest, ResultOutsideEngineMemory) {
    EXPECT_EXIT(faultAndCheck([] { return engine_testing::getLinkValueAt(1, EN_FLOW, 0xfffffff0u); },
                              "Out-of-bounds access in linear memory or a table"),
                ::testing::ExitedWithCode(0), "The EPANET engine failed: Out-of-bounds access");
}

TEST(EngineTrapDeathTest, EngineAborts) {
    EXPECT_EXIT(faultAndCheck([] { return engine_testing::stopEngine(false); }, "the engine called abort()"),
                ::testing::ExitedWithCode(0), "The EPANET engine failed: the engine called abort");
}

TEST(EngineTrapDeathTest, EngineExits) {
    EXPECT_EXIT(faultAndCheck([] { return engine_testing::stopEngine(true); }, "the engine called exit()"),
                ::testing::ExitedWithCode(0), "The EPANET engine failed: the engine called exit");
}

}  // namespace
}  // namespace wdn
