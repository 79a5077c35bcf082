/*
 * Runs a debug server on its own thread beside a guest that another thread drives.
 * observe_callbacks builds the table the server calls, and its command hook tries the presented
 * frame, touch commands, game commands and finally guest commands. Guest commands and savestates
 * are posted through separate fields of one slot, sharing its mutex and condition variable. Both
 * waits end when `shutting_down` is set, which lets ObserveServer::stop release a waiting server
 * thread before joining it.
 */
#include "remote/observe_hooks.hpp"

#include "armv4t/emit/function.hpp"
#include "remote/tcp_dispatch.hpp"
#include "remote/tcp_request.hpp"
#include "remote/touch/touch_commands.hpp"

namespace halvane {
namespace {

constexpr char kShuttingDown[] = "shutting down";

// The server thread's body; the server's answer is not needed, stop() ends it.
void observe_server_thread(TcpDebugServer* server, std::uint16_t port,
                           const TcpDebugCallbacks& callbacks) {
    (void)tcp_debug_server(*server, port, callbacks);
}

bool queue_savestate(ObserveHooks& hooks, std::uint32_t kind, const std::string& path,
                     std::string& err) {
    ObserverRequestSlot* s = hooks.slot;
    if (s == nullptr) {
        err = "savestate queue unavailable";
        return false;
    }
    // Lives in this stack frame, so the slot must no longer point at it when the function returns.
    ObserverSavestateRequest request;
    request.kind = kind;
    request.path = path;
    std::unique_lock<std::mutex> lock(s->mutex);
    if (s->shutting_down) {
        err = kShuttingDown;
        return false;
    }
    if (s->request != nullptr) {
        err = kAnotherRequestPending;
        return false;
    }
    s->request = &request;
    s->cv.notify_all();
    // Unlike a guest call this wait has no time limit; only completion or shutdown ends it.
    s->cv.wait(lock, [&] { return request.done || s->shutting_down; });
    // Checked before shutdown, so a request that finished still returns its own result. Emptying
    // the slot on this path is left to the side that set `done`.
    if (request.done) {
        err = request.reply;
        return request.ok;
    }
    // Withdraws the request, unless the slot no longer points at it.
    if (s->request == &request)
        s->request = nullptr;
    err = kShuttingDown;
    return false;
}

void presented_reply(ObserveHooks& hooks, std::string& reply) {
    std::vector<std::uint8_t> rgb;
    int w = 0;
    int h = 0;
    // The sides are tested for being positive before the casts, which would turn a negative into a
    // huge size. A 240 x 160 frame must come with exactly 115200 bytes.
    if (!hooks.copy_last_frame || !hooks.copy_last_frame(rgb, w, h) || w <= 0 || h <= 0 ||
        rgb.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3) {
        reply = "{\"ok\":false}";
        return;
    }
    reply.clear();
    // Two hex digits per byte plus room for the fixed text, so a large reply does not grow step by
    // step.
    reply.reserve(rgb.size() * 2 + 64);
    armv4t::append_format(reply, "{\"ok\":true,\"w\":%d,\"h\":%d,\"data\":\"0x", w, h);
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::uint8_t b : rgb) {
        reply += kHex[b >> 4];
        reply += kHex[b & 15];
    }
    reply += "\"}";
}

} // namespace

bool observe_savestate_save(ObserveHooks& hooks, const std::string& path, std::string& err) {
    // Kind 1 asks for a save, kind 0 for a load.
    return queue_savestate(hooks, 1, path, err);
}

bool observe_savestate_load(ObserveHooks& hooks, const std::string& path, std::string& err) {
    return queue_savestate(hooks, 0, path, err);
}

std::string observe_status(const ObserveHooks& hooks) {
    const std::uint32_t* cpu = hooks.machine.cpu;
    std::string out;
    // A source that is not set is reported as 0 instead of failing the command; cpu[15] is the
    // program counter.
    armv4t::append_format(
        out,
        "{\"ok\":true,\"run\":\"windowed\",\"parked\":false,\"pc\":\"0x%08X\",\"frame\":%llu,"
        "\"vblank_starts\":%llu}",
        cpu != nullptr ? cpu[15] : 0u,
        static_cast<unsigned long long>(hooks.frame != nullptr ? *hooks.frame : 0),
        static_cast<unsigned long long>(hooks.vblank_starts != nullptr ? *hooks.vblank_starts : 0));
    return out;
}

