/*
 * Tells a failed rename from other commit failures by the start of the error message.
 */
#include "runtime/state/durable_steps.hpp"

namespace halvane::state {

DurableStep durable_commit_step(const std::string& message, const std::string& tmp_path,
                                std::string* reason) {
    // Must match the writer's wording exactly; any other text counts as a flush failure.
    const std::string rename_prefix = "cannot rename " + tmp_path + ": ";
    if (message.compare(0, rename_prefix.size(), rename_prefix) == 0) {
        if (reason)
            *reason = message.substr(rename_prefix.size());
        return DurableStep::kRename;
    }
    if (reason)
        *reason = message;
    return DurableStep::kFlush;
}

} // namespace halvane::state
