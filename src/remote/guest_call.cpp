/*
 * Hands one command at a time from a waiting server thread to the guest's thread through the
 * slot's pointer. The poster fills the slot and sleeps; the serving side runs the handler, sets
 * `done`, empties the slot and wakes the poster. Both sides change the slot only with its mutex
 * held, and the atomic flag is written beside every change of the pointer.
 */
#include "remote/guest_call.hpp"

namespace halvane {

bool guest_call_post_and_wait(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                              GuestCallSlot& slot, GuestCall& call, const char*& error,
                              std::chrono::steady_clock::duration wait, const bool* give_up,
                              const char* give_up_reason) {
    if (give_up != nullptr && *give_up) {
        error = give_up_reason;
        return false;
    }
    if (slot.pending != nullptr) {
        error = kAnotherRequestPending;
        return false;
    }
    call.done = false;
    slot.pending = &call;
    slot.posted.store(true, std::memory_order_release);
    cv.notify_all();
    // wait_for releases the lock while it sleeps, which lets the serving thread take the mutex and
    // run the call.
    const bool finished =
        cv.wait_for(lock, wait, [&] { return call.done || (give_up != nullptr && *give_up); });
    // Tested before the give-up flag, so a call that ran counts as success even if both became
    // true.
    if (call.done)
        return true;
    // Still in the slot: it must not outlive this frame.
    if (slot.pending == &call) {
        slot.pending = nullptr;
        slot.posted.store(false, std::memory_order_release);
    }
    error = finished ? give_up_reason : kGuestThreadBusy;
    return false;
}

bool guest_call_serve(GuestCallSlot& slot) {
    GuestCall* call = slot.pending;
    if (call == nullptr)
        return false;
    call->reply->clear();
    call->handler(call->line, *call->callbacks, *call->reply);
    call->done = true;
    slot.pending = nullptr;
    slot.posted.store(false, std::memory_order_release);
    return true;
}

void guest_call_serve_if_posted(GuestCallSlot& slot, std::mutex& mutex,
                                std::condition_variable& cv) {
    if (!slot.posted.load(std::memory_order_acquire))
        return;
    // The pointer is read again under the mutex, because the poster may have withdrawn the call
    // after the flag was seen.
    std::lock_guard<std::mutex> hold(mutex);
    if (guest_call_serve(slot))
        cv.notify_all();
}

} // namespace halvane
