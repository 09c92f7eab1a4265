// Rewrites wasm2c's translation of the engine in place, for x86-64 (little-endian) only:
//   rewrite_engine ENGINE.c
// and, on every architecture, copies wasm2c's runtime with its trap state made per thread:
//   rewrite_engine --runtime RUNTIME_INCLUDE_DIR RUNTIME_IMPL_DIR OUT_DIR
// Any part of wasm2c's output that is not as expected fails the build: a newer wasm2c must
// be looked at again, not rewritten blindly.
//
// 0. The runtime. Engine instances run on threads of their own at once, each entered and
//    trapped on its own thread: the trap's jump target, the call depth count and its saved
//    value become thread-local (__thread, which C and C++ both read without a wrapper).
//    Nothing else of the runtime changes after the module is initialised once.
//
// 1. Forced reads. A guest load whose value the C compiler could drop is kept by an empty asm
//    that takes the value, so that an out-of-bounds load still faults on the guard pages.
//    wasm2c asks for a general register, which costs a move from the SSE register for every
//    floating-point load; the asm here takes each value in its own register class.
// 2. The memory base. Every guest store goes through a byte pointer, which may alias the
//    instance, so the compiler reloads the memory base after each one. With guard pages the
//    memory is reserved once and grows in place, so its base never changes while the
//    instance lives: each function reads it once. With explicit bounds checks the memory is
//    reallocated on growth, and loads and stores keep their original form.
// 3. The call depth count. Only a recursion can exhaust the stack: a function from which no
//    cycle of the call graph can be reached (calls through the table included, by type) has
//    a bounded depth below it and goes without the count.
// 4. Number parsing. The guest's strtod (musl's, which computes in software-emulated 128-bit
//    long double) becomes a call into the host layer, which parses with the C locale; both
//    round correctly, so every value is the same. The original stays in the file under its
//    own name for the tests that compare the two.
// 5. The symbolic factorisation. EPANET's pass that adds the factor's fill-in to the
//    adjacency lists (factorize, with growlist, newlink, linked and addlink inlined) asks
//    for every pair of active neighbours of each eliminated node whether they are linked,
//    walking an unsorted list each time: quadratic on looped networks, and a translated
//    loop of cache misses. The whole pass becomes one call into the host layer, which runs
//    it natively on the same lists in guest memory, with the guest's own malloc for the
//    new entries, called in the same order (toolkit/symbolic_factorisation.h says why the
//    lists, their order, the coefficient count and the degrees come out the same).
// 6. The linear solution. netsolve's inlined linsolve (EPANET's sparse Cholesky factorisation
//    and substitutions of each hydraulic trial) first asks the host layer, which solves dense
//    systems on several threads with the same bits (numeric_factor.h) or leaves the system to
//    the guest's loop, kept unchanged after the call.
// 7. The checked copy. ENGINE_checked_names.h renames every function the translation defines
//    for outside use (and the memory allocation it calls), so that toolkit/engine_checked.c can
//    compile the same file a second time with explicit bounds checks beside the first.

#include <cctype>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool replaceAll(std::string& text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    if (at == std::string::npos) return false;
    for (; at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
    return true;
}

const char* const memory_macros = R"(
#ifdef __GNUC__
#define W2C_FORCE_READ(v)                         \
  _Generic((v), f32 : ({ __asm__("" ::"x"(v)); }), \
           f64 : ({ __asm__("" ::"x"(v)); }),      \
           default : ({ __asm__("" ::"r"(v)); }))
#else
#define W2C_FORCE_READ(v)
#endif
#if WASM_RT_MEMCHECK_SIGNAL_HANDLER
typedef u8* w2c_mem_t;
#define W2C_MEM_DATA(mem) (mem)
#define W2C_MEM_BASE u8* const w2c_mb = instance->w2c_memory.data;
#define W2C_MEM w2c_mb
#else
typedef wasm_rt_memory_t* w2c_mem_t;
#define W2C_MEM_DATA(mem) ((mem)->data)
#define W2C_MEM_BASE
#define W2C_MEM (&instance->w2c_memory)
#endif
DEFINE_LOAD(i32_load, u32, u32, u32)
)";

struct Function {
    size_t prologue_line = 0;  // 0: none
    std::vector<size_t> epilogue_lines;
    std::set<std::string> callees;
    std::set<std::string> indirect_types;
};

// Drops the count from every function that cannot reach a cycle: repeatedly, those whose
// callees have all dropped it. Returns the number of functions that keep it.
size_t dropCounts(std::vector<std::string>& lines, std::map<std::string, Function>& functions,
                  const std::map<std::string, std::set<std::string>>& table) {
    for (auto& [name, function] : functions) {
        for (const std::string& type : function.indirect_types) {
            const auto found = table.find(type);
            if (found != table.end()) function.callees.insert(found->second.begin(), found->second.end());
        }
    }
    std::set<std::string> counted;
    for (const auto& [name, function] : functions) counted.insert(name);
    for (bool changed = true; changed;) {
        changed = false;
        for (auto it = counted.begin(); it != counted.end();) {
            bool reaches = false;
            for (const std::string& callee : functions[*it].callees) reaches = reaches || counted.count(callee) > 0;
            if (reaches) {
                ++it;
            } else {
                it = counted.erase(it);
                changed = true;
            }
        }
    }
    for (const auto& [name, function] : functions) {
        if (counted.count(name) > 0 || function.prologue_line == 0) continue;
        lines[function.prologue_line].clear();
        for (size_t line : function.epilogue_lines) lines[line].clear();
    }
    return counted.size();
}

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// The identifier that ends at `end` in `line`.
std::string nameBefore(const std::string& line, size_t end) {
    size_t start = end;
    while (start > 0 && isNameChar(line[start - 1])) --start;
    return line.substr(start, end - start);
}

