// Until the conflict resolver and the selection step exist: whatever the
// catalog holds resolves and applies cleanly.
#include "mods/mod_session.hpp"

namespace halvane {

ModResolution resolve_mod_conflicts(ModCatalog&) {
    return {};
}

bool mods_apply(const std::string&, std::string*) {
    return true;
}

} // namespace halvane
