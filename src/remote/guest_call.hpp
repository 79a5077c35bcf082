// A command handler lent to the thread that runs the guest: the server posts
// it into a one-slot mailbox and waits; the guest's thread runs it between
// slices (or frames) and marks it done. The call lives on the poster's stack,
// so a poster that gives up takes it back under the mutex before it returns;
// the serving thread runs it under the same mutex.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>

#include "remote/tcp_commands.hpp"
#include "remote/tcp_debug_callbacks.hpp"

namespace halvane {

// Fixed, like the wait for a core to park.
inline constexpr std::chrono::steady_clock::duration kGuestCallWait = std::chrono::seconds(2);
inline constexpr char kGuestThreadBusy[] = "guest thread busy";
inline constexpr char kAnotherRequestPending[] = "another request pending";

struct GuestCall {
    tcp_commands::Handler handler = nullptr;
    std::string_view line;
    const TcpDebugCallbacks* callbacks = nullptr;
    std::string* reply = nullptr;
    bool done = false;
};

// Guarded by its owner's mutex; `posted` mirrors `pending` so that the
// serving thread can look without locking.
struct GuestCallSlot {
    GuestCall* pending = nullptr;
    std::atomic<bool> posted{false};
};

// With `lock` held on the slot's mutex: posts `call`, notifies `cv` and waits
// until it is done, `wait` has passed, or `*give_up` (if given) turns true.
// True when it ran; else the call is withdrawn and `error` says why
// (kGuestThreadBusy, kAnotherRequestPending, or the give-up reason).
bool guest_call_post_and_wait(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                              GuestCallSlot& slot, GuestCall& call, const char*& error,
                              std::chrono::steady_clock::duration wait = kGuestCallWait,
                              const bool* give_up = nullptr, const char* give_up_reason = "");

// The serving thread, with the slot's mutex held: runs the pending call and
// clears the slot. True when one ran (then notify the slot's condition
// variable).
bool guest_call_serve(GuestCallSlot& slot);

// The serving thread between slices: looks at the flag without locking, and
// locks only to serve.
void guest_call_serve_if_posted(GuestCallSlot& slot, std::mutex& mutex,
                                std::condition_variable& cv);

} // namespace halvane
