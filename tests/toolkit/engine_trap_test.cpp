// A fault inside the engine ends neither the process nor the program's control of it: the
// classic call returns engine_failed_code, the failure is described, the engine is never
// entered again (not after a release either), and shutting down still removes the engine's
// temporary files. Each case runs in a child process, since a failed engine stays failed for
// the whole process.
// A fault of the host's own code is none of the engine's business: it still ends the process,
// also where it lies in the memory of an engine that runs on another thread.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/test_support.h"
#include "toolkit/engine.h"
#include "toolkit/engine_instance.h"
#include "toolkit/engine_testing.h"
#include "toolkit/epanet2.h"

namespace wdn {
namespace {

namespace fs = std::filesystem;

// The private copy of the network is made here, in the test process, before the death
// tests fork children that end without cleaning up.
const fs::path net1_copy = testing::sharedNetworkPath("Net1.inp");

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
    auto input = net1_copy.string();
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
    releaseToolkit();
    check(engineFailed() && ENopen(input.c_str(), "Net1.inprpt", "") == engine_failed_code,
          "a released engine stays failed");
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

// Runs the engine for one step and returns from it, so that its fault handling is in place.
void runEngineOnce(const fs::path& folder) {
    fs::current_path(folder);
    auto input = net1_copy.string();
    long time = 0;
    if (ENopen(input.c_str(), "Net1.inprpt", "") != 0 || ENopenH() != 0 || ENinitH(0) != 0 ||
        ENrunH(&time) != 0) {
        std::_Exit(3);
    }
}

volatile uint8_t* inaccessiblePage() {
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) std::_Exit(4);
    return static_cast<volatile uint8_t*>(page);
}

// Past the guest memory of a separate engine that runs, inside the engine, on another thread
// until the process ends.
std::atomic<volatile uint8_t*> running_elsewhere{nullptr};

volatile uint8_t* pastAnEngineRunningElsewhere() {
    std::thread([] {
        static SeparateEngine engine;
        const SeparateEngine::Use use(engine);
        runEngineOnce(fs::current_path());
        engine_testing::insideEngine([] {
            running_elsewhere = engine::guestBytes(0) + engine_testing::guestMemorySize() + 4096;
            for (;;) pause();
        });
    }).detach();
    while (running_elsewhere.load() == nullptr) std::this_thread::yield();
    return running_elsewhere.load();
}

struct HostFault {
    const char* name;
    volatile uint8_t* (*address)();  // where the host writes; nullptr: raise(SIGSEGV) instead
    bool while_engine_runs;          // written from inside the engine, as an import would
    bool in_reservation;             // the address lies in the guard pages' reservation
};

const HostFault host_faults[] = {
    {"host memory", inaccessiblePage, false, false},
    {"host memory while the engine runs", inaccessiblePage, true, false},
    // The engine's own reservation, but touched by the host while the engine is not running.
    {"past the guest memory",
     []() -> volatile uint8_t* { return engine::guestBytes(0) + engine_testing::guestMemorySize() + 4096; },
     false, true},
    // Another engine's reservation, touched while that engine runs on its own thread.
    {"past the guest memory of an engine running on another thread", pastAnEngineRunningElsewhere, false, true},
    {"sent by raise()", []() -> volatile uint8_t* { return nullptr; }, false, false},
};

volatile uint8_t* volatile expected_fault = nullptr;

// A handler of the host's, there before the engine: 42 when it sees the host's fault as it
// happened, 43 for any other.
void installEarlierHandler() {
    struct sigaction action {};
    action.sa_sigaction = [](int, siginfo_t* info, void*) {
        bool sent = info->si_code <= 0;
        bool as_happened = expected_fault == nullptr ? sent : !sent && info->si_addr == expected_fault;
        _exit(as_happened ? 42 : 43);
    };
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, nullptr);
}

[[noreturn]] void faultInHost(const HostFault& host_fault, const fs::path& folder) {
    runEngineOnce(folder);
    expected_fault = host_fault.address();
    auto fault = [] {
        if (expected_fault == nullptr) {
            raise(SIGSEGV);
        } else {
            *expected_fault = 1;
        }
    };
    if (host_fault.while_engine_runs) {
        engine_testing::insideEngine(fault);
    } else {
        fault();
    }
    std::_Exit(0);
}

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer reports the fault and exits with its own code.
const auto host_fault_death = ::testing::ExitedWithCode(1);
const char* const host_fault_output = "AddressSanitizer";
#else
const auto host_fault_death = ::testing::KilledBySignal(SIGSEGV);
const char* const host_fault_output = "";
#endif

TEST(EngineTrapDeathTest, HostFaultsStillEndTheProcess) {
    for (const HostFault& host_fault : host_faults) {
        SCOPED_TRACE(host_fault.name);
        // Without guard pages nothing is reserved past the guest memory.
        if (host_fault.in_reservation && !WASM_RT_MEMCHECK_SIGNAL_HANDLER) continue;
        testing::TempDir folder;
        EXPECT_EXIT(faultInHost(host_fault, folder.path()), host_fault_death, host_fault_output);
        EXPECT_EXIT(
            {
                installEarlierHandler();
                faultInHost(host_fault, folder.path());
            },
            ::testing::ExitedWithCode(42), "");
    }
}

}  // namespace
}  // namespace wdn
