// Overlays: the callback table the runtime hands every overlay, the source
// text of one overlay, and loading a built overlay object. The source and the
// load run on whichever thread builds a heal; the table is filled once on the
// guest thread before any build and only read afterwards.
#pragma once

#include "runtime/runtime_abi.h"
#include "runtime/selfheal/overlay_callbacks.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Zero until filled; constant afterwards, for as long as overlays run.
extern GbaOverlayCallbacks g_overlay_callbacks;

// Stores the version, then the addresses of the runtime's globals and ABI
// functions, in table order.
void self_heal_fill_overlay_callbacks();

// The whole source of the overlay for the function the finder finds at
// (pc, thumb) in code[0, size) based at `base`, with its exclusive end in
// *end_out; empty (and *end_out untouched) when no function starts there in
// that instruction set. pc has bit 0 clear.
std::string emit_overlay_source(std::uint32_t pc, bool thumb, const std::uint8_t* code,
                                std::size_t size, std::uint32_t base, std::uint32_t* end_out);

// Loads the overlay object at dll_path, checks its ABI, hands it `table` and
// finds func_<pc>. True: *out_module (the dlopen handle, never closed) and
// *out_entry are set. False: nothing is set, the object is unloaded and
// `error` (when given) says why; an object of another ABI is also deleted.
bool self_heal_load_overlay(const std::string& dll_path, std::uint32_t pc,
                            const GbaOverlayCallbacks* table, void** out_module,
                            RuntimeTranslatedFn* out_entry, std::string* error);
