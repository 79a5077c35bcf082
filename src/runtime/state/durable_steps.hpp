// Which step of a durable write failed, read from the platform's message, so
// each caller can word its own.
#pragma once

#include <string>

namespace halvane::state {

enum class DurableStep { kFlush, kRename };

// The step a failed commit stopped at and the system's reason.
DurableStep durable_commit_step(const std::string& message, const std::string& tmp_path,
                                std::string* reason);

} // namespace halvane::state
