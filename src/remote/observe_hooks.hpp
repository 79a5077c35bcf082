// Observe mode: the server beside a player's window. It reads the live
// machine, takes touch and game commands, and hands savestates and the rows
// that reach the guest to the window thread's frame service through the
// service's one slot; it never steps, pauses or resumes the guest.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "remote/guest_call.hpp"
#include "remote/tcp_debug_server.hpp"
#include "remote/tcp_game_command.hpp"

namespace halvane {

// Built on the requesting hook's stack, lent to the window thread.
struct ObserverSavestateRequest {
    std::uint32_t kind = 0; // 1 save, 0 load
    std::string path;
    bool done = false;
    bool ok = false;
    std::string reply; // the save's or load's message
};

// The frame service's one slot, owned by the window run. The window thread
// serves it once per presented frame under `mutex`: the savestate request
// (then `done`, `request` cleared, notify) and the guest call
// (guest_call_serve, then notify).
struct ObserverRequestSlot {
    std::mutex mutex;
    std::condition_variable cv;
    ObserverSavestateRequest* request = nullptr; // on the waiting hook's stack
    bool shutting_down = false;
    GuestCallSlot guest;
    // Set while the server runs; written and read on the window thread only.
    bool server_running = false;
};

// The last picture the window presented, RGB888; false without a window or
// without a picture of the window's current size.
using ObserveFrameCopy =
    std::function<bool(std::vector<std::uint8_t>& rgb, int& width, int& height)>;

struct ObserveHooks {
    ObserverRequestSlot* slot = nullptr;
    ObserveFrameCopy copy_last_frame;
    TcpGameCommandHook game_command = nullptr;
    std::function<std::string()> misses;
    // The machine for guest calls and the status line (pointers only).
    TcpDebugCallbacks machine;
    const std::uint64_t* frame = nullptr;
    const std::uint64_t* vblank_starts = nullptr;
    std::chrono::steady_clock::duration guest_wait = kGuestCallWait;
};

bool observe_savestate_save(ObserveHooks& hooks, const std::string& path, std::string& err);
bool observe_savestate_load(ObserveHooks& hooks, const std::string& path, std::string& err);
std::string observe_status(const ObserveHooks& hooks);
std::string observe_misses(const ObserveHooks& hooks);
// "presented", touch commands, the game's commands, then the rows that reach
// the guest (run by the window thread).
bool observe_command(ObserveHooks& hooks, const std::string& line, std::string& reply);

// `hooks.machine` with the observe hooks wired in and everything that would
// step or stop the guest left empty; `hooks` must outlive it.
TcpDebugCallbacks observe_callbacks(ObserveHooks& hooks);

// The server on a thread of its own.
class ObserveServer {
public:
    ObserveServer() = default;
    ObserveServer(const ObserveServer&) = delete;
    ObserveServer& operator=(const ObserveServer&) = delete;
    ~ObserveServer() { stop(); }

    // Replaces a running server; `slot` is what stop releases.
    void start(const TcpDebugCallbacks& callbacks, std::uint16_t port, ObserverRequestSlot* slot);
    // Releases a waiting hook, stops the server, joins its thread. Any time,
    // more than once.
    void stop();
    bool running() const { return server_ != nullptr; }

private:
    std::unique_ptr<TcpDebugServer> server_;
    std::thread thread_;
    ObserverRequestSlot* slot_ = nullptr;
};

} // namespace halvane
