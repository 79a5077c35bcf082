/* C frames of translated code that a runtime yield unwinds through. */
#ifndef HALVANE_TESTS_RUNTIME_YIELD_FIXTURE_H
#define HALVANE_TESTS_RUNTIME_YIELD_FIXTURE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bit 0 inner entered, 1 after the inner call, 2 outer entered, 3 after the outer call. */
extern uint32_t g_yield_marker;
void yield_fixture_set_callee(void (*callee)(void));
void yield_fixture_inner(void);
void yield_fixture_outer(void);

#ifdef __cplusplus
}
#endif

#endif
