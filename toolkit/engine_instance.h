#pragma once

// Inside the toolkit only: the engine instances that wasm2c's translation of the module runs
// on, and the host side that serves their imports. Each thread works on one engine at a time:
// the process's own, or the SeparateEngine in use on it (toolkit/engine.h); every function
// here is about that engine.

#include <cstddef>
#include <cstdint>

#include "epanet_engine.h"

namespace wdn::engine {

// One instance of the module with its host side and its classic layer's state.
struct Engine;

// The instance, created on first use; nullptr if it could not be created.
Z_epanet_instance_t* instance();

// True when [address, address + length) lies inside guest memory.
bool guestRange(uint32_t address, uint64_t length);

// Host address of guest memory; only valid after guestRange and until the engine is entered
// again (growing memory may move it).
uint8_t* guestBytes(uint32_t address);

// Set by the host imports that stop the guest (abort, exit) just before they trap, so that
// the failure message names the cause instead of the generic trap.
const char* stopReason();

// Closes what the guest left open and removes the files it left under the names it reserved
// by exclusive creation (EPANET's temporary files). For the end of the engine's use only: a
// project that is still open loses its files.
void releaseGuestFiles();

// Releases what the guest left behind and frees the instance, so that the next use creates a
// fresh one.
void discardInstance();

// Whether the instance runs on the checked copy of the translation (engine_checked.c): its
// guest memory is allocated as it grows and every access is checked, because the guard
// pages' address space could not be reserved when it was created.
bool checkedMemory();

// With guard pages (engine_faults.cpp): whether the address space for one more guest
// memory's reservation can be had now. Without them, false.
bool reservationAvailable();

// With guard pages (engine_faults.cpp): from now on, a fault of the guest inside the
// reservation of the engine running on the faulting thread traps that engine; without them,
// does nothing.
void watchGuestMemory();

// The start of the instance's reservation when it runs on guard pages, else nullptr.
const uint8_t* guardedMemory();

// Set on every entry into the engine and cleared on every way out, the trap's included.
void setEngineRunning(bool running);

// Puts in place the outputs that separate engines handed on (SeparateEngine), after the
// process's own engine has closed its project; a failure is kept as its own output's is.
void commitShutdownOutputs();

}  // namespace wdn::engine

// An export of the module, called on the copy the instance runs on.
#if WDNPART_ENGINE_FALLBACK
// Every export the toolkit calls, so that the checked copy's is declared.
#define WDN_ENGINE_EXPORTS(X)                                                                                      \
    X(EN_close) X(EN_closeH) X(EN_createproject) X(EN_deleteproject) X(EN_getcount) X(EN_geterror)                \
    X(EN_getlinkid) X(EN_getlinkindex) X(EN_getlinknodes) X(EN_getlinktype) X(EN_getlinkvalue)                    \
    X(EN_getlinkvalues) X(EN_getnodeid) X(EN_getnodeindex) X(EN_getnodetype) X(EN_getnodevalue)                   \
    X(EN_getnodevalues) X(EN_gettimeparam) X(EN_initH) X(EN_nextH) X(EN_open) X(EN_openH) X(EN_runH)              \
    X(EN_saveinpfile) X(EN_setdemandmodel) X(EN_setlinkvalue) X(EN_settimeparam) X(__wasm_call_ctors) X(free)     \
    X(malloc)
#define WDN_DECLARE_CHECKED(name) decltype(Z_epanetZ_##name) Z_epanet_checkedZ_##name;
extern "C" {
WDN_ENGINE_EXPORTS(WDN_DECLARE_CHECKED)
void Z_epanet_checked_init_module(void);
void Z_epanet_checked_instantiate(Z_epanet_instance_t*, struct Z_env_instance_t*,
                                  struct Z_wasi_snapshot_preview1_instance_t*);
void Z_epanet_checked_free(Z_epanet_instance_t*);
uint32_t wdn_checked_grow_memory(wasm_rt_memory_t* memory, uint32_t delta);
}
#undef WDN_DECLARE_CHECKED
#define WDN_ENGINE(name) (::wdn::engine::checkedMemory() ? Z_epanet_checkedZ_##name : Z_epanetZ_##name)
#else
#define WDN_ENGINE(name) Z_epanetZ_##name
#endif

#if WDNPART_ENGINE_REWRITTEN
extern "C" {
// strtod(text, end) as the engine calls it: the host's parse, and the guest's own musl strtod
// that the rewrite keeps beside it for comparison.
f64 wdn_host_strtod(Z_epanet_instance_t* instance, u32 text, u32 end);
f64 w2c_guest_strtod(Z_epanet_instance_t* instance, u32 text, u32 end);
}
#endif
