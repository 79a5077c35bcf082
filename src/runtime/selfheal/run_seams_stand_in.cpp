// Self-heal has no worker yet: a run starts and stops nothing, and no compile
// costs the frame thread.
#include "runtime/selfheal/run_seams.hpp"

void self_heal_init(const std::string&, const std::string&, const gba::BiosImage&) {}

void self_heal_drain_results() {}

void self_heal_shutdown() {}

std::uint64_t self_heal_compile_time_ns() {
    return 0;
}
