// The session diagnostics written at background, terminate and exit events.
#pragma once

#include <cstdint>

namespace halvane {

struct RunOptions;

// `reason`: "background", "terminating" or "exit". Writes nothing yet.
void write_session_diagnostics(const RunOptions& options, const char* reason, std::uint64_t frame);

} // namespace halvane
