// The player's settings in "config.ini": [Menu] and [video] read into the
// settings record at start-up, and both sections rewritten from it while the
// file's other lines stay.
#pragma once

#include <string>
#include <string_view>

#include "runtime/settings/user_settings.hpp"

namespace halvane {

// Hands every key of [Menu], then of [video], in "<config_dir>/config.ini" to
// apply_user_setting. Nothing when `config_dir` is null or empty or the file
// cannot be read.
void load_settings_ini(const char* config_dir, UserSettings& out);

// Rewrites "<config_dir>/config.ini" with fresh [Menu] and [video] sections.
// Answers true once the file is replaced; false when `config_dir` is null or
// empty (nothing is written) or when the update failed (the old file stays and
// one line on standard error says why).
bool save_settings_ini(const char* config_dir, const UserSettings& settings);

// The text save_settings_ini writes over `old_text`.
std::string compose_settings_ini(std::string_view old_text, const UserSettings& settings);

} // namespace halvane
