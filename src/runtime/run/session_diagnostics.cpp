#include "runtime/run/session_diagnostics.hpp"

namespace halvane {

// Nothing is written until the diagnostics writers exist.
void write_session_diagnostics(const RunOptions&, const char*, std::uint64_t) {}

} // namespace halvane
