// The mods as one run uses them: the catalog scan before the files are chosen,
// applying the chosen mods to the ROM, then (from the plugin interface)
// starting the mod runtime and the view the mods ask for.
#pragma once

#include <string>

#include "mods/mod_plugin.hpp"

namespace halvane {

// Scans `mods_dir` for this game; false with `error` when the catalog is
// unusable (the run goes on without mods).
bool load_mod_catalog(const std::string& mods_dir, const std::string& game_id,
                      const std::string& rom_sha1, std::string* error);
// The verdict over the catalog's user state; the loader and the apply step
// store it. Pins package versions and creates the feature entries it reads.
ModResolution resolve_mod_conflicts(ModCatalog& catalog);

// The refusal when the resolver found problems; its diagnostics say which.
inline constexpr const char* kModConflictsMessage =
    "Resolve the highlighted mod conflicts before Play.";

// Checks the ROM (skipped for an empty path) and the required files, refuses
// on any resolver diagnostic, writes "state.toml" and commits the selection.
// True without a loaded catalog; `error` (may be null) is only written on
// failure. `interactive` lets the file chooser ask for a missing file.
bool apply_mod_selection(const std::string& rom_path, bool interactive, std::string* error);
// The shell's entry: never interactive. False refuses the launch.
bool mods_apply(const std::string& rom_path, std::string* error);

} // namespace halvane
