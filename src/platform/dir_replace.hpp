// Replacing a whole folder at once: a staged folder takes the target's place
// in one rename (an exchange when the target exists), so a reader sees either
// the old folder or the new one, never a mix.
#pragma once

#include <string>

namespace halvane::platform {

// Moves `staged` to `target`; an existing target (a folder) is exchanged with
// it and then removed. On failure fills `error` and leaves both as they were.
bool replace_directory(const std::string& staged, const std::string& target, std::string* error);

// A new empty folder beside `target` ("<dir>/.<name>.XXXXXX"), for staging.
bool make_staging_directory(const std::string& target, std::string& staged, std::string* error);

} // namespace halvane::platform
