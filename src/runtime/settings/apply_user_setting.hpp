// One key of the player's settings file applied to the settings record.
#pragma once

#include "runtime/settings/user_settings.hpp"

namespace halvane {

// Parses `value` for the setting `key` names and stores it, range-limited, in
// `settings`; unknown keys and unreadable values leave the record as it was.
// Does nothing when either text is null.
void apply_user_setting(UserSettings& settings, const char* key, const char* value);

} // namespace halvane
