// State of the per-instruction break check that other parts of the runtime
// test: the bridge mode of the interpreter bridge.
#pragma once

#include <cstdint>

#include "runtime/runtime_abi.h"

extern std::uint8_t g_runtime_bridge_mode;
