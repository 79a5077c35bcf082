/* Generated code registers its symbol tables from C, as this unit does. */
#include "runtime/runtime_abi.h"

void trace_test_register_c_symbols(void);

static const RuntimeSymbol kCode[] = {{0x08000000u, 0u, "gf_afunc_08000000"},
                                      {0x080000C0u, 0u, "gf_tfunc_080000C0"}};
static const RuntimeSymbol kData[] = {{0x03000000u, 4u, "gTicks"}};

void trace_test_register_c_symbols(void) {
    runtime_set_code_symbols(kCode, 2u);
    runtime_set_data_symbols(kData, 1u);
}
