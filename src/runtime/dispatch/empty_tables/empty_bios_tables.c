/* The BIOS's dispatch table of a binary without a generated BIOS: every PC misses. */
#include "runtime/dispatch/dispatch_tables.h"

const DispatchEntry g_bios_dispatch_table[1] = {{0u, 0u, 0u, 0u, 0}};
const uint32_t g_bios_dispatch_count = 0u;
