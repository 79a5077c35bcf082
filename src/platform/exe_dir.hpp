// Where the running executable lives (overlay caches and tcc sit beside it).
#pragma once

#include <string>

namespace halvane::platform {

// Absolute path of the running executable, or "" when it cannot be read.
std::string executable_path();
// Its directory without a trailing slash, or "" when unknown.
std::string executable_dir();

} // namespace halvane::platform