// The digits that start at `at`; empty when there are none.
std::string digitsAt(const std::string& line, size_t at) {
    size_t end = at;
    while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end])) != 0) ++end;
    return line.substr(at, end - at);
}

// Guest loads and stores: i32_load, f64_store, i64_load32_u, ...
bool isAccess(const std::string& name) {
    return name.size() > 4 && (name[0] == 'i' || name[0] == 'f') &&
           (name.compare(1, 3, "32_") == 0 || name.compare(1, 3, "64_") == 0) &&
           (name.compare(4, 4, "load") == 0 || name.compare(4, 5, "store") == 0);
}

// The name of the function that `line` starts to define, or empty. A definition's parameter
// list may wrap; prototypes name no parameters.
std::string definedFunction(const std::string& line) {
    const std::string parameter = "(Z_epanet_instance_t* instance";
    const size_t at = line.find(parameter);
    if (at == std::string::npos || line[0] == ' ' || at + parameter.size() >= line.size()) return "";
    const char next = line[at + parameter.size()];
    const std::string name = nameBefore(line, at);
    if ((next != ',' && next != ')') || !name.starts_with("w2c_")) return "";
    return name;
}

// Names called directly: "w2c_f12(instance, ..." or "w2c_f12(instance)".
void addDirectCalls(const std::string& line, std::set<std::string>& callees) {
    for (size_t at = line.find("(instance"); at != std::string::npos; at = line.find("(instance", at + 1)) {
        const size_t after = at + 9;
        if (after < line.size() && (line[after] == ',' || line[after] == ')')) {
            const std::string name = nameBefore(line, at);
            if (name.starts_with("w2c_")) callees.insert(name);
        }
    }
}

// Type indices of calls through the table; false when one does not have the expected form.
bool addIndirectCalls(const std::string& line, std::set<std::string>& types, size_t& calls) {
    const std::string call = "CALL_INDIRECT(instance->w2c___indirect_function_table, ";
    for (size_t at = line.find(call); at != std::string::npos; at = line.find(call, at + 1)) {
        const size_t pointer = line.find("(*)(", at);
        const size_t end = pointer == std::string::npos ? pointer : line.find("), ", pointer);
        const std::string type = end == std::string::npos ? "" : digitsAt(line, end + 3);
        if (type.empty()) return false;
        types.insert(type);
        ++calls;
    }
    return true;
}

// Placeholders in a patch: "@name@" stands for one identifier of the translation (a local,
// parameter or label), the same one wherever the name recurs, and different names for
// different identifiers.
using Bindings = std::map<std::string, std::string>;

bool matchLine(const std::string& pattern, const std::string& line, Bindings& bindings) {
    size_t p = 0, l = 0;
    while (p < pattern.size()) {
        if (pattern[p] != '@') {
            if (l >= line.size() || line[l] != pattern[p]) return false;
            ++p;
            ++l;
            continue;
        }
        const size_t close = pattern.find('@', p + 1);
        const std::string name = pattern.substr(p + 1, close - p - 1);
        size_t end = l;
        while (end < line.size() && isNameChar(line[end])) ++end;
        const std::string identifier = line.substr(l, end - l);
        if (identifier.empty()) return false;
        const auto bound = bindings.find(name);
        if (bound != bindings.end()) {
            if (bound->second != identifier) return false;
        } else {
            for (const auto& [other, value] : bindings) {
                if (value == identifier) return false;
            }
            bindings[name] = identifier;
        }
        p = close + 1;
        l = end;
    }
    return l == line.size();
}

std::string substitute(const std::string& pattern, const Bindings& bindings) {
    std::string out;
    for (size_t p = 0; p < pattern.size();) {
        if (pattern[p] != '@') {
            out += pattern[p++];
            continue;
        }
        const size_t close = pattern.find('@', p + 1);
        out += bindings.at(pattern.substr(p + 1, close - p - 1));
        p = close + 1;
    }
    return out;
}