std::string observe_misses(const ObserveHooks& hooks) {
    return hooks.misses ? hooks.misses() : std::string("{\"ok\":false}");
}

// The first step that accepts the line answers it. False means the line is left to the caller: it
// matched no handler, or one not marked for the guest's thread.
bool observe_command(ObserveHooks& hooks, const std::string& line, std::string& reply) {
    if (line.find("\"presented\"") != std::string::npos) {
        presented_reply(hooks, reply);
        return true;
    }
    if (handle_touch_command(line, reply))
        return true;
    if (tcp_game_command(hooks.game_command, line, reply))
        return true;
    const TcpCommandMatch match = tcp_match_command(line);
    if (match.handler == nullptr || !match.guest)
        return false;
    ObserverRequestSlot* s = hooks.slot;
    if (s == nullptr) {
        tcp_error_reply(reply, kGuestThreadBusy);
        return true;
    }
    // The call refers to `line` and `reply` without owning them. That holds because
    // guest_call_post_and_wait does not return while the call is still in the slot.
    GuestCall call;
    call.handler = match.handler;
    call.line = line;
    // The machine's own table, not the one from observe_callbacks: the savestate entries there
    // lock the slot's mutex, which the serving thread already holds while it runs the handler.
    call.callbacks = &hooks.machine;
    call.reply = &reply;
    const char* error = "";
    std::unique_lock<std::mutex> lock(s->mutex);
    if (!guest_call_post_and_wait(lock, s->cv, s->guest, call, error, hooks.guest_wait,
                                  &s->shutting_down, kShuttingDown)) {
        // The call has been withdrawn or was never posted, so `reply` belongs to this thread alone
        // and needs no lock.
        lock.unlock();
        tcp_error_reply(reply, error);
    }
    return true;
}

TcpDebugCallbacks observe_callbacks(ObserveHooks& hooks) {
    TcpDebugCallbacks cb = hooks.machine;
    // The lambdas below keep this pointer, so `hooks` must outlive the returned table and every
    // copy of it, including the server thread's.
    ObserveHooks* h = &hooks;
    cb.step = {};
    cb.step_inst = {};
    cb.fp_save = {};
    cb.resume = {};
    cb.pause = {};
    cb.irq_entries = cb.swi_entries = cb.halt_steps = cb.vblank_irqs_raised = nullptr;
    cb.steps = cb.cycles_elapsed = cb.sync_frames = nullptr;
    cb.last_step_cycles = nullptr;
    cb.savestate_save = [h](const std::string& path, std::string& err) {
        return observe_savestate_save(*h, path, err);
    };
    cb.savestate_load = [h](const std::string& path, std::string& err) {
        return observe_savestate_load(*h, path, err);
    };
    cb.misses_query = [h] { return observe_misses(*h); };
    cb.run_status = [h] { return observe_status(*h); };
    cb.command_hook = [h](const std::string& line, std::string& reply) {
        return observe_command(*h, line, reply);
    };
    return cb;
}

void ObserveServer::start(const TcpDebugCallbacks& callbacks, std::uint16_t port,
                          ObserverRequestSlot* slot) {
    // Joins any earlier server first, while `slot_` still names the slot its thread may be waiting
    // on.
    stop();
    slot_ = slot;
    if (slot_ != nullptr) {
        std::lock_guard<std::mutex> hold(slot_->mutex);
        // stop() leaves this flag set, so without the reset each new request would be refused as
        // shutting down.
        slot_->shutting_down = false;
        slot_->server_running = true;
    }
    server_ = std::make_unique<TcpDebugServer>();
    TcpDebugServer* server = server_.get();
    // std::thread copies the table, so the caller's may go away after start() returns. The server
    // is passed as a bare pointer and is kept alive by `server_`.
    thread_ = std::thread(observe_server_thread, server, port, callbacks);
}

void ObserveServer::stop() {
    // `server_` doubles as the running mark, so a second stop, or one before any start, does
    // nothing.
    if (server_ == nullptr)
        return;
    // Must come before the join: the server thread may be asleep in a savestate wait, which would
    // otherwise never end.
    if (slot_ != nullptr) {
        std::lock_guard<std::mutex> hold(slot_->mutex);
        slot_->shutting_down = true;
        slot_->server_running = false;
        slot_->cv.notify_all();
    }
    server_->stop();
    if (thread_.joinable())
        thread_.join();
    // Destroyed only after the join, because the thread uses the server until it exits.
    server_.reset();
}

} // namespace halvane
