// Where dispatch tells a translated function to start, and where it resumes
// after an abandoned interrupt handler.
#include <cstdint>

#include "runtime/runtime_abi.h"

extern "C" {
std::uint32_t g_runtime_resume_pc = 0;
std::uint32_t g_runtime_abandon_resume_pc = 0;
std::uint8_t g_runtime_abandon_resume_thumb = 0;
}
