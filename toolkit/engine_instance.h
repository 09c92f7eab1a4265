#pragma once

// Inside the toolkit only: the one engine instance that wasm2c's translation of the module
// runs on, and the host side that serves its imports.

#include <cstddef>
#include <cstdint>

#include "epanet_engine.h"

namespace wdn::engine {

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

// With guard pages (engine_faults.cpp): takes the guest's faults inside the reservation
// starting at `memory` while the engine runs; without them, does nothing.
void watchGuestMemory(const uint8_t* memory);

// Set on every entry into the engine and cleared on every way out, the trap's included.
void setEngineRunning(bool running);

}  // namespace wdn::engine

#if WDNPART_ENGINE_REWRITTEN
extern "C" {
// strtod(text, end) as the engine calls it: the host's parse, and the guest's own musl strtod
// that the rewrite keeps beside it for comparison.
f64 wdn_host_strtod(Z_epanet_instance_t* instance, u32 text, u32 end);
f64 w2c_guest_strtod(Z_epanet_instance_t* instance, u32 text, u32 end);
}
#endif
