// The classic EPANET 2 interface over one project of the 2.3.5 engine: the process's own, or
// that of the separate engine in use on the calling thread.
//
// Every entry into the engine goes through enterEngine, which catches a trap of the
// translated module and turns it into engine_failed_code; the engine is never entered again
// afterwards. A trap leaves by longjmp through the bodies passed to enterEngine, so those
// bodies hold no objects with destructors.

#include "toolkit/epanet2.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/engine.h"
#include "toolkit/engine_instance.h"
#include "toolkit/messages.h"
#include "toolkit/toolkit_state.h"
#include "wasm-rt-impl.h"

namespace wdn {

namespace toolkit_state {

void noteTrap(wasm_rt_trap_t trap) {
    Toolkit& state = toolkit();
    state.failed = true;
    const char* reason = engine::stopReason();
    state.failure = reason != nullptr ? reason : wasm_rt_strerror(trap);
    state.project = 0;
}

}  // namespace toolkit_state

namespace {

using namespace toolkit_state;

// EPANET's code for a code that has no text.
constexpr int no_message_for_code = 251;

double loadDouble(uint32_t address) {
    double value;
    std::memcpy(&value, engine::guestBytes(address), sizeof value);
    return value;
}

int32_t loadInt(uint32_t address) {
    int32_t value;
    std::memcpy(&value, engine::guestBytes(address), sizeof value);
    return value;
}

// A copy of a host string in guest memory, from the guest's malloc; 0 when it has none left.
// nullptr becomes the empty string, as the engine would read address 0 otherwise.
uint32_t guestString(Z_epanet_instance_t* module, const char* text) {
    if (text == nullptr) text = "";
    size_t length = std::strlen(text);
    if (length >= UINT32_MAX) return 0;
    uint32_t address = WDN_ENGINE(malloc)(module, static_cast<uint32_t>(length + 1));
    if (address == 0 || !engine::guestRange(address, length + 1)) return 0;
    std::memcpy(engine::guestBytes(address), text, length + 1);
    return address;
}

// Copies a guest text of at most `capacity` - 1 characters into `out`, terminated.
void copyGuestText(uint32_t address, char* out, uint32_t capacity) {
    if (out == nullptr || capacity == 0) return;
    uint32_t length = 0;
    while (length + 1 < capacity && engine::guestRange(address, length + 1) &&
           engine::guestBytes(address)[length] != 0) {
        ++length;
    }
    std::memcpy(out, engine::guestBytes(address), length);
    out[length] = '\0';
}

// Closes the project so that its files reach the disk, then deletes it, which removes its
// temporary files. EN_close comes first even after a rejected network: EN_deleteproject
// closes only a project that opened, and the report holding the rejection would stay in the
// guest's buffers.
int closeProject(Z_epanet_instance_t* module) {
    Toolkit& state = toolkit();
    if (state.project == 0) return 0;
    int code = static_cast<int32_t>(WDN_ENGINE(EN_close)(module, state.project));
    int deleted = static_cast<int32_t>(WDN_ENGINE(EN_deleteproject)(module, state.project));
    state.project = 0;
    return code != 0 ? code : deleted;
}

// The engine's calls by shape: project, then the arguments, then the result address.
using ArgumentCall = u32 (*)(Z_epanet_instance_t*, u32 project, u32 argument, u32 result);
using PropertyCall = u32 (*)(Z_epanet_instance_t*, u32 project, u32 index, u32 property, u32 result);

// Runs `call` with the result slot and hands the slot to `deliver` afterwards.
template <typename Call, typename Deliver>
int withResult(Call call, Deliver deliver) {
    return withProject([&](Z_epanet_instance_t* module, uint32_t project) {
        uint32_t slot = toolkit().result;
        int code = static_cast<int32_t>(call(module, project, slot));
        deliver(slot);
        return code;
    });
}

// An int result.
int intOf(int argument, int* out, ArgumentCall call) {
    return withResult(
        [&](Z_epanet_instance_t* module, uint32_t project, uint32_t slot) {
            return call(module, project, static_cast<uint32_t>(argument), slot);
        },
        [&](uint32_t slot) {
            if (out != nullptr) *out = loadInt(slot);
        });
}

// A double result, delivered as a float as the classic interface does.
int floatOf(int index, int property, float* out, PropertyCall call) {
    return withResult(
        [&](Z_epanet_instance_t* module, uint32_t project, uint32_t slot) {
            return call(module, project, static_cast<uint32_t>(index), static_cast<uint32_t>(property), slot);
        },
        [&](uint32_t slot) {
            if (out != nullptr) *out = static_cast<float>(loadDouble(slot));
        });
}

// One property of every node or link in one entry into the engine, through a guest array of
// doubles that holds as many values as there are objects of the kind.
int valuesOf(int count_code, int property, float* out, ArgumentCall call) {
    return withProject([&](Z_epanet_instance_t* module, uint32_t project) {
        const uint32_t slot = toolkit().result;
        int code = static_cast<int32_t>(WDN_ENGINE(EN_getcount)(module, project, static_cast<uint32_t>(count_code), slot));
        if (code != 0) return code;
        const int32_t count = loadInt(slot);
        if (count <= 0) return 0;
        const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(double);
        if (bytes > UINT32_MAX) return insufficient_memory;
        const uint32_t values = WDN_ENGINE(malloc)(module, static_cast<uint32_t>(bytes));
        if (values == 0 || !engine::guestRange(values, bytes)) return insufficient_memory;
        code = static_cast<int32_t>(call(module, project, static_cast<uint32_t>(property), values));
        if (code == 0 && out != nullptr) {
            // One address for the whole range (checked above), so that the copy is one loop the
            // compiler can vectorise: at a million links it is read after every step.
            const uint8_t* doubles = engine::guestBytes(values);
            for (int32_t i = 0; i < count; ++i) {
                double value;
                std::memcpy(&value, doubles + sizeof value * static_cast<size_t>(i), sizeof value);
                out[i] = static_cast<float>(value);
            }
        }
        WDN_ENGINE(free)(module, values);
        return code;
    });
}

// Fields of EPANET 2.3.5's Project where this build of the engine keeps them: the offsets its
// EN_getlinkvalue and EN_getnodevalue read for EN_FLOW and EN_DEMAND.
namespace project_layout {
constexpr uint32_t node_count = 0;      // network.Nnodes
constexpr uint32_t link_count = 12;     // network.Nlinks
constexpr uint32_t node_demand = 4260;  // hydraul.NodeDemand, consumer + emitter + leakage
constexpr uint32_t link_flow = 4280;    // hydraul.LinkFlow
constexpr uint32_t link_status = 4568;  // hydraul.LinkStatus, 32-bit StatusType
constexpr uint32_t flow_factor = 5064;  // Ucf[FLOW]
constexpr uint32_t open_flag = 5176;    // Openflag
constexpr uint32_t end = open_flag + 4;
}  // namespace project_layout

// StatusType's CLOSED: the getter gives no flow for a link at it or below (XHEAD, TEMPCLOSED).
constexpr uint32_t closed_status = 2;

// The number of links or nodes of an open project, -1 where the getters would not answer.
int32_t objectCount(uint32_t project, bool of_links) {
    using namespace project_layout;
    if (project == 0 || !engine::guestRange(project, end) || loadInt(project + open_flag) == 0) return -1;
    return loadInt(project + (of_links ? link_count : node_count));
}

// Every link's flow or every node's demand straight from the engine's arrays, computed as its
// getter computes it: the value times the flow units' factor, and 0 for a link closed or below.
// false where an array lies outside the engine's memory.
bool readStraight(uint32_t project, bool of_links, float* out) {
    using namespace project_layout;
    const int32_t count = objectCount(project, of_links);
    if (count < 0) return false;
    const uint64_t entries = static_cast<uint64_t>(count) + 1;  // EPANET counts from 1
    const uint32_t values = static_cast<uint32_t>(loadInt(project + (of_links ? link_flow : node_demand)));
    if (!engine::guestRange(values, entries * sizeof(double))) return false;
    const double factor = loadDouble(project + flow_factor);
    const uint8_t* doubles = engine::guestBytes(values);
    if (!of_links) {
        for (int32_t i = 1; i <= count; ++i) {
            double value;
            std::memcpy(&value, doubles + sizeof value * static_cast<size_t>(i), sizeof value);
            out[i - 1] = static_cast<float>(value * factor);
        }
        return true;
    }
    const uint32_t statuses = static_cast<uint32_t>(loadInt(project + link_status));
    if (!engine::guestRange(statuses, entries * sizeof(uint32_t))) return false;
    const uint8_t* status_words = engine::guestBytes(statuses);
    for (int32_t i = 1; i <= count; ++i) {
        uint32_t status;
        std::memcpy(&status, status_words + sizeof status * static_cast<size_t>(i), sizeof status);
        double value;
        std::memcpy(&value, doubles + sizeof value * static_cast<size_t>(i), sizeof value);
        out[i - 1] = status > closed_status ? static_cast<float>(value * factor) : 0.0f;
    }
    return true;
}

// All flows or all demands, read after every step. The engine's getter costs a call, checks and
// a switch per value, so after the first read of a project has given bit for bit the getter's
// values, the values come straight from the engine's memory. The layout is checked there, at run
// time, so that every build and platform checks the engine it runs; a disagreement, which this
// engine never shows, keeps the getter.
int readFlowsOrDemands(bool of_links, float* out) {
    Toolkit& state = toolkit();
    Toolkit::DirectRead& straight = of_links ? state.flows : state.demands;
    if (out != nullptr && straight.agrees && !state.failed && readStraight(state.project, of_links, out)) return 0;
    const int code = of_links ? valuesOf(EN_LINKCOUNT, EN_FLOW, out, WDN_ENGINE(EN_getlinkvalues))
                              : valuesOf(EN_NODECOUNT, EN_DEMAND, out, WDN_ENGINE(EN_getnodevalues));
    if (code != 0 || out == nullptr || straight.checked) return code;
    straight.checked = true;
    const int32_t count = objectCount(state.project, of_links);
    if (count < 0) return code;
    std::vector<float> read(static_cast<size_t>(count));
    straight.agrees = readStraight(state.project, of_links, read.data()) &&
                      std::memcmp(read.data(), out, read.size() * sizeof(float)) == 0;
    return code;
}

// A time, a long of 32 bits in the engine.
template <typename Call>
int timeOf(long* out, Call call) {
    return withResult(call, [&](uint32_t slot) {
        if (out != nullptr) *out = loadInt(slot);
    });
}

// A call with no argument and no result.
int projectCall(u32 (*call)(Z_epanet_instance_t*, u32 project)) {
    return withProject([&](Z_epanet_instance_t* module, uint32_t project) {
        return static_cast<int32_t>(call(module, project));
    });
}

// An identifier in, an index out.
// The guest buffer for identifiers, beside the result slot: lookups are made once per link
// and node, millions of times on a large network, so they take no guest allocation.
uint32_t idBuffer() { return toolkit().result + result_slot_size; }

int indexOf(const char* id, int* index, ArgumentCall call) {
    return withProject([&](Z_epanet_instance_t* module, uint32_t project) {
        const size_t length = id == nullptr ? 0 : std::strlen(id);
        const bool fits = length < id_buffer_size;
        uint32_t text = idBuffer();
        if (fits) {
            std::memcpy(engine::guestBytes(text), id == nullptr ? "" : id, length + 1);
        } else {
            text = guestString(module, id);
            if (text == 0) return insufficient_memory;
        }
        uint32_t slot = toolkit().result;
        int code = static_cast<int32_t>(call(module, project, text, slot));
        if (!fits) WDN_ENGINE(free)(module, text);
        if (index != nullptr) *index = loadInt(slot);
        return code;
    });
}

// An index in, an identifier of at most EN_MAXID characters out.
int idOf(int index, char* id, ArgumentCall call) {
    return withProject([&](Z_epanet_instance_t* module, uint32_t project) {
        uint32_t buffer = idBuffer();
        std::memset(engine::guestBytes(buffer), 0, id_buffer_size);
        int code = static_cast<int32_t>(call(module, project, static_cast<uint32_t>(index), buffer));
        copyGuestText(buffer, id, id_buffer_size);
        return code;
    });
}

}  // namespace

bool engineFailed() { return toolkit().failed; }

std::string engineFailureMessage() {
    return std::string(toolkit_messages::engine_failed) + toolkit().failure;
}

void shutdownToolkit() {
    if (toolkit().project != 0) enterEngine([](Z_epanet_instance_t* module) { return closeProject(module); });
    engine::releaseGuestFiles();
    engine::commitShutdownOutputs();
}

void releaseToolkit() {
    if (toolkit().project != 0) enterEngine([](Z_epanet_instance_t* module) { return closeProject(module); });
    engine::discardInstance();
    Toolkit& state = toolkit();
    Toolkit fresh;
    fresh.failed = state.failed;
    fresh.failure = std::move(state.failure);
    state = std::move(fresh);
}

}  // namespace wdn

