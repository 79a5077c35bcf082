// One key of the player's settings file applied to the settings record, and
// the readers of its values.
#pragma once

#include <cstdint>

#include "runtime/settings/user_settings.hpp"

namespace halvane {

// Parses `value` for the setting `key` names (any ASCII case) and stores it,
// range-limited, in `settings`; unknown keys and unreadable values leave the
// record as it was. Does nothing when either text is null.
void apply_user_setting(UserSettings& settings, const char* key, const char* value);

// Whole texts equal ignoring ASCII case; false when either is null.
bool settings_key_equals(const char* a, const char* b);

// A whole base-10 integer (optional sign, digits, nothing else) limited to
// lo..hi, however many digits it has, stored in `*out`. Any other text leaves
// `*out` alone and answers false.
bool parse_setting_int(const char* text, std::int32_t lo, std::int32_t hi, std::int32_t* out);

// A whole finite decimal number limited to lo..hi, stored in `*out`; one too
// large for a double takes the nearer bound. Hexadecimal, "nan", "inf" and any
// other text leave `*out` alone and answer false.
bool parse_setting_float(const char* text, float lo, float hi, float* out);

} // namespace halvane
