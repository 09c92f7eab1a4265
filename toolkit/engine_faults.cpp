// Guard pages instead of a bounds check on every guest load and store (builds without
// sanitizers). wasm2c reserves address space for the guest memory beyond any address the
// guest can form and maps only the part in use; an access outside it faults. The handler
// here turns such a fault into the out-of-bounds trap only while the engine runs and only
// for an address inside that reservation. Every other SIGSEGV goes back to the disposition
// that was in place before, so a fault of the host's own code still ends the process as it
// would without the engine. Stack exhaustion stays with wasm2c's call depth count.

#include "toolkit/engine_instance.h"

#if WASM_RT_MEMCHECK_SIGNAL_HANDLER

#include <signal.h>
#include <sys/mman.h>

#include <cstdint>

#include "wasm-rt-impl.h"

namespace wdn::engine {
namespace {

// wasm2c's reservation: every 32-bit address plus a 32-bit offset.
constexpr uintptr_t reservation_size = uintptr_t{1} << 33;

volatile sig_atomic_t engine_running = 0;
uintptr_t reservation_start = 0;
struct sigaction previous_action;

void onFault(int signal, siginfo_t* info, void*) {
    // si_code > 0: raised by the kernel for this access, not sent by kill() or raise().
    const bool from_access = info->si_code > 0;
    const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
    if (engine_running != 0 && from_access && address - reservation_start < reservation_size) {
        engine_running = 0;
        wasm_rt_trap(WASM_RT_TRAP_OOB);
    }
    // Not the guest's: the previous disposition takes over. A faulting access faults again
    // on return and reaches it with its own details; a sent signal is sent again.
    sigaction(SIGSEGV, &previous_action, nullptr);
    if (!from_access) raise(signal);
}

}  // namespace

void watchGuestMemory(const uint8_t* memory) {
    reservation_start = reinterpret_cast<uintptr_t>(memory);
    // A new instance (after a restart) keeps the handler already in place.
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action {};
    action.sa_sigaction = onFault;
    // SA_NODEFER: the trap leaves the handler by longjmp, and the engine's entry saves no
    // signal mask to restore, so SIGSEGV must not stay blocked.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &previous_action);
}

void setEngineRunning(bool running) { engine_running = running ? 1 : 0; }

bool reservationAvailable() {
    // The runtime aborts when its reservation fails: try one of the same size first.
    void* probe = mmap(nullptr, reservation_size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED) return false;
    munmap(probe, reservation_size);
    return true;
}

}  // namespace wdn::engine

#else

namespace wdn::engine {

// Explicit bounds checks: nothing to watch.
void watchGuestMemory(const uint8_t*) {}

void setEngineRunning(bool) {}

bool reservationAvailable() { return false; }

}  // namespace wdn::engine

#endif
