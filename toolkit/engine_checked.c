// The engine's translation a second time, with every guest load and store checked against the
// memory's size and the memory allocated as it grows instead of reserved up front: the form the
// engine falls back to when the guard pages' reservation of address space cannot be had (a
// limit on the process's address space). The generated header gives this copy names of its
// own (Z_epanet_checked...), so both live in one program.

#undef WASM_RT_MEMCHECK_SIGNAL_HANDLER
#define WASM_RT_MEMCHECK_SIGNAL_HANDLER 0

#include "epanet_engine_checked_names.h"

#include "epanet_engine.c"

#include <stdlib.h>

// Without memory the guest's memory is empty: every access then traps as out of bounds.
void wdn_checked_allocate_memory(wasm_rt_memory_t* memory, uint32_t initial_pages, uint32_t max_pages) {
  const uint64_t bytes = (uint64_t)initial_pages * 65536u;
  memory->data = bytes > 0 ? calloc(bytes, 1) : NULL;
  memory->pages = memory->data != NULL ? initial_pages : 0;
  memory->size = memory->data != NULL ? (uint32_t)bytes : 0;
  memory->max_pages = max_pages;
}

void wdn_checked_free_memory(wasm_rt_memory_t* memory) { free(memory->data); }

uint32_t wdn_checked_grow_memory(wasm_rt_memory_t* memory, uint32_t delta) {
  const uint32_t old_pages = memory->pages;
  const uint64_t new_pages = (uint64_t)old_pages + delta;
  if (new_pages > memory->max_pages) return UINT32_MAX;
  if (delta == 0) return old_pages;
  uint8_t* data = realloc(memory->data, new_pages * 65536u);
  if (data == NULL) return UINT32_MAX;
  memset(data + memory->size, 0, (uint64_t)delta * 65536u);
  memory->data = data;
  memory->pages = (uint32_t)new_pages;
  memory->size = (uint32_t)(new_pages * 65536u);
  return old_pages;
}