// Applies a patch: lines starting with ' ' must match and stay, '-' must match and go, '+'
// are inserted. It must match at exactly one place; false otherwise. `bindings` may come
// bound from an earlier patch and returns what this one bound.
bool applyPatch(std::vector<std::string>& lines, const char* patch_text, Bindings& bindings) {
    std::vector<std::string> patch;
    {
        std::istringstream in(patch_text);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty()) patch.push_back(line);
        }
    }
    std::vector<size_t> matched;  // patch lines that match lines of the file
    for (size_t i = 0; i < patch.size(); ++i) {
        if (patch[i][0] != '+') matched.push_back(i);
    }
    if (matched.empty()) return false;
    size_t found = lines.size();
    Bindings found_bindings;
    for (size_t start = 0; start + matched.size() <= lines.size(); ++start) {
        Bindings trial = bindings;
        bool all = true;
        for (size_t k = 0; k < matched.size() && all; ++k) {
            all = matchLine(patch[matched[k]].substr(1), lines[start + k], trial);
        }
        if (!all) continue;
        if (found != lines.size()) return false;  // a second place
        found = start;
        found_bindings = trial;
    }
    if (found == lines.size()) return false;
    std::vector<std::string> replacement;
    size_t at = found;
    for (const std::string& line : patch) {
        if (line[0] == '+') {
            replacement.push_back(substitute(line.substr(1), found_bindings));
        } else {
            if (line[0] == ' ') replacement.push_back(lines[at]);
            ++at;
        }
    }
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(found),
                lines.begin() + static_cast<std::ptrdiff_t>(found + matched.size()));
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(found), replacement.begin(), replacement.end());
    bindings = found_bindings;
    return true;
}

// FNV-1a, 64 bits.
uint64_t fingerprint(const std::vector<std::string>& lines, size_t first, size_t end) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (size_t i = first; i < end; ++i) {
        for (char c : lines[i] + "\n") hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    }
    return hash;
}

// musl's strtod (strtox and __floatscan inlined): the one function of this type whose body
// is exactly the one read when this rewrite was written.
constexpr uint64_t guest_strtod_fingerprint = 0x3afd413af04a0fcau;
constexpr size_t guest_strtod_lines = 3045;

bool hostStrtod(std::vector<std::string>& lines) {
    const std::string parameters = "(Z_epanet_instance_t* instance, u32 w2c_p0, u32 w2c_p1) {";
    size_t found = 0;
    std::string name;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (!line.starts_with("static f64 w2c_f") || !line.ends_with(parameters)) continue;
        size_t end = i + 1;
        while (end < lines.size() && lines[end] != "}") ++end;
        if (end - i != guest_strtod_lines || fingerprint(lines, i + 1, end) != guest_strtod_fingerprint) continue;
        if (!name.empty()) return false;
        found = i;
        name = line.substr(11, line.size() - 11 - parameters.size());
    }
    if (name.empty()) return false;
    lines[found] = "f64 w2c_guest_strtod" + parameters;
    const std::vector<std::string> host_call = {
        "f64 wdn_host_strtod(Z_epanet_instance_t*, u32, u32);",
        "static f64 " + name + parameters,
        "  return wdn_host_strtod(instance, w2c_p0, w2c_p1);",
        "}",
        "",
    };
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(found), host_call.begin(), host_call.end());
    return true;
}

// createsparse's factorize with growlist, newlink, linked and addlink inlined: the project in
// the first parameter (its fields at their pinned offsets: Njuncs, Adjlist, Ncoeffs at 4656,
// Order at 4660), degree[] from calloc, one pass over the junctions in Order. The pass goes,
// and the host's takes its place with the same data: the project, the junction count, Order,
// degree[], Adjlist, the coefficient count (a local, stored at 4656 on every change) and the
// translation's own malloc; its failure takes the pass's own way out. After the pass the
// count is the only one of the pass's locals read before it is set again: the lines after it
// (matched here) read the count and set the cursor, the adjacency array and two of the
// offsets, and every other local of the pass is set again before any use on every path that
// follows, as read in this translation; the matched lines pin it.
const char* const factorize_patch = R"PATCH(
     w2c_i0 = @project@;
     w2c_i0 = i32_load(&instance->w2c_memory, (u64)(w2c_i0) + 4660u);
     @order@ = w2c_i0;
     w2c_i0 = 1u;
     @k@ = w2c_i0;
