// Self-heal is inactive until its registry and worker exist: no PC is
// healed, and every request leaves the PC on the interpreter.
#include "runtime/selfheal/self_heal.hpp"

int self_heal_dispatch(std::uint32_t, std::uint32_t) {
    return 0;
}

bool self_heal_request(std::uint32_t, bool) {
    return false;
}
