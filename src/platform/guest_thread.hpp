// The guest runs on a thread of its own with an explicit native stack:
// dispatches nest, so translated code needs more stack than a default thread
// has. Tests choose a smaller stack to prove a path keeps the stack flat.
#pragma once

#include <cstddef>
#include <functional>

namespace halvane::platform {

inline constexpr std::size_t kGuestStackBytes = std::size_t{64} << 20;

// Runs fn on a new thread with a stack of stack_bytes and waits for it to
// end. What fn throws is thrown again here; a thread that cannot be started
// throws std::system_error.
void run_on_guest_thread(const std::function<void()>& fn,
                         std::size_t stack_bytes = kGuestStackBytes);

} // namespace halvane::platform
