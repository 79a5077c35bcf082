// The forced interpreter's slice runs each instruction through the handler
// chosen when it was decoded, fetching through a pointer into the memory the
// code runs from. Turned off, it decodes and dispatches every instruction
// the plain way (the reference the handlers are compared against); both
// give the same registers, memory and cycles. Guest thread only.
#pragma once

namespace halvane::bridge {

void set_force_interp_fast(bool on);
bool force_interp_fast();

} // namespace halvane::bridge
