/* Built as translated C: two nested frames between the C++ caller and a C++
 * routine that throws. The statements after each call must never run. */
#include <stdint.h>

#include "runtime/runtime_abi.h"
#include "yield_fixture.h"

uint32_t g_yield_marker = 0;

static void (*volatile g_inner_call)(void) = 0;

void yield_fixture_set_callee(void (*callee)(void)) {
    g_inner_call = callee;
}

/* Not a sibling call: work follows the callee, so the frame stays live. */
void yield_fixture_inner(void) {
    g_yield_marker |= 1u;
    g_inner_call();
    g_yield_marker |= 2u;
    g_cpu.R[0] += 1u;
}

void yield_fixture_outer(void) {
    g_yield_marker |= 4u;
    yield_fixture_inner();
    g_yield_marker |= 8u;
    g_cpu.R[1] += 1u;
}
