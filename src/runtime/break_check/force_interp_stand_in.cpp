// Until the forced-interpreter step is built nothing may reach it: the
// forced-interpreter flag and predicate stay unset.
#include <cstdio>
#include <cstdlib>

#include "runtime/break_check/break_state.hpp"

void runtime_force_interp_step() {
    std::fprintf(stderr, "runtime_force_interp_step: no interpreter step is built (pc=0x%08X)\n",
                 static_cast<unsigned>(g_cpu.R[15]));
    std::abort();
}
