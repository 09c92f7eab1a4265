#pragma once

namespace wdn {

// Gives the pages of freed allocations back to the system. The allocator keeps what a
// released table freed for later allocations of its own, so a run that lets go of a million
// records while the engine goes on would otherwise keep them resident all the same.
void returnFreedMemory();

}  // namespace wdn
