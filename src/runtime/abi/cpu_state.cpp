// The register record and the ABI's start-up: what is set up before main.
#include "runtime/abi/cpu_state.hpp"

#include <cstring>

extern "C" {
GbaCpuState g_cpu = {};
void (*g_runtime_fn_entry_hook)(std::uint32_t pc) = nullptr;
}

namespace {

// Runs before main: the wait tables start from their power-on defaults.
struct RuntimeStartup {
    RuntimeStartup() {
        std::memset(&g_runtime_waits, 0, sizeof g_runtime_waits);
        g_runtime_waits.reset_defaults();
    }
};

RuntimeStartup g_runtime_startup;

} // namespace
