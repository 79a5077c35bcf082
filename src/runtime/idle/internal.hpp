// Shared by the elision's own files only.
#pragma once

namespace halvane::idle {

// Reads HALVANE_IDLE_ELISION and registers the exit reports; true when
// elision is on. Runs once, before main.
bool read_switches_and_register_reports();

} // namespace halvane::idle
