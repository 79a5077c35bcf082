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
// The verdict over the catalog's user state; the loader stores it.
ModResolution resolve_mod_conflicts(ModCatalog& catalog);
// False refuses the launch.
bool mods_apply(const std::string& rom_path, std::string* error);

} // namespace halvane
