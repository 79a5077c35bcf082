/* One field of an ABI record as a language sees it. */
#ifndef HALVANE_TESTS_RUNTIME_ABI_LAYOUT_H
#define HALVANE_TESTS_RUNTIME_ABI_LAYOUT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AbiFieldLayout {
    const char* name; /* "Record.field", or "Record" for the whole record */
    size_t offset;
    size_t size;
} AbiFieldLayout;

const AbiFieldLayout* abi_c_layout(size_t* count);
void abi_c_write_cpu(void);

#ifdef __cplusplus
}
#endif

#endif
