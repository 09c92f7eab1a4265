#pragma once

#include <cstdint>

// Entries for the toolkit's own tests only.
namespace wdn::engine_testing {

// Size of the engine's memory in bytes (0 before the engine is first used).
uint64_t guestMemorySize();

// The engine's link value call with its result written to `guest_address` instead of the
// toolkit's own result slot: an address outside the engine's memory makes it fault.
int getLinkValueAt(int index, int property, uint32_t guest_address);

// Enters the engine and stops it the way the guest's abort() (or, with `by_exit`, its exit())
// does, through the same host import.
int stopEngine(bool by_exit);

// EPANET's count of nonzero coefficients after the symbolic factorisation of the open
// project's hydraulics (its Ncoeffs, read at its offset in this build of the engine); -1 without
// a project.
int32_t coefficientCount();

// Whether the open project's flows and demands are both read straight from the engine's
// memory: their first reads agreed bit for bit with the engine's getters.
bool flowsAndDemandsReadStraight();

// Which linear solution the hydraulic trials of every engine use from now on: -1 (as the
// programs run) chooses by the system's size, 0 keeps the guest's own loop for every system,
// N solves every system on the host with N threads (toolkit/numeric_factor.h).
void useLinearSolution(int threads);

// Runs `host_code` with the engine entered, as the engine's imports run.
int insideEngine(void (*host_code)());

// Forgets a fault and everything of the engine in use, for the fuzzer, which goes on with
// further inputs after an input made the engine fault: the next call starts a new instance.
void restartEngine();

}  // namespace wdn::engine_testing
