// Until the SWI entry defines the hook it consults: a weak definition, so the
// entry's own takes its place without a second symbol.
#include "runtime/bios_hle/runtime_hooks.hpp"

__attribute__((weak)) RuntimeSwiHook g_runtime_swi_hook = nullptr;
