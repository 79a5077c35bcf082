// Control mode: the guest runs on a core thread that the server's requests
// step, pause and resume; nothing else runs it. The core starts parked. The
// server thread touches guest state only while the core is parked, or hands
// the work to the core thread between slices (guest calls).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "remote/guest_call.hpp"
#include "remote/tcp_debug_callbacks.hpp"
#include "remote/tcp_game_command.hpp"

namespace halvane {

enum class TcpRunState : int { kPaused = 0, kRunning = 1, kStepping = 2, kQuit = 3 };

// Slices a running core tries for one frame before it parks by itself.
inline constexpr std::uint64_t kTcpSlicesPerFrame = 2000000;
inline constexpr std::chrono::steady_clock::duration kTcpParkWait = std::chrono::seconds(2);
// A parked core still wakes this often.
inline constexpr std::chrono::steady_clock::duration kTcpParkedWake = std::chrono::milliseconds(4);
inline constexpr char kCoreNotParked[] = "core not parked (running/wedged) \u2014 pause first";

// What the core thread runs: one slice, and a count that changes when a new
// frame begins (the runtime's VBlank count in a run). The status sources are
// read live while the core is parked and copied by the core after each slice
// otherwise; each may be null (0 then).
struct TcpCoreSlice {
    std::function<void()> run;
    std::function<std::uint64_t()> frame_marker;
    const std::uint32_t* cpu = nullptr; // R0..R15, CPSR
    const std::uint64_t* frame = nullptr;
    const std::uint64_t* vblank_starts = nullptr;
};

// The status of a running core as it was after its last slice.
struct TcpStatusSnapshot {
    std::atomic<std::uint32_t> pc{0};
    std::atomic<std::uint32_t> cpsr{0};
    std::atomic<std::uint64_t> frame{0};
    std::atomic<std::uint64_t> vblank_starts{0};
};

// Shared by the core thread and the hooks; every field under `mutex`, every
// change followed by a notify of `cv`.
struct TcpCoreControl {
    std::mutex mutex;
    std::condition_variable cv;
    TcpRunState state = TcpRunState::kPaused;
    bool parked = true; // the core thread sits in its wait
    bool step_result = true;
    bool step_done = false;
    GuestCallSlot guest;
    TcpStatusSnapshot status; // by whichever thread owns the guest at the time
};

// The core thread's body; returns once the state is quit.
void tcp_core_thread(TcpCoreControl& control, const TcpCoreSlice& slice);

// What the hooks work with. The run driver fills it and keeps it (and the
// control record) alive until the server has returned.
struct TcpControlHooks {
    TcpCoreControl* control = nullptr;
    TcpCoreSlice slice;
    // The machine as the server's handlers see it (pointers and counters);
    // guest calls run the built-in handlers with it.
    TcpDebugCallbacks machine;
    // The savestate file operations, run with the core parked.
    std::function<bool(const std::string& path, std::string& err)> save_file;
    std::function<bool(const std::string& path, std::string& err)> load_file;
    std::function<unsigned(const std::string& path)> fingerprint_file;
    std::function<std::string()> misses;
    TcpGameCommandHook game_command = nullptr;
    std::chrono::steady_clock::duration park_wait = kTcpParkWait;
};

bool tcp_step(TcpControlHooks& hooks);
// One slice on the calling thread, only while the core is parked.
bool tcp_step_inst(TcpControlHooks& hooks);
void tcp_pause(TcpControlHooks& hooks);
void tcp_resume(TcpControlHooks& hooks);
std::string tcp_run_status(TcpControlHooks& hooks);
bool tcp_savestate_save(TcpControlHooks& hooks, const std::string& path, std::string& err);
bool tcp_savestate_load(TcpControlHooks& hooks, const std::string& path, std::string& err);
unsigned tcp_fp_save(TcpControlHooks& hooks, const std::string& path);
// The coverage report of `hooks.misses`; {"ok":false} when there is none.
std::string tcp_misses(TcpControlHooks& hooks);
// Touch commands, the game's commands, then the rows that reach the guest.
bool tcp_command(TcpControlHooks& hooks, const std::string& line, std::string& reply);

// `hooks.machine` with the control hooks wired in; `hooks` must outlive it.
TcpDebugCallbacks tcp_control_callbacks(TcpControlHooks& hooks);

} // namespace halvane
