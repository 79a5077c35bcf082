/*
 * Runs the guest on a core thread and lets the server thread pause, step, query and save it
 * through one mutex, one condition variable and a run state. On each pass the core publishes
 * whether it is parked, serves a posted guest call, and then either waits or runs slices until the
 * frame marker changes. The hooks change the state, notify, and use the live guest themselves only
 * while the core is parked. For a running core, a command is posted as a guest call and answered
 * between two slices. tcp_control_callbacks wires all of this into the server's callbacks.
 */
#include "remote/tcp_control.hpp"

#include "armv4t/emit/function.hpp"
#include "remote/tcp_dispatch.hpp"
#include "remote/tcp_request.hpp"
#include "remote/touch/touch_commands.hpp"

namespace halvane {
namespace {

using Lock = std::unique_lock<std::mutex>;

// kPaused leaves the switch for the final return, which also gives a value outside the enum a
// word.
const char* status_word(TcpRunState state) {
    switch (state) {
    case TcpRunState::kStepping:
        return "stepping";
    case TcpRunState::kQuit:
        return "quit";
    case TcpRunState::kRunning:
        return "running";
    case TcpRunState::kPaused:
        break;
    }
    return "paused";
}

// Both tests are needed. After a resume, `parked` stays true until the core wakes, and after a
// pause request the state is already kPaused while a slice may still be running.
bool core_parked(const TcpCoreControl& c) {
    return c.parked && c.state == TcpRunState::kPaused;
}

// A running core is asked to pause; true once it sits parked (within the
// hooks' wait).
bool park_core(TcpControlHooks& hooks) {
    TcpCoreControl& c = *hooks.control;
    Lock lock(c.mutex);
    // Only a running core is changed: a stepping one pauses by itself when its step ends, and a
    // quit must not be overwritten. If the wait times out, the pause request stays in place.
    if (c.state == TcpRunState::kRunning)
        c.state = TcpRunState::kPaused;
    c.cv.notify_all();
    return c.cv.wait_for(lock, hooks.park_wait, [&] { return core_parked(c); });
}

// A savestate file operation, once the core sits parked.
bool parked_file_op(TcpControlHooks& hooks,
                    const std::function<bool(const std::string&, std::string&)>& op,
                    const char* missing, const std::string& path, std::string& err) {
    // Parking comes first, so the core is left paused even when the operation turns out to be
    // missing. Nothing here resumes it afterwards, and the operation runs without the mutex.
    if (!park_core(hooks)) {
        err = kCoreNotParked;
        return false;
    }
    if (!op) {
        err = missing;
        return false;
    }
    return op(path, err);
}

template <typename T> T read_or_zero(const T* p) {
    return p != nullptr ? *p : T{0};
}

// Index 15 of the register array is the PC and 16 the CPSR. Each field is atomic by itself, but
// the set is not: while the core runs, a reader may pair the PC of one slice with the frame of
// another.
void take_snapshot(TcpStatusSnapshot& out, const TcpCoreSlice& slice) {
    out.pc.store(slice.cpu != nullptr ? slice.cpu[15] : 0u, std::memory_order_relaxed);
    out.cpsr.store(slice.cpu != nullptr ? slice.cpu[16] : 0u, std::memory_order_relaxed);
    out.frame.store(read_or_zero(slice.frame), std::memory_order_relaxed);
    out.vblank_starts.store(read_or_zero(slice.vblank_starts), std::memory_order_relaxed);
}

} // namespace

void tcp_core_thread(TcpCoreControl& c, const TcpCoreSlice& slice) {
    for (;;) {
        TcpRunState d;
        {
            Lock lock(c.mutex);
            // Worked out anew on every pass and under the lock, so a hook waiting in park_core
            // learns of the pause from the notify below.
            c.parked = c.state == TcpRunState::kPaused;
            if (c.parked)
                c.cv.notify_all();
            // Served before the wait, so a call posted while the core was busy is not left until
            // the next wake.
            if (guest_call_serve(c.guest))
                c.cv.notify_all();
            // A posted call ends the wait as well as a new state does. After a timeout or a call
            // the state is still kPaused, so the loop starts over and runs no guest code.
            if (c.state == TcpRunState::kPaused)
                c.cv.wait_for(lock, kTcpParkedWake, [&] {
                    return c.state != TcpRunState::kPaused || c.guest.pending != nullptr;
                });
            // Copied under the lock, so the rest of the pass acts on one decision even if a hook
            // changes the state meanwhile.
            d = c.state;
            // A core that leaves its wait to run is no longer parked: the
            // hooks must not take the guest state from now on.
            if (d == TcpRunState::kRunning || d == TcpRunState::kStepping) {
                c.parked = false;
                take_snapshot(c.status, slice);
            }
        }
        if (d == TcpRunState::kQuit)
            return;
        if (d == TcpRunState::kPaused)
            continue;
        // Taken before the first slice; any difference later means a new frame. The loop bound
        // ends the pass for a guest that never finishes one.
        const std::uint64_t marker = slice.frame_marker();
        bool new_frame = false;
        for (std::uint64_t i = 0; i < kTcpSlicesPerFrame; ++i) {
            slice.run();
            take_snapshot(c.status, slice);
            // Serving between slices spares the caller from waiting for the whole frame.
            guest_call_serve_if_posted(c.guest, c.mutex, c.cv);
            if (slice.frame_marker() != marker) {
                new_frame = true;
                break;
            }
        }
        // A core that pauses itself runs no guest code before its wait, so it
        // counts as parked from here: a status right after a step says so.
        Lock lock(c.mutex);
        // Tests the copy `d`, because the shared state may have changed during the slices. A
        // running core that reached its frame leaves the state alone, so a pause requested
        // meanwhile takes effect on the next pass. One that used up its slices without a new frame
        // pauses itself.
        if (d == TcpRunState::kStepping) {
            c.step_result = new_frame;
            c.step_done = true;
            c.state = TcpRunState::kPaused;
            c.parked = true;
            c.cv.notify_all();
        } else if (!new_frame) {
            c.state = TcpRunState::kPaused;
            c.parked = true;
            c.cv.notify_all();
        }
    }
}

bool tcp_step(TcpControlHooks& hooks) {
    TcpCoreControl& c = *hooks.control;
    Lock lock(c.mutex);
    // Cleared under the same lock that sets kStepping, so the wait cannot take the result of an
    // earlier step. The core thread has to be running, since it alone sets the flag again. The
    // result is false when the slices ran out before a new frame.
    c.step_done = false;
    c.state = TcpRunState::kStepping;
    c.cv.notify_all();
    c.cv.wait(lock, [&] { return c.step_done; });
    return c.step_result;
}

bool tcp_step_inst(TcpControlHooks& hooks) {
    {
        Lock lock(hooks.control->mutex);
        if (!core_parked(*hooks.control))
            return false;
    }
    // Runs on the calling thread with the mutex released. The core may still wake on its timeout,
    // but it goes back to waiting as long as the state is kPaused.
    hooks.slice.run();
    return true;
}

void tcp_pause(TcpControlHooks& hooks) {
    (void)park_core(hooks);
}

void tcp_resume(TcpControlHooks& hooks) {
    TcpCoreControl& c = *hooks.control;
    std::lock_guard<std::mutex> hold(c.mutex);
    c.state = TcpRunState::kRunning;
    c.cv.notify_all();
}

std::string tcp_run_status(TcpControlHooks& hooks) {
    TcpCoreControl& c = *hooks.control;
    // State and `parked` are reported separately: "paused" with parked false means that a pause
    // was requested and the core has not stopped yet. Unless it is parked, the numbers are the
    // last ones the core published.
    TcpRunState state;
    bool parked;
    std::uint32_t pc, cpsr;
    std::uint64_t frame, vblank_starts;
    {
        std::lock_guard<std::mutex> hold(c.mutex);
        state = c.state;
        parked = c.parked;
        if (core_parked(c)) {
            // The guest is this thread's while parked: its live state.
            take_snapshot(c.status, hooks.slice);
        }
        pc = c.status.pc.load(std::memory_order_relaxed);
        cpsr = c.status.cpsr.load(std::memory_order_relaxed);
        frame = c.status.frame.load(std::memory_order_relaxed);
        vblank_starts = c.status.vblank_starts.load(std::memory_order_relaxed);
    }
    std::string out;
    armv4t::append_format(
        out,
        "{\"ok\":true,\"run\":\"%s\",\"parked\":%s,\"pc\":\"0x%08X\",\"cpsr\":\"0x%08X\","
        "\"frame\":%llu,\"vblank_starts\":%llu}",
        status_word(state), parked ? "true" : "false", pc, cpsr,
        static_cast<unsigned long long>(frame), static_cast<unsigned long long>(vblank_starts));
    return out;
}

bool tcp_savestate_save(TcpControlHooks& hooks, const std::string& path, std::string& err) {
    return parked_file_op(hooks, hooks.save_file, "savestate_save unavailable", path, err);
}

bool tcp_savestate_load(TcpControlHooks& hooks, const std::string& path, std::string& err) {
    return parked_file_op(hooks, hooks.load_file, "savestate_load unavailable", path, err);
}

unsigned tcp_fp_save(TcpControlHooks& hooks, const std::string& path) {
    // The instruction ring is the guest's: read it only from a parked core.
    if (!park_core(hooks) || !hooks.fingerprint_file)
        return 0;
    return hooks.fingerprint_file(path);
}

std::string tcp_misses(TcpControlHooks& hooks) {
    return hooks.misses ? hooks.misses() : std::string("{\"ok\":false}");
}

// Returning false leaves the line to the built-in handling. Touch and game commands come first and
// need no core; after them only guest commands and step_inst are dealt with here.
bool tcp_command(TcpControlHooks& hooks, const std::string& line, std::string& reply) {
    if (handle_touch_command(line, reply))
        return true;
    if (tcp_game_command(hooks.game_command, line, reply))
        return true;
    const TcpCommandMatch match = tcp_match_command(line);
    const bool step_inst = match.handler == tcp_commands::step_inst;
    if (match.handler == nullptr || (!match.guest && !step_inst))
        return false;

    TcpCoreControl& c = *hooks.control;
    Lock lock(c.mutex);
    if (core_parked(c)) {
        // Only this thread can wake the core, so it stays parked meanwhile.
        lock.unlock();
        if (step_inst)
            return false; // the built-in command runs the slice here
        reply.clear();
        match.handler(line, hooks.machine, reply);
        return true;
    }
    // A running core answers between its slices. step_inst runs nothing
    // beside it: its answer is a refusal with the registers of that moment.
    TcpDebugCallbacks declined;
    if (step_inst) {
        declined = hooks.machine;
        declined.step_inst = [] { return false; };
        declined.last_step_cycles = nullptr;
    }
    // The call and `declined` live on this stack and are lent to the core through pointers, so
    // both must stay in place until the wait below returns.
    GuestCall call;
    call.handler = match.handler;
    call.line = line;
    call.callbacks = step_inst ? &declined : &hooks.machine;
    call.reply = &reply;
    const char* error = "";
    // A failed wait is still a handled command: the error becomes the reply, and the result stays
    // true so that the line is not tried again elsewhere.
    if (!guest_call_post_and_wait(lock, c.cv, c.guest, call, error, hooks.park_wait)) {
        lock.unlock();
        tcp_error_reply(reply, error);
    }
    return true;
}

TcpDebugCallbacks tcp_control_callbacks(TcpControlHooks& hooks) {
    TcpDebugCallbacks cb = hooks.machine;
    // The lambdas keep this pointer, so `hooks` must outlive the returned callbacks. The machine's
    // own members are copied first, and those assigned below replace them.
    TcpControlHooks* h = &hooks;
    cb.step = [h] { return tcp_step(*h); };
    cb.step_inst = [h] { return tcp_step_inst(*h); };
    cb.savestate_save = [h](const std::string& path, std::string& err) {
        return tcp_savestate_save(*h, path, err);
    };
    cb.savestate_load = [h](const std::string& path, std::string& err) {
        return tcp_savestate_load(*h, path, err);
    };
    cb.fp_save = [h](const std::string& path) { return tcp_fp_save(*h, path); };
    cb.misses_query = [h] { return tcp_misses(*h); };
    cb.resume = [h] { tcp_resume(*h); };
    cb.pause = [h] { tcp_pause(*h); };
    cb.run_status = [h] { return tcp_run_status(*h); };
    cb.command_hook = [h](const std::string& line, std::string& reply) {
        return tcp_command(*h, line, reply);
    };
    return cb;
}

} // namespace halvane
