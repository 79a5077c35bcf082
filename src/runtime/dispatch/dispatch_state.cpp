// Where dispatch tells a translated function to start, where it resumes
// after an abandoned interrupt handler, and the hooks it asks first.
#include <cstdint>

#include "runtime/dispatch/dispatch.hpp"
#include "runtime/runtime_abi.h"

extern "C" {
std::uint32_t g_runtime_resume_pc = 0;
std::uint32_t g_runtime_abandon_resume_pc = 0;
std::uint8_t g_runtime_abandon_resume_thumb = 0;
}

RuntimeDispatchPredicate g_runtime_force_interp = nullptr;
extern "C" {
RuntimeDispatchPredicate g_runtime_ram_dispatch = nullptr;
}
thread_local std::uint32_t g_runtime_dispatch_tls_target = 0;