-    @junction_loop@: 
-      w2c_i0 = @adjlist@;
-      w2c_i1 = @order@;
-      w2c_i2 = @k@;
-      w2c_i3 = 2u;
-      w2c_i2 <<= (w2c_i3 & 31);
-      w2c_i1 += w2c_i2;
-      w2c_i1 = i32_load(&instance->w2c_memory, (u64)(w2c_i1));
-      w2c_i2 = 2u;
-      w2c_i1 <<= (w2c_i2 & 31);
-      @knode_offset@ = w2c_i1;
-      w2c_i0 += w2c_i1;
-      w2c_i0 = i32_load(&instance->w2c_memory, (u64)(w2c_i0));
-      @alink@ = w2c_i0;
-      if (w2c_i0) {
-        @growlist_loop@: 
-          w2c_i0 = @alink@;
-          w2c_i0 = i32_load(&instance->w2c_memory, (u64)(w2c_i0));
-          @inode@ = w2c_i0;
-          w2c_i1 = 0u;
-          w2c_i0 = (u32)((s32)w2c_i0 <= (s32)w2c_i1);
-          if (w2c_i0) {goto @growlist_next@;}
-          w2c_i0 = @degree@;
-          w2c_i1 = @inode@;
-          w2c_i2 = 2u;
-          w2c_i1 <<= (w2c_i2 & 31);
-          @node@ = w2c_i1;
-          w2c_i0 += w2c_i1;
-          @inode_degree@ = w2c_i0;
-          w2c_i0 = i32_load(&instance->w2c_memory, (u64)(w2c_i0));
-          @cursor@ = w2c_i0;
-          w2c_i1 = 0u;
-          w2c_i0 = (u32)((s32)w2c_i0 <= (s32)w2c_i1);
-          if (w2c_i0) {goto @growlist_next@;}
-          w2c_i0 = @inode_degree@;
-          w2c_i1 = @cursor@;
-          w2c_i2 = 1u;
-          w2c_i1 -= w2c_i2;
-          i32_store(&instance->w2c_memory, (u64)(w2c_i0), w2c_i1);
-          w2c_i0 = @alink@;
-          w2c_i0 = i32_load(&instance->w2c_memory, (u64)(w2c_i0) + 8u);
-          @blink@ = w2c_i0;
-          w2c_i0 = !(w2c_i0);
-          if (w2c_i0) {goto @growlist_next@;}
-          w2c_i0 = @node@;
-          w2c_i1 = @adjlist@;
-          w2c_i0 += w2c_i1;
-          @inode_list@ = w2c_i0;
-          @newlink_loop@: 
-            w2c_i0 = @blink@;
-            w2c_i0 = i32_load(&instance->w2c_memory, (u64)(w2c_i0));
-            @node@ = w2c_i0;
-            w2c_i1 = 0u;
-            w2c_i0 = (u32)((s32)w2c_i0 <= (s32)w2c_i1);
-            if (w2c_i0) {goto @newlink_next@;}
-            w2c_i0 = @degree@;
-            w2c_i1 = @node@;
-            w2c_i2 = 2u;
-            w2c_i1 <<= (w2c_i2 & 31);
-            @jnode_offset@ = w2c_i1;
-            w2c_i0 += w2c_i1;
-            @jnode_degree@ = w2c_i0;
-            w2c_i0 = i32_load(&instance->w2c_memory, (u64)(w2c_i0));
-            w2c_i1 = 0u;
-            w2c_i0 = (u32)((s32)w2c_i0 <= (s32)w2c_i1);
-            if (w2c_i0) {goto @newlink_next@;}
-            w2c_i0 = @inode_list@;
-            w2c_i0 = i32_load(&instance->w2c_memory, (u64)(w2c_i0));
-            @head@ = w2c_i0;
-            @cursor@ = w2c_i0;
-            w2c_i0 = @head@;
-            if (w2c_i0) {
-              @linked_loop@: 
-                w2c_i0 = @cursor@;
-                w2c_i0 = i32_load(&instance->w2c_memory, (u64)(w2c_i0));
-                w2c_i1 = @node@;
-                w2c_i0 = w2c_i0 == w2c_i1;
-                if (w2c_i0) {goto @newlink_next@;}
-                w2c_i0 = @cursor@;
-                w2c_i0 = i32_load(&instance->w2c_memory, (u64)(w2c_i0) + 8u);
-                @cursor@ = w2c_i0;
-                if (w2c_i0) {goto @linked_loop@;}
-            }
-            w2c_i0 = @project@;
-            w2c_i1 = @ncoeffs@;
-            w2c_i2 = 1u;
-            w2c_i1 += w2c_i2;
-            @ncoeffs@ = w2c_i1;
-            i32_store(&instance->w2c_memory, (u64)(w2c_i0) + 4656, w2c_i1);
-            w2c_i0 = 12u;
-            w2c_i0 = w2c_malloc(instance, w2c_i0);
-            @cursor@ = w2c_i0;
-            w2c_i0 = !(w2c_i0);
-            if (w2c_i0) {goto @out_of_memory@;}
-            w2c_i0 = @cursor@;
-            w2c_i1 = @head@;
-            i32_store(&instance->w2c_memory, (u64)(w2c_i0) + 8, w2c_i1);
-            w2c_i0 = @cursor@;
-            w2c_i1 = @ncoeffs@;
-            i32_store(&instance->w2c_memory, (u64)(w2c_i0) + 4, w2c_i1);
-            w2c_i0 = @cursor@;
-            w2c_i1 = @node@;
-            i32_store(&instance->w2c_memory, (u64)(w2c_i0), w2c_i1);
-            w2c_i0 = @inode_list@;
-            w2c_i1 = @cursor@;
-            i32_store(&instance->w2c_memory, (u64)(w2c_i0), w2c_i1);
-            w2c_i0 = 12u;
-            w2c_i0 = w2c_malloc(instance, w2c_i0);
-            @cursor@ = w2c_i0;
-            w2c_i0 = !(w2c_i0);
-            if (w2c_i0) {goto @out_of_memory@;}
-            w2c_i0 = @cursor@;
-            w2c_i1 = @ncoeffs@;
-            i32_store(&instance->w2c_memory, (u64)(w2c_i0) + 4, w2c_i1);
-            w2c_i0 = @cursor@;
-            w2c_i1 = @inode@;
-            i32_store(&instance->w2c_memory, (u64)(w2c_i0), w2c_i1);
-            w2c_i0 = @cursor@;
-            w2c_i1 = @jnode_offset@;
-            w2c_i2 = @adjlist@;
-            w2c_i1 += w2c_i2;
-            @node@ = w2c_i1;
-            w2c_i1 = i32_load(&instance->w2c_memory, (u64)(w2c_i1));
-            i32_store(&instance->w2c_memory, (u64)(w2c_i0) + 8, w2c_i1);
-            w2c_i0 = @node@;
-            w2c_i1 = @cursor@;
-            i32_store(&instance->w2c_memory, (u64)(w2c_i0), w2c_i1);
-            w2c_i0 = @inode_degree@;
-            w2c_i1 = @inode_degree@;
-            w2c_i1 = i32_load(&instance->w2c_memory, (u64)(w2c_i1));
-            w2c_i2 = 1u;
-            w2c_i1 += w2c_i2;
-            i32_store(&instance->w2c_memory, (u64)(w2c_i0), w2c_i1);
-            w2c_i0 = @jnode_degree@;
-            w2c_i1 = @jnode_degree@;
-            w2c_i1 = i32_load(&instance->w2c_memory, (u64)(w2c_i1));
-            w2c_i2 = 1u;
-            w2c_i1 += w2c_i2;
-            i32_store(&instance->w2c_memory, (u64)(w2c_i0), w2c_i1);
-            @newlink_next@:;
-            w2c_i0 = @blink@;
-            w2c_i0 = i32_load(&instance->w2c_memory, (u64)(w2c_i0) + 8u);
-            @blink@ = w2c_i0;
-            if (w2c_i0) {goto @newlink_loop@;}
-          @growlist_next@:;
-          w2c_i0 = @alink@;
-          w2c_i0 = i32_load(&instance->w2c_memory, (u64)(w2c_i0) + 8u);
-          @alink@ = w2c_i0;
-          if (w2c_i0) {goto @growlist_loop@;}
-      }
-      w2c_i0 = @degree@;
-      w2c_i1 = @knode_offset@;
-      w2c_i0 += w2c_i1;
-      w2c_i1 = 0u;
-      i32_store(&instance->w2c_memory, (u64)(w2c_i0), w2c_i1);
-      w2c_i0 = @njuncs@;
-      w2c_i1 = @k@;
-      w2c_i0 = w2c_i0 == w2c_i1;
-      @cursor@ = w2c_i0;
-      w2c_i0 = @k@;
-      w2c_i1 = 1u;
-      w2c_i0 += w2c_i1;
-      @k@ = w2c_i0;
-      w2c_i0 = @cursor@;
-      w2c_i0 = !(w2c_i0);
-      if (w2c_i0) {goto @junction_loop@;}
+    if (!wdn_factorize(instance, &w2c_malloc, @project@, @njuncs@, @order@, @degree@, @adjlist@, &@ncoeffs@)) {goto @out_of_memory@;}
   }
   w2c_i0 = @degree@;
   w2c_free(instance, w2c_i0);
   w2c_i0 = @project@;
   w2c_i1 = @njuncs@;
   w2c_i2 = 2u;
   w2c_i1 += w2c_i2;
   w2c_i2 = 4u;
   w2c_i1 = @calloc@(instance, w2c_i1, w2c_i2);
   @inode_degree@ = w2c_i1;
   i32_store(&instance->w2c_memory, (u64)(w2c_i0) + 4672, w2c_i1);
   w2c_i0 = @project@;
   w2c_i1 = @ncoeffs@;
   w2c_i2 = 2u;
   w2c_i1 += w2c_i2;
   @cursor@ = w2c_i1;
   w2c_i2 = 4u;
   w2c_i1 = @calloc@(instance, w2c_i1, w2c_i2);
   @adjlist@ = w2c_i1;
   i32_store(&instance->w2c_memory, (u64)(w2c_i0) + 4676, w2c_i1);
   w2c_i0 = @project@;
   w2c_i1 = @cursor@;
   w2c_i2 = 4u;
   w2c_i1 = @calloc@(instance, w2c_i1, w2c_i2);
   @jnode_offset@ = w2c_i1;
   i32_store(&instance->w2c_memory, (u64)(w2c_i0) + 4680, w2c_i1);
)PATCH";

