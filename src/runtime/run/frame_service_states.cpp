/*
 * Saves, loads and rewinds the whole machine for the windowed run. The snapshots written here, and
 * the one a rewind reads, use live_sources(), so the mods' state travels with the machine. Each
 * successful load ends in after_load(), which makes the loop, the window effects and the pacer
 * start over. Rewind snapshots stay in memory, while slots, observer requests and suspend states
 * go through files.
 */
#include "runtime/run/frame_service_states.hpp"

#include <cstdio>
#include <string>

#include "gba/ppu/ppu.hpp"
#include "host/backend/window_backend.hpp"
#include "host/menu/menu_model.hpp"
#include "mods/state/mod_state.hpp"
#include "platform/durable_file.hpp"
#include "remote/observe_hooks.hpp"
#include "remote/session_diagnostics.hpp"
#include "runtime/abi/fast_gate.h"
#include "runtime/config/launch_config.hpp"
#include "runtime/run/run_options.hpp"
#include "runtime/run/run_state.hpp"
#include "runtime/runtime_abi.h"
#include "runtime/state/battery_save.hpp"
#include "runtime/state/snapshot.hpp"
#include "runtime/trace/trace.hpp"
#include "runtime/window/frame_pacer.hpp"
#include "runtime/window/host_window.hpp"

