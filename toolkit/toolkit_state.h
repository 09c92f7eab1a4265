#pragma once

// Inside the toolkit only: the classic layer's state and its guarded entry into the engine,
// shared by the classic interface (epanet2.cpp) and the entries for tests
// (engine_testing.cpp, built into a library of its own).

#include <setjmp.h>

#include <cstdint>
#include <string>

#include "toolkit/engine.h"
#include "toolkit/engine_instance.h"
#include "wasm-rt-impl.h"

// Each thread enters and traps its own engine instance: the runtime must be the copy whose
// trap target and call depth count are per thread (rewrite/rewrite_engine.cpp).
#if !WDNPART_WASM_RT_PER_THREAD
#error "wasm2c's runtime without its per-thread trap state"
#endif

namespace wdn::toolkit_state {

// EPANET's codes for the cases the classic layer answers itself.
constexpr int insufficient_memory = 101;

// Bytes of guest memory the toolkit keeps for results: a double and an int side by side.
constexpr uint32_t result_slot_size = 16;
// EN_MAXID + 1
constexpr uint32_t id_buffer_size = 32;

struct Toolkit {
    bool failed = false;
    std::string failure;    // description of the trap
    bool started = false;   // constructors run, result slot allocated
    uint32_t result = 0;    // guest address of the result slot
    uint32_t project = 0;   // guest EN_Project, 0 when none exists
    // Whether the reads of all flows and all demands straight from the engine's arrays
    // (epanet2.cpp) were compared with the engine's getters for the open project, and agreed.
    struct DirectRead {
        bool checked = false;
        bool agrees = false;
    };
    DirectRead flows;
    DirectRead demands;
};

// The classic layer's state of the calling thread's engine.
Toolkit& toolkit();

inline Z_epanet_instance_t* guest() { return engine::instance(); }

// Records the trap that ended the engine's use.
void noteTrap(wasm_rt_trap_t trap);

// wasm_rt_impl_try without saving the signal mask, which would cost a system call on every
// entry: the fault handler leaves SIGSEGV unblocked (engine_faults.cpp). A macro, since the
// jump target must be the guarded frame itself.
#define engineTry()                                                          \
    (WASM_RT_SAVE_STACK_DEPTH(), wasm_rt_set_unwind_target(&wasm_rt_jmp_buf), \
     sigsetjmp(wasm_rt_jmp_buf, 0))

// Runs `body` inside the engine's trap guard, starting the engine on first use.
template <typename Body>
inline int enterEngine(Body body) {
    Toolkit& state = toolkit();
    if (state.failed) return engine_failed_code;
    Z_epanet_instance_t* module = guest();
    if (int trap = engineTry()) {
        engine::setEngineRunning(false);
        noteTrap(static_cast<wasm_rt_trap_t>(trap));
        return engine_failed_code;
    }
    engine::setEngineRunning(true);
    int code = 0;
    if (!state.started) {
        WDN_ENGINE(__wasm_call_ctors)(module);
        state.result = WDN_ENGINE(malloc)(module, result_slot_size + id_buffer_size);
        if (state.result == 0 || !engine::guestRange(state.result, result_slot_size + id_buffer_size)) {
            code = insufficient_memory;
        }
        state.started = code == 0;
    }
    if (code == 0) code = body(module);
    engine::setEngineRunning(false);
    return code;
}

// A project must exist for every call but ENopen: EPANET's "no network data available".
constexpr int no_project = 102;

template <typename Body>
inline int withProject(Body body) {
    return enterEngine([&](Z_epanet_instance_t* module) {
        if (toolkit().project == 0) return no_project;
        return body(module, toolkit().project);
    });
}

}  // namespace wdn::toolkit_state