const char* const host_prototypes = R"(
u32 wdn_factorize(Z_epanet_instance_t*, u32 (*)(Z_epanet_instance_t*, u32), u32, u32, u32, u32, u32, u32*);
)";

bool hostLinked(std::vector<std::string>& lines) {
    Bindings bindings;
    if (!applyPatch(lines, factorize_patch, bindings)) return false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == "#define UNREACHABLE TRAP(UNREACHABLE)") {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i + 1), host_prototypes);
            return true;
        }
    }
    return false;
}

// netsolve's linsolve (inlined): after the Smatrix fields are read from the project in the
// first parameter (their pinned offsets 4640 to 4688) and temp, link and first are cleared,
// the host solves (wdn_linsolve, numeric_factor.h). It answers 0 (solved: on to the solution's
// use), a column whose pivot is not positive (on to the guest's own failure path, which reads
// the column and its offset, as the loop leaves them, to find the node for badvalve), or
// UINT32_MAX, after which the guest's own loop runs as before. A liveness pass over the
// whole function showed that nothing else the loop writes is read after it on either way
// out; the function's fingerprint makes sure that it is still that function.
const char* const linsolve_patch = R"PATCH(
       w2c_i0 = @project@;
       w2c_i0 = i32_load(&instance->w2c_memory, (u64)(w2c_i0) + 4676u);
       @nzsub@ = w2c_i0;
       w2c_i0 = @project@;
       w2c_i0 = i32_load(&instance->w2c_memory, (u64)(w2c_i0) + 4672u);
       @xlnz@ = w2c_i0;
       w2c_i0 = @project@;
       w2c_i0 = i32_load(&instance->w2c_memory, (u64)(w2c_i0) + 4680u);
       @lnz@ = w2c_i0;
       w2c_i0 = @project@;
       w2c_i0 = i32_load(&instance->w2c_memory, (u64)(w2c_i0) + 4648u);
       @f@ = w2c_i0;
       w2c_i0 = @project@;
       w2c_i0 = i32_load(&instance->w2c_memory, (u64)(w2c_i0) + 4644u);
       @aij@ = w2c_i0;
       w2c_i0 = @project@;
       w2c_i0 = i32_load(&instance->w2c_memory, (u64)(w2c_i0) + 4640u);
       @aii@ = w2c_i0;
       w2c_i0 = @project@;
       w2c_i0 = i32_load(&instance->w2c_memory, (u64)(w2c_i0) + 4688u);
       @first@ = w2c_i0;
       w2c_i0 = @project@;
       w2c_i0 = i32_load(&instance->w2c_memory, (u64)(w2c_i0) + 4684u);
       @link@ = w2c_i0;
       w2c_i0 = @project@;
       w2c_i0 = i32_load(&instance->w2c_memory, (u64)(w2c_i0) + 4652u);
       @temp@ = w2c_i0;
       w2c_i0 = 0u;
       @errcode@ = w2c_i0;
       w2c_i0 = @n@;
       w2c_i1 = 1u;
       w2c_i0 += w2c_i1;
       @size@ = w2c_i0;
       w2c_i1 = 3u;
       w2c_i0 <<= (w2c_i1 & 31);
       @bytes@ = w2c_i0;
       if (w2c_i0) {
         w2c_i0 = @temp@;
         w2c_i1 = 0u;
         w2c_i2 = @bytes@;
         memory_fill(&instance->w2c_memory, w2c_i0, w2c_i1, w2c_i2);
       }
       w2c_i0 = @size@;
       w2c_i1 = 2u;
       w2c_i0 <<= (w2c_i1 & 31);
       @size@ = w2c_i0;
       w2c_i0 = !(w2c_i0);
       @bytes@ = w2c_i0;
       w2c_i0 = !(w2c_i0);
       if (w2c_i0) {
         w2c_i0 = @link@;
         w2c_i1 = 0u;
         w2c_i2 = @size@;
         memory_fill(&instance->w2c_memory, w2c_i0, w2c_i1, w2c_i2);
       }
       w2c_i0 = @bytes@;
       w2c_i0 = !(w2c_i0);
       if (w2c_i0) {
         w2c_i0 = @first@;
         w2c_i1 = 0u;
         w2c_i2 = @size@;
         memory_fill(&instance->w2c_memory, w2c_i0, w2c_i1, w2c_i2);
       }
