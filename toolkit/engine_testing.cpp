// Entries for tests only: built into wdn_toolkit_testing, which the programs never link.

#include "toolkit/engine_testing.h"

#include <cstring>

#include "toolkit/engine_instance.h"
#include "toolkit/numeric_factor.h"
#include "toolkit/project_layout.h"
#include "toolkit/toolkit_state.h"

namespace wdn::engine_testing {

using namespace toolkit_state;

uint64_t guestMemorySize() { return toolkit().started ? guest()->w2c_memory.size : 0; }

int getLinkValueAt(int index, int property, uint32_t guest_address) {
    // The address goes to the engine unchecked, so its own store meets the fault, which leaves
    // this body by longjmp.
    return withProject([&](Z_epanet_instance_t* module, uint32_t project) {
        return static_cast<int32_t>(WDN_ENGINE(EN_getlinkvalue)(module, project, static_cast<uint32_t>(index),
                                                              static_cast<uint32_t>(property), guest_address));
    });
}

void restartEngine() {
    engine::discardInstance();
    // discardInstance leaves this state alone; without the reset `failed` and the old project
    // handle would outlive the instance. releaseToolkit, by contrast, carries the failure over.
    toolkit() = Toolkit{};
}

int32_t coefficientCount() {
    // Where the factorisation stores the count (rewrite_engine.cpp).
    constexpr uint32_t ncoeffs_offset = engine::project_layout::ncoeffs;
    const uint32_t project = toolkit().project;
    // A trap also zeroes `project`, so -1 follows an engine fault too.
    if (project == 0 || !engine::guestRange(project + ncoeffs_offset, 4)) return -1;
    int32_t count;
    std::memcpy(&count, engine::guestBytes(project + ncoeffs_offset), sizeof count);
    return count;
}

void useLinearSolution(int threads) { engine::setSolverThreads(threads); }

// Both stay false until ENgetlinkvalues(EN_FLOW) and ENgetnodevalues(EN_DEMAND) have each
// succeeded once with a buffer; ENopen resets them.
bool flowsAndDemandsReadStraight() { return toolkit().flows.agrees && toolkit().demands.agrees; }

int stopEngine(bool by_exit) {
    return enterEngine([&](Z_epanet_instance_t* module) {
        if (by_exit) {
            // The import ignores the exit status 1; the two branches differ only in the stop
            // reason they record.
            Z_wasi_snapshot_preview1Z_proc_exit(module->Z_wasi_snapshot_preview1_instance, 1);
        } else {
            Z_envZ__abort_js(module->Z_env_instance);
        }
        return 0;
    });
}

int insideEngine(void (*host_code)()) {
    return enterEngine([&](Z_epanet_instance_t*) {
        // If `host_code` traps, longjmp skips its frames, so they must hold no objects with
        // destructors.
        host_code();
        return 0;
    });
}

}  // namespace wdn::engine_testing
