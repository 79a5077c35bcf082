// The per-game TOML file ("game.toml" by default) and its region overlays,
// read into a LaunchConfig before the command line is applied. Relative paths
// in the file are taken against the file's own directory. Nothing is printed.
#pragma once

#include <string>
#include <string_view>

#include "runtime/config/launch_config.hpp"

namespace halvane {

// Reads config.config_path and then the overlays that its [game]
// "default_region" names from the "config" folder beside it. A missing
// "game.toml" is no error; any other missing name is.
bool locate_game_config(LaunchConfig& config, std::string* error);

// Reads one file. `region`, when given, receives [game] "default_region".
bool load_game_config(const std::string& path, LaunchConfig& config, std::string* region,
                      std::string* error);

// Applies the text of a file; `path` names it in messages and gives the
// directory relative paths are resolved against.
bool read_game_config_text(std::string_view text, const std::string& path, LaunchConfig& config,
                           std::string* region, std::string* error);

// `path` joined to `base_dir` unless it is absolute, lexically normalized.
std::string resolve_config_relative_path(const std::string& base_dir, std::string_view path);

} // namespace halvane
