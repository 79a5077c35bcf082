/* Built as translated C: the record layouts as C sees them, for the C++ side
 * to compare with its own offsetof. */
#include <stddef.h>

#include "abi_layout.h"
#include "runtime/runtime_abi.h"

/* Pins the record sizes and offsets at build time, then gives the C++ test two things to check at
   run time. The asserts stop the build as soon as a C layout moves. kLayout holds the measured
   offsets and sizes, and abi_c_layout hands it out with its row count. abi_c_write_cpu stores
   known values through the C view of g_cpu for the C++ side to read back. */
_Static_assert(offsetof(GbaCpuState, cpsr) == 64, "cpsr at 64");
_Static_assert(offsetof(GbaCpuState, spsr_bank) == 116, "spsr_bank at 116");
_Static_assert(sizeof(GbaCpuState) == 180, "GbaCpuState is 180 bytes");
_Static_assert(offsetof(RuntimeWaitTable, prefetch_enabled) == 64, "prefetch flag at 64");
_Static_assert(sizeof(RuntimeWaitTable) == 72, "RuntimeWaitTable is 72 bytes");
_Static_assert(offsetof(DispatchEntry, fn) == 8, "fn at 8");
_Static_assert(sizeof(DispatchEntry) == 16, "DispatchEntry is 16 bytes");
_Static_assert(sizeof(RuntimeSymbol) == 16, "RuntimeSymbol is 16 bytes");

/* The null pointer is never dereferenced, as sizeof does not evaluate its operand. The strings
   join, so R gives "GbaCpuState.R". */
#define FIELD(type, field)                                                                         \
    { #type "." #field, offsetof(type, field), sizeof(((type*)0)->field) }
#define WHOLE(type)                                                                                \
    { #type, 0, sizeof(type) }

/* Rows must keep the order of kCxxLayout, since the test pairs them by index. */
static const AbiFieldLayout kLayout[] = {
    FIELD(GbaCpuState, R),
    FIELD(GbaCpuState, cpsr),
    FIELD(GbaCpuState, r13_bank),
    FIELD(GbaCpuState, r14_bank),
    FIELD(GbaCpuState, spsr_bank),
    FIELD(GbaCpuState, usr_r8_r12),
    FIELD(GbaCpuState, fiq_r8_r12),
    WHOLE(GbaCpuState),
    FIELD(RuntimeWaitTable, n16),
    FIELD(RuntimeWaitTable, s16),
    FIELD(RuntimeWaitTable, n32),
    FIELD(RuntimeWaitTable, s32),
    FIELD(RuntimeWaitTable, prefetch_enabled),
    FIELD(RuntimeWaitTable, prefetch_head),
    WHOLE(RuntimeWaitTable),
    FIELD(DispatchEntry, guest_pc),
    FIELD(DispatchEntry, thumb),
    FIELD(DispatchEntry, resume_point),
    FIELD(DispatchEntry, reserved),
    FIELD(DispatchEntry, fn),
    WHOLE(DispatchEntry),
    FIELD(RuntimeSymbol, address),
    FIELD(RuntimeSymbol, size),
    FIELD(RuntimeSymbol, name),
    WHOLE(RuntimeSymbol),
};

const AbiFieldLayout* abi_c_layout(size_t* count) {
    *count = sizeof kLayout / sizeof kLayout[0];
    return kLayout;
}

/* What C code writes lands where the C++ side reads it. */
void abi_c_write_cpu(void) {
    g_cpu.R[15] = 0x08000450u;
    g_cpu.cpsr = 0x6000003Fu;
    /* The last word of its array: 24 bytes hold indexes 0 to 5. */
    g_cpu.spsr_bank[5] = 0x1Bu;
    g_cpu.fiq_r8_r12[4] = 0xF1Fu;
}