+      w2c_i0 = wdn_linsolve(instance, @project@, @n@);
+      if (w2c_i0 != 4294967295u) {
+        if (!(w2c_i0)) {goto @solved@;}
+        @column@ = w2c_i0;
+        w2c_i1 = 2u;
+        w2c_i0 <<= (w2c_i1 & 31);
+        @column_offset@ = w2c_i0;
+        goto FAILED;
+      }
       w2c_i0 = @no_columns@;
       if (w2c_i0) {goto @solved@;}
       w2c_i0 = @xlnz@;
       w2c_i1 = 4u;
       w2c_i0 += w2c_i1;
       @xlnz_next@ = w2c_i0;
       w2c_i0 = 1u;
       @column@ = w2c_i0;
       @column_loop@: 
         w2c_d0_0 = 0;
         @diagonal@ = w2c_d0_0;
         w2c_i0 = @link@;
         w2c_i1 = @column@;
         w2c_i2 = 2u;
         w2c_i1 <<= (w2c_i2 & 31);
         @column_offset@ = w2c_i1;
)PATCH";

// The loop's two ways out, unchanged: the failure path keeps the column as the error code.
// Its label is bound here, after the first patch has put FAILED in its place.
const char* const linsolve_exits_patch = R"PATCH(
       goto @solved@;
       @failed@:;
       w2c_i0 = @column@;
       w2c_i1 = 0u;
       w2c_i0 = (u32)((s32)w2c_i0 > (s32)w2c_i1);
       if (w2c_i0) {goto @bad_valve@;}
       w2c_i0 = @column@;
       @errcode@ = w2c_i0;
       @solved@:;
)PATCH";

// The function around the solver, without the lines the patch inserts, as it was analysed.
constexpr uint64_t guest_netsolve_fingerprint = 0x9b608ead10a4b088u;
constexpr size_t guest_netsolve_lines = 7682;
constexpr size_t linsolve_inserted_lines = 9;

