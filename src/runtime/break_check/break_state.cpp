// Nothing switches bridge mode on yet; the break PC is a tool's to set.
#include "runtime/break_check/break_state.hpp"

extern "C" {
std::uint32_t g_runtime_break_pc = 0;
}

std::uint8_t g_runtime_bridge_mode = 0;
