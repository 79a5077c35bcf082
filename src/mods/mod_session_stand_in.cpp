// Until the mod catalog loader and the selection step exist: an empty catalog
// that loads and applies cleanly.
#include "mods/mod_session.hpp"

namespace halvane {

bool load_mod_catalog(const std::string&, const std::string&, const std::string&, std::string*) {
    return true;
}

bool mods_apply(const std::string&, std::string*) {
    return true;
}

} // namespace halvane
