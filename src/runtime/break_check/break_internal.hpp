// Shared by the break check's own files only.
#pragma once

#include "runtime/break_check/break_state.hpp"

extern RuntimePresentCallback g_runtime_present_callback;

// The yield switch, read at its first use.
bool runtime_yield_on_vblank();
