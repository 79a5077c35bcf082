// The hardware model's host-side fast forms: picture lines reused while
// everything they read stands still, silent sound blocks mixed in bulk, the
// frame published by a buffer swap. Each keeps its plain form, which runs
// instead while the switch is off: HALVANE_FAST_BLOCKS=0 or
// HALVANE_HOST_FAST=0, read once before main. Guest thread only.
#pragma once

namespace gba {

extern bool g_host_fast_forms;

// For tests comparing both forms in one process.
inline void set_host_fast_forms(bool on) {
    g_host_fast_forms = on;
}

} // namespace gba