bool hostLinsolve(std::vector<std::string>& lines) {
    Bindings bindings;
    if (!applyPatch(lines, linsolve_patch, bindings) || !applyPatch(lines, linsolve_exits_patch, bindings)) {
        return false;
    }
    size_t call = 0;
    while (call < lines.size() && lines[call].find("= wdn_linsolve(instance, ") == std::string::npos) ++call;
    if (call + linsolve_inserted_lines > lines.size() || !replaceAll(lines[call + 7], "FAILED", bindings.at("failed"))) {
        return false;
    }
    size_t start = call;
    while (start > 0 && definedFunction(lines[start]).empty()) --start;
    size_t end = call;
    while (end < lines.size() && lines[end] != "}") ++end;
    if (call == lines.size() || end == lines.size() || definedFunction(lines[start]).empty()) return false;
    std::vector<std::string> original(lines.begin() + static_cast<std::ptrdiff_t>(start + 1),
                                      lines.begin() + static_cast<std::ptrdiff_t>(call));
    original.insert(original.end(), lines.begin() + static_cast<std::ptrdiff_t>(call + linsolve_inserted_lines),
                    lines.begin() + static_cast<std::ptrdiff_t>(end));
    if (original.size() != guest_netsolve_lines || fingerprint(original, 0, original.size()) != guest_netsolve_fingerprint) {
        return false;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == "#define UNREACHABLE TRAP(UNREACHABLE)") {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i + 1), "u32 wdn_linsolve(Z_epanet_instance_t*, u32, u32);");
            return true;
        }
    }
    return false;
}

// The renames for the checked copy: the module's own entry points (Z_epanet...), the guest's
// strtod kept for the tests, and the runtime's memory allocation, which the checked copy does
// without a reservation (engine_checked.c).
std::string checkedNames(const std::vector<std::string>& lines) {
    std::set<std::string> names = {"w2c_guest_strtod"};
    const std::string prefix = "Z_epanet";
    for (const std::string& line : lines) {
        for (size_t at = line.find(prefix); at != std::string::npos; at = line.find(prefix, at + 1)) {
            if (at > 0 && isNameChar(line[at - 1])) continue;
            size_t end = at;
            while (end < line.size() && isNameChar(line[end])) ++end;
            const std::string name = line.substr(at, end - at);
            if (name.starts_with("Z_epanetZ_") || name == "Z_epanet_init_module" || name == "Z_epanet_instantiate" ||
                name == "Z_epanet_free") {
                names.insert(name);
            }
        }
    }
    std::string out = "/* Generated by rewrite_engine: the checked copy's names. */\n";
    for (const std::string& name : names) {
        const std::string checked =
            name.starts_with("Z_epanet") ? "Z_epanet_checked" + name.substr(prefix.size()) : name + "_checked";
        out += "#define " + name + " " + checked + "\n";
    }
    out += "#define wasm_rt_allocate_memory wdn_checked_allocate_memory\n";
    out += "#define wasm_rt_free_memory wdn_checked_free_memory\n";
    return out;
}

// Every edit of the runtime: the file, the text it must hold exactly once, and its new form.
struct RuntimeEdit {
    const char* file;
    const char* from;
    const char* to;
};
const RuntimeEdit runtime_edits[] = {
    {"wasm-rt.h", "extern uint32_t wasm_rt_call_stack_depth;",
     "extern __thread uint32_t wasm_rt_call_stack_depth;"},
    {"wasm-rt-impl.h", "extern jmp_buf wasm_rt_jmp_buf;",
     "extern __thread jmp_buf wasm_rt_jmp_buf;\n#define WDNPART_WASM_RT_PER_THREAD 1"},
    {"wasm-rt-impl.h", "extern uint32_t wasm_rt_saved_call_stack_depth;",
     "extern __thread uint32_t wasm_rt_saved_call_stack_depth;"},
    {"wasm-rt-impl.c", "\nuint32_t wasm_rt_call_stack_depth;\nuint32_t wasm_rt_saved_call_stack_depth;\n",
     "\n__thread uint32_t wasm_rt_call_stack_depth;\n__thread uint32_t wasm_rt_saved_call_stack_depth;\n"},
    {"wasm-rt-impl.c", "\njmp_buf wasm_rt_jmp_buf;\n", "\n__thread jmp_buf wasm_rt_jmp_buf;\n"},
    {"wasm-rt-impl.c", "\nstatic jmp_buf* g_unwind_target;\n", "\nstatic __thread jmp_buf* g_unwind_target;\n"},
};

bool readFile(const std::string& name, std::string& text) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return static_cast<bool>(in);
}

bool writeFile(const std::string& name, const std::string& text) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

int rewriteRuntime(const std::string& include_dir, const std::string& impl_dir, const std::string& out_dir) {
    for (const char* file : {"wasm-rt.h", "wasm-rt-impl.h", "wasm-rt-impl.c"}) {
        const std::string name = std::string(file) == "wasm-rt.h" ? include_dir + "/" + file : impl_dir + "/" + file;
        std::string text;
        if (!readFile(name, text)) {
            std::cerr << "rewrite_engine: cannot read " << name << "\n";
            return 1;
        }
        for (const RuntimeEdit& edit : runtime_edits) {
            if (std::string(edit.file) != file) continue;
            const size_t at = text.find(edit.from);
            if (at == std::string::npos || text.find(edit.from, at + 1) != std::string::npos) {
                std::cerr << "rewrite_engine: " << name << ": wasm2c's runtime is not as expected\n";
                return 1;
            }
            text.replace(at, std::strlen(edit.from), edit.to);
        }
        if (!writeFile(out_dir + "/" + file, text)) {
            std::cerr << "rewrite_engine: cannot write " << out_dir << "/" << file << "\n";
            std::remove((out_dir + "/" + file).c_str());
            return 1;
        }
    }
    return 0;
}

