/* Hand-written overlay objects for the loader tests, shaped as emitted
 * overlay sources are. OVL_FIXTURE_ABI sets what overlay_abi answers (none:
 * no overlay_abi at all), OVL_FIXTURE_PC the entry it exports, and
 * OVL_FIXTURE_NO_INIT leaves out overlay_init. Loading any of them runs a
 * constructor that the tests can see: it sets HALVANE_OVLSRC_LOADED. */
#include "overlay_runtime_arm.h"

#include <stdlib.h>

#define OVL_DLLEXPORT __attribute__((visibility("default")))
#define OVL_EXPORT OVL_DLLEXPORT

#define OVL_CAT2(a, b) a##b
#define OVL_CAT(a, b) OVL_CAT2(a, b)

__attribute__((constructor)) static void mark_loaded(void) {
    setenv("HALVANE_OVLSRC_LOADED", "1", 1);
}

const GbaOverlayCallbacks* g_ovl = 0;

#ifdef OVL_FIXTURE_ABI
OVL_EXPORT uint32_t overlay_abi(void) {
    return OVL_FIXTURE_ABI;
}
#endif

#ifndef OVL_FIXTURE_NO_INIT
OVL_EXPORT void overlay_init(const GbaOverlayCallbacks* cb) {
    g_ovl = cb;
}
#endif

/* R0 = R15 as the runtime holds it, R1 = the table's version. */
OVL_EXPORT void OVL_CAT(func_, OVL_FIXTURE_PC)(void) {
    g_cpu.R[0] = g_cpu.R[15];
    g_cpu.R[1] = g_ovl->version;
}
