/* Compiled as C: the wait table header must stand alone in C, with the same
 * layout the C++ side pins. */
#include <stddef.h>

#include "gba/bus/runtime_waits.h"

_Static_assert(offsetof(RuntimeWaitTable, prefetch_enabled) == 64, "prefetch flag at 64");
_Static_assert(sizeof(RuntimeWaitTable) == 72, "72 bytes");

size_t c_wait_table_size(void) {
    return sizeof(RuntimeWaitTable);
}
size_t c_prefetch_enabled_offset(void) {
    return offsetof(RuntimeWaitTable, prefetch_enabled);
}
size_t c_prefetch_head_offset(void) {
    return offsetof(RuntimeWaitTable, prefetch_head);
}
/* What translated code reads inline. */
unsigned c_global_n32(unsigned region) {
    return g_runtime_waits.n32[region];
}
unsigned c_global_s16(unsigned region) {
    return g_runtime_waits.s16[region];
}
