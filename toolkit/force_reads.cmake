# Run after wasm2c on its output (-DENGINE_C=...): a guest load whose value the C compiler
# could drop is kept by an empty asm that takes the value in a general register, so that an
# out-of-bounds load still faults on the guard pages. For a double that costs a move from
# the SSE register on every load; letting the asm take either register class keeps the
# read without the move.
file(READ "${ENGINE_C}" text)
set(forced "wasm_asm(\"\" ::\"r\"(result));")
string(FIND "${text}" "${forced}" found)
if(found EQUAL -1)
  message(WARNING "${ENGINE_C}: wasm2c's forced read was not found; loads keep their form")
else()
  string(REPLACE "${forced}" "wasm_asm(\"\" ::\"rx\"(result));" text "${text}")
  file(WRITE "${ENGINE_C}" "${text}")
endif()