const char* engine_c = nullptr;

// The unrewritten file goes, so that the next build translates the engine again.
int fail(const std::string& what) {
    std::cerr << "rewrite_engine: " << what << ": wasm2c's output is not as expected\n";
    if (engine_c != nullptr) std::remove(engine_c);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--runtime") return rewriteRuntime(argv[2], argv[3], argv[4]);
    if (argc != 2) return fail("usage: rewrite_engine ENGINE.c | --runtime INCLUDE_DIR IMPL_DIR OUT_DIR");
    engine_c = argv[1];
    std::string text;
    if (!readFile(argv[1], text)) return fail(std::string("cannot read ") + engine_c);
    {
        std::vector<std::string> raw;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) raw.push_back(line);
        if (!hostStrtod(raw)) return fail("the guest's strtod");
        if (!hostLinked(raw)) return fail("the symbolic factorisation");
        if (!hostLinsolve(raw)) return fail("the linear solution");
        text.clear();
        for (const std::string& line : raw) text += line + '\n';
    }

    if (!replaceAll(text, "wasm_asm(\"\" ::\"r\"(result));", "W2C_FORCE_READ(result);") ||
        !replaceAll(text, "static inline t3 name(wasm_rt_memory_t* mem, u64 addr)",
                    "static inline t3 name(w2c_mem_t mem, u64 addr)") ||
        !replaceAll(text, "static inline void name(wasm_rt_memory_t* mem, u64 addr, t2 value)",
                    "static inline void name(w2c_mem_t mem, u64 addr, t2 value)") ||
        !replaceAll(text, "&mem->data[addr]", "&W2C_MEM_DATA(mem)[addr]") ||
        !replaceAll(text, "\nDEFINE_LOAD(i32_load, u32, u32, u32)\n", memory_macros) ||
        !replaceAll(text, "FUNC_PROLOGUE;\n", "FUNC_PROLOGUE;\n  W2C_MEM_BASE\n")) {
        return fail("the load and store helpers");
    }
    // memory_copy and memory_fill keep the memory itself: they check bounds in every build.
    const std::string memory_argument = "(&instance->w2c_memory, ";
    for (size_t at = text.find(memory_argument); at != std::string::npos; at = text.find(memory_argument, at + 1)) {
        if (isAccess(nameBefore(text, at))) text.replace(at, memory_argument.size(), "(W2C_MEM, ");
    }

    std::vector<std::string> lines;
    {
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    std::map<std::string, Function> functions;
    std::map<std::string, std::set<std::string>> table;  // type index -> functions
    const std::string table_entry = ", (wasm_rt_function_ptr_t)&";
    Function* current = nullptr;
    size_t prologues = 0, epilogues = 0, indirect_calls = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (current == nullptr) {
            const std::string defined = definedFunction(line);
            const size_t entry = line.find(table_entry);
            if (!defined.empty()) {
                current = &functions[defined];
            } else if (line.starts_with("  {") && entry != std::string::npos) {
                const std::string type = digitsAt(line, 3);
                const size_t name = entry + table_entry.size();
                size_t end = name;
                while (end < line.size() && isNameChar(line[end])) ++end;
                if (type.empty() || 3 + type.size() != entry) return fail("the table");
                table[type].insert(line.substr(name, end - name));
            }
            continue;
        }
        if (line == "}") {
            current = nullptr;
            continue;
        }
        if (line == "  FUNC_PROLOGUE;") {
            if (current->prologue_line != 0) return fail("two prologues in one function");
            current->prologue_line = i;
            ++prologues;
        } else if (line == "  FUNC_EPILOGUE;") {
            current->epilogue_lines.push_back(i);
            ++epilogues;
        }
        addDirectCalls(line, current->callees);
        if (!addIndirectCalls(line, current->indirect_types, indirect_calls)) return fail("a call through the table");
    }
    // Every prologue, epilogue and call through the table must lie in a function seen here.
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    if (prologues == 0 || prologues != count("FUNC_PROLOGUE;") || epilogues != count("FUNC_EPILOGUE;") ||
        indirect_calls + 1 != count("CALL_INDIRECT(") || table.empty()) {
        return fail("the functions and their calls");
    }
    const size_t counted = dropCounts(lines, functions, table);

    std::string rewritten;
    for (const std::string& line : lines) rewritten += line + '\n';
    if (!writeFile(engine_c, rewritten)) return fail(std::string("cannot write ") + engine_c);
    const std::string names_h = std::string(engine_c, std::strlen(engine_c) - 2) + "_checked_names.h";
    if (!writeFile(names_h, checkedNames(lines))) return fail("cannot write " + names_h);
    std::printf("rewrite_engine: the call depth count stays in %zu of %zu functions\n", counted, functions.size());
    return 0;
}
