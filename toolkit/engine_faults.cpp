// Guard pages instead of a bounds check on every guest load and store (builds without
// sanitizers). wasm2c reserves address space for the guest memory beyond any address the
// guest can form and maps only the part in use; an access outside it faults. The handler
// here turns such a fault into the out-of-bounds trap only while an engine runs on the
// faulting thread and only for an address inside that engine's reservation: engines on other
// threads, each with its own reservation, are not disturbed. Every other SIGSEGV goes back to the disposition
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

// The reservation of the engine running on this thread, 0 while none runs. Static TLS of the
// program, constant-initialised: read by the handler without a call.
thread_local volatile uintptr_t running_reservation = 0;
struct sigaction previous_action;

void onFault(int signal, siginfo_t* info, void*) {
    // si_code > 0: raised by the kernel for this access, not sent by kill() or raise().
    const bool from_access = info->si_code > 0;
    const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
    const uintptr_t reservation = running_reservation;
    if (reservation != 0 && from_access && address - reservation < reservation_size) {
        running_reservation = 0;
        wasm_rt_trap(WASM_RT_TRAP_OOB);
    }
    // Not the guest's: the previous disposition takes over. A faulting access faults again
    // on return and reaches it with its own details; a sent signal is sent again.
    sigaction(SIGSEGV, &previous_action, nullptr);
    if (!from_access) raise(signal);
}

}  // namespace

void watchGuestMemory() {
    // Once per process: later instances keep the handler in place.
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_sigaction = onFault;
        // SA_NODEFER: the trap leaves the handler by longjmp, and the engine's entry saves no
        // signal mask to restore, so SIGSEGV must not stay blocked.
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        sigaction(SIGSEGV, &action, &previous_action);
        return true;
    }();
    (void)installed;
}

void setEngineRunning(bool running) {
    running_reservation = running ? reinterpret_cast<uintptr_t>(guardedMemory()) : 0;
}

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
void watchGuestMemory() {}

void setEngineRunning(bool) {}

bool reservationAvailable() { return false; }

}  // namespace wdn::engine

#endif