using namespace wdn;

extern "C" {

int ENopen(const char* input_file, const char* report_file, const char* output_file) {
    return enterEngine([&](Z_epanet_instance_t* module) {
        closeProject(module);
        toolkit().flows = {};
        toolkit().demands = {};
        uint32_t slot = toolkit().result;
        int code = static_cast<int32_t>(WDN_ENGINE(EN_createproject)(module, slot));
        if (code != 0) return code;
        toolkit().project = static_cast<uint32_t>(loadInt(slot));
        uint32_t input = guestString(module, input_file);
        uint32_t report = guestString(module, report_file);
        uint32_t output = guestString(module, output_file);
        if (input == 0 || report == 0 || output == 0) {
            code = insufficient_memory;
        } else {
            code = static_cast<int32_t>(WDN_ENGINE(EN_open)(module, toolkit().project, input, report, output));
        }
        WDN_ENGINE(free)(module, input);
        WDN_ENGINE(free)(module, report);
        WDN_ENGINE(free)(module, output);
        return code;
    });
}

int ENclose(void) {
    return enterEngine([](Z_epanet_instance_t* module) { return closeProject(module); });
}

int ENopenH(void) { return projectCall(WDN_ENGINE(EN_openH)); }

int ENinitH(int init_flag) {
    return withProject([&](Z_epanet_instance_t* module, uint32_t project) {
        return static_cast<int32_t>(WDN_ENGINE(EN_initH)(module, project, static_cast<uint32_t>(init_flag)));
    });
}

int ENrunH(long* current_time) { return timeOf(current_time, WDN_ENGINE(EN_runH)); }

int ENnextH(long* time_step) { return timeOf(time_step, WDN_ENGINE(EN_nextH)); }

int ENcloseH(void) { return projectCall(WDN_ENGINE(EN_closeH)); }

int ENgetcount(int object, int* count) { return intOf(object, count, WDN_ENGINE(EN_getcount)); }

int ENgetlinkindex(const char* id, int* index) { return indexOf(id, index, WDN_ENGINE(EN_getlinkindex)); }

int ENgetlinkid(int index, char* id) { return idOf(index, id, WDN_ENGINE(EN_getlinkid)); }

int ENgetlinktype(int index, int* link_type) { return intOf(index, link_type, WDN_ENGINE(EN_getlinktype)); }

int ENgetlinknodes(int index, int* node1, int* node2) {
    return withProject([&](Z_epanet_instance_t* module, uint32_t project) {
        uint32_t slot = toolkit().result;
        int code = static_cast<int32_t>(
            WDN_ENGINE(EN_getlinknodes)(module, project, static_cast<uint32_t>(index), slot, slot + 4));
        if (node1 != nullptr) *node1 = loadInt(slot);
        if (node2 != nullptr) *node2 = loadInt(slot + 4);
        return code;
    });
}

int ENgetlinkvalue(int index, int property, float* value) {
    return floatOf(index, property, value, WDN_ENGINE(EN_getlinkvalue));
}

int ENgetlinkvalues(int property, float* values) {
    if (property == EN_FLOW) return readFlowsOrDemands(true, values);
    return valuesOf(EN_LINKCOUNT, property, values, WDN_ENGINE(EN_getlinkvalues));
}

int ENsetlinkvalue(int index, int property, float value) {
    return withProject([&](Z_epanet_instance_t* module, uint32_t project) {
        return static_cast<int32_t>(WDN_ENGINE(EN_setlinkvalue)(module, project, static_cast<uint32_t>(index),
                                                              static_cast<uint32_t>(property), value));
    });
}

int ENgetnodeindex(const char* id, int* index) { return indexOf(id, index, WDN_ENGINE(EN_getnodeindex)); }

int ENgetnodeid(int index, char* id) { return idOf(index, id, WDN_ENGINE(EN_getnodeid)); }

int ENgetnodetype(int index, int* node_type) { return intOf(index, node_type, WDN_ENGINE(EN_getnodetype)); }

int ENgetnodevalue(int index, int property, float* value) {
    return floatOf(index, property, value, WDN_ENGINE(EN_getnodevalue));
}

int ENgetnodevalues(int property, float* values) {
    if (property == EN_DEMAND) return readFlowsOrDemands(false, values);
    return valuesOf(EN_NODECOUNT, property, values, WDN_ENGINE(EN_getnodevalues));
}

int ENgettimeparam(int parameter, long* value) {
    return timeOf(value, [&](Z_epanet_instance_t* module, uint32_t project, uint32_t slot) {
        return WDN_ENGINE(EN_gettimeparam)(module, project, static_cast<uint32_t>(parameter), slot);
    });
}

int ENsettimeparam(int parameter, long value) {
    return withProject([&](Z_epanet_instance_t* module, uint32_t project) {
        return static_cast<int32_t>(WDN_ENGINE(EN_settimeparam)(module, project, static_cast<uint32_t>(parameter),
                                                              static_cast<uint32_t>(value)));
    });
}

int ENgetoption(int option, float* value) {
    return withResult(
        [&](Z_epanet_instance_t* module, uint32_t project, uint32_t slot) {
            return Z_epanetZ_EN_getoption(module, project, static_cast<uint32_t>(option), slot);
        },
        [&](uint32_t slot) {
            if (value != nullptr) *value = static_cast<float>(loadDouble(slot));
        });
}

int ENsetdemandmodel(int model, double minimum_pressure, double required_pressure, double exponent) {
    return withProject([&](Z_epanet_instance_t* module, uint32_t project) {
        return static_cast<int32_t>(WDN_ENGINE(EN_setdemandmodel)(module, project, static_cast<uint32_t>(model),
                                                                minimum_pressure, required_pressure, exponent));
    });
}

int ENsaveinpfile(const char* file_name) {
    return withProject([&](Z_epanet_instance_t* module, uint32_t project) {
        uint32_t name = guestString(module, file_name);
        if (name == 0) return insufficient_memory;
        int code = static_cast<int32_t>(WDN_ENGINE(EN_saveinpfile)(module, project, name));
        WDN_ENGINE(free)(module, name);
        return code;
    });
}

int ENgeterror(int code, char* message, int max_length) {
    // No project needed: the texts belong to the engine.
    return enterEngine([&](Z_epanet_instance_t* module) {
        if (message == nullptr || max_length <= 0) return no_message_for_code;
        uint32_t capacity = static_cast<uint32_t>(max_length) + 1;
        uint32_t buffer = WDN_ENGINE(malloc)(module, capacity);
        if (buffer == 0 || !engine::guestRange(buffer, capacity)) return insufficient_memory;
        std::memset(engine::guestBytes(buffer), 0, capacity);
        int result = static_cast<int32_t>(
            WDN_ENGINE(EN_geterror)(module, static_cast<uint32_t>(code), buffer, static_cast<uint32_t>(max_length)));
        copyGuestText(buffer, message, capacity);
        WDN_ENGINE(free)(module, buffer);
        return result;
    });
}

}  // extern "C"
