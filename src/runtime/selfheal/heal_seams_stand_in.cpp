// Self-heal is inactive until its registry and worker exist: no PC is
// healed, and every request leaves the PC on the interpreter.
#include <initializer_list>

#include "runtime/selfheal/self_heal.hpp"

int self_heal_dispatch(std::uint32_t, std::uint32_t) {
    return 0;
}

bool self_heal_request(std::uint32_t, bool) {
    return false;
}

bool self_heal_lookup(std::uint32_t, bool, std::uint64_t*) {
    return false;
}

void self_heal_stats(std::uint64_t* healed, std::uint64_t* native_calls, std::uint64_t* inflight,
                     std::uint64_t* failed) {
    for (std::uint64_t* p : {healed, native_calls, inflight, failed})
        if (p != nullptr)
            *p = 0;
}

bool self_heal_enabled() {
    return false;
}