namespace halvane {
namespace {

// The live machine with the mods' state, as every load and save of the run.
SnapshotSources live_sources() {
    SnapshotSources sources = snapshot_sources_template();
    sources.mod_states = &mod_state_providers();
    return sources;
}

unsigned long long frame_of(const HostFrameService& s) {
    return static_cast<unsigned long long>(s.ppu->frame_count);
}

// After any load: the loop takes the loaded frame as new, effects and
// pacing start over.
void after_load(HostFrameService& s) {
    // One less than the loaded count never equals it, even when a count of 0 wraps round, so the
    // loop sees an unhandled frame whatever number it held before.
    s.host_loop_marker = s.ppu->frame_count - 1;
    host_window_fx_commit(*s.window);
    s.interp_have_previous = false;
    if (s.pacer != nullptr)
        s.pacer->reset();
}

void slot_message(HostFrameService& s, const char* title, int slot) {
    char detail[24];
    std::snprintf(detail, sizeof detail, "Slot %d", slot);
    menu_set_message(s.menu, title, detail);
}

} // namespace

bool assist_tools_allowed(HostFrameService& s) {
    return s.options->assist_gated == 0 || host_window_assist_tools(*s.window);
}

// Stores a snapshot once the frame count reaches next_capture, then drops the oldest entries
// beyond the capacity. With an interval of 15, a capture at frame 30 sets the next for frame 45,
// and the passes between return at once.
void capture_rewind(HostFrameService& s) {
    RewindRing& ring = s.rewind;
    if (ring.capacity == 0 || !assist_tools_allowed(s))
        return;
    const std::uint64_t d = s.ppu->frame_count;
    if (d < ring.next_capture)
        return;
    RewindEntry entry{d, {}};
    std::string error;
    if (snapshot_write(&entry.bytes, live_sources(), &error)) {
        ring.entries.push_back(std::move(entry));
        while (ring.entries.size() > ring.capacity)
            ring.entries.pop_front();
    } else {
        runtime_error_line("rewind capture failed: %s", error.c_str());
    }
    // Moved on after a failure too, so a snapshot that cannot be written is tried again one
    // interval later and not on the next pass.
    ring.next_capture = d + ring.interval;
}

// Goes back to the newest entry at least 60 frames old. At frame 600 the threshold is 540, so with
// entries at 525, 540 and 555 the backward search stops at 540. Below frame 60 the threshold is 0
// and only an entry of frame 0 will do. Without a match the machine is left as it is.
void rewind_step(HostFrameService& s) {
    RewindRing& ring = s.rewind;
    const std::uint64_t count = s.ppu->frame_count;
    const std::uint64_t threshold = count < 60 ? 0 : count - 60;
    std::size_t found = ring.entries.size();
    for (std::size_t i = ring.entries.size(); i-- > 0;) {
        if (ring.entries[i].frame <= threshold) {
            found = i;
            break;
        }
    }
    if (found == ring.entries.size()) {
        runtime_error_line("rewind history is not ready yet");
        return;
    }
    const std::vector<std::uint8_t>& bytes = ring.entries[found].bytes;
    std::string error;
    if (!snapshot_read(bytes.data(), bytes.size(), live_sources(), &error)) {
        runtime_error_line("rewind failed: %s", error.c_str());
        return;
    }
    // As after a file load, but the mixer's voices play on.
    *s.presented_frame = s.ppu->frame_count;
    g_runtime_clk = 0;
    runtime_reset_history();
    ++g_runtime_state_epoch;
    runtime_fast_gate_dirty(); // the halt flag and the requests came from the state
    // The later entries belong to a future that is now dropped, and would break the oldest-first
    // order once new captures follow. The chosen entry stays and can be loaded again.
    ring.entries.erase(ring.entries.begin() + static_cast<std::ptrdiff_t>(found) + 1,
                       ring.entries.end());
    after_load(s);
    // The old next_capture can lie well ahead of the loaded frame and would hold captures back
    // until play caught up with it.
    ring.next_capture = s.ppu->frame_count + ring.interval;
    std::printf("rewind_loaded frame=%llu\n", frame_of(s));
    std::fflush(stdout);
}

// Serves the observer's guest call and savestate request under the slot's mutex, so a requester
// holding the same mutex sees reply, ok and done change together. A kind other than 1 is a load.
void serve_observe_request(HostFrameService& s) {
    ObserverRequestSlot* slot = s.observe;
    if (slot == nullptr || !slot->server_running)
        return;
    std::lock_guard<std::mutex> lock(slot->mutex);
    bool served = guest_call_serve(slot->guest);
    ObserverSavestateRequest* request = slot->request;
    if (request != nullptr && !request->done) {
        const bool save = request->kind == 1;
        bool ok;
        if (save) {
            ok = snapshot_save_file(request->path, live_sources(), &request->reply);
        } else {
            ok = load_state_into_core(request->path, &request->reply);
            if (ok)
                after_load(s);
        }
        request->ok = ok;
        std::printf("observer_savestate_%s path=\"%s\" ok=%d\n", save ? "saved" : "loaded",
                    request->path.c_str(), ok ? 1 : 0);
        std::fflush(stdout);
        request->done = true;
        slot->request = nullptr;
        served = true;
    }
    if (served)
        slot->cv.notify_all();
}

// Saving comes before loading, so a pass that asks for both on one slot reads back the state it
// has just written. Slot 0 means no request.
void serve_state_slots(HostFrameService& s, const HostFrameInput& in) {
    if (in.save_slot != 0) {
        const std::string path = state_slot_path(*s.config, in.save_slot);
        std::string error;
        if (snapshot_save_file(path, live_sources(), &error)) {
            std::printf("savestate_saved slot=%d path=\"%s\"\n", in.save_slot, path.c_str());
            std::fflush(stdout);
            slot_message(s, "State saved", in.save_slot);
        } else {
            runtime_error_line("savestate save (slot %d) failed: %s", in.save_slot, error.c_str());
            menu_set_message(s.menu, "State save failed", error.c_str());
        }
    }
    if (in.load_slot != 0) {
        const std::string path = state_slot_path(*s.config, in.load_slot);
        std::string error;
        if (load_state_into_core(path, &error)) {
            std::printf("savestate_loaded slot=%d path=\"%s\" pc=0x%08x frame=%llu\n", in.load_slot,
                        path.c_str(), static_cast<unsigned>(g_cpu.R[15]), frame_of(s));
            std::fflush(stdout);
            after_load(s);
            // These snapshots lead up to the state just replaced, and their frame numbers may lie
            // above the loaded one. An empty ring keeps rewind out of that other play, and the
            // next capture_rewind() can start it afresh.
            s.rewind.entries.clear();
            s.rewind.next_capture = s.ppu->frame_count;
            slot_message(s, "State loaded", in.load_slot);
        } else {
            runtime_error_line("savestate load (slot %d) failed: %s", in.load_slot, error.c_str());
            menu_set_message(s.menu, "State load failed", error.c_str());
        }
    }
}

// Writes in a fixed order: battery save, diagnostics, snapshot, marker. A failed battery flush is
// reported but does not hold back the snapshot. A terminate event ends after the report; a
// background event goes on to wait on the window's answer, and the run stops if it cannot come
// back.
void suspend_on_event(HostFrameService& s, const HostFrameInput& in) {
    const bool terminating = in.terminating != 0;
    const bool flushed = flush_battery_save(*s.flush);
    write_session_diagnostics(*s.options, terminating ? "terminating" : "background",
                              s.ppu->frame_count);
    const std::string state = suspend_sidecar_path(*s.config, ".suspend.state");
    std::string error;
    bool ok = snapshot_save_file(state, live_sources(), &error);
    if (ok) {
        // A state without its marker is never resumed: that is a failed suspend.
        const std::string marker = suspend_sidecar_path(*s.config, ".suspend.pending");
        const std::string text = std::to_string(s.ppu->frame_count) + "\n";
        ok = platform::write_file_durable(marker, text.data(), text.size(), &error);
    }
    if (terminating)
        *s.terminated_with_suspend = ok;
    std::fprintf(stderr, "[halvane:runtime] %s: save=%s suspend_state=%s%s%s\n",
                 terminating ? "terminating" : "entering background",
                 flushed ? "flushed" : "FAILED", ok ? state.c_str() : "FAILED ",
                 ok ? "" : error.c_str(), "");
    std::fflush(stderr);
    if (terminating)
        return;
    if (host_window_bring_to_foreground(*s.window)) {
        // The live machine plays on from here, so a marker left behind would point to a state that
        // is already out of date.
        clear_suspend_marker(*s.config);
        if (s.pacer != nullptr)
            s.pacer->reset();
    } else {
        *s.stop = true;
    }
}

} // namespace halvane
