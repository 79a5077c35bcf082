// Until idle-loop elision is built, a translated back edge costs only the
// cycles its branch already charged.
#include <cstdint>

#include "runtime/runtime_abi.h"

extern "C" void runtime_idle_backedge(std::uint32_t) {}
