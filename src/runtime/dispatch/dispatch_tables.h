/* The dispatch tables generated with the translated code: the game's (guest
 * PCs in IWRAM and the ROM) and the BIOS's (PCs up to 0x3FFF). Each is sorted
 * by guest_pc, then thumb; where function bodies overlap, the entry row of the
 * function that starts at a PC comes before the other functions' resume rows.
 * A binary without generated code links halvane_empty_dispatch_tables. */
#ifndef HALVANE_RUNTIME_DISPATCH_DISPATCH_TABLES_H
#define HALVANE_RUNTIME_DISPATCH_DISPATCH_TABLES_H

#include "runtime/runtime_abi.h"

#ifdef __cplusplus
extern "C" {
#endif

extern const DispatchEntry g_game_dispatch_table[];
extern const uint32_t g_game_dispatch_count;
extern const DispatchEntry g_bios_dispatch_table[];
extern const uint32_t g_bios_dispatch_count;

#ifdef __cplusplus
}
#endif

#endif
