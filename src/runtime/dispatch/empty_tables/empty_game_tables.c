/* The game's dispatch table of a binary without generated game code: every
 * PC misses. The BIOS's is a member of its own, so generated tables of either
 * kind can stand beside the other's empty one. */
#include "runtime/dispatch/dispatch_tables.h"

const DispatchEntry g_game_dispatch_table[1] = {{0u, 0u, 0u, 0u, 0}};
const uint32_t g_game_dispatch_count = 0u;
