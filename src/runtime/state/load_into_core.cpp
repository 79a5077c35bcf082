// Loading a state file into the live run.
#include "gba/host_mixer.hpp"
#include "gba/ppu/ppu.hpp"
#include "mods/state/mod_state.hpp"
#include "runtime/abi/fast_gate.h"
#include "runtime/runtime_abi.h"
#include "runtime/state/snapshot.hpp"
#include "runtime/trace/trace.hpp"

extern "C" {
std::uint64_t g_runtime_state_epoch = 0;
}

namespace halvane {

SnapshotSources& snapshot_sources_template() {
    static SnapshotSources sources;
    return sources;
}

bool load_state_into_core(const std::string& path, std::string* error) {
    SnapshotSources sources = snapshot_sources_template();
    sources.mod_states = &mod_state_providers();
    if (!snapshot_load_file(path, sources, error))
        return false;
    gba::host_mixer_reset_voices();
    if (sources.presented_frame != nullptr)
        *sources.presented_frame = sources.ppu->frame_count;
    g_runtime_clk = 0;
    runtime_reset_history();
    ++g_runtime_state_epoch;
    runtime_fast_gate_dirty(); // the halt flag and the requests came from the file
    return true;
}

} // namespace halvane
