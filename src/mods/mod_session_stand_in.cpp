// Until the mod catalog and runtime exist: an empty catalog that applies
// cleanly and asks for nothing.
#include "mods/mod_session.hpp"

namespace halvane {

bool load_mod_catalog(const std::string&, const std::string&, const std::string&, std::string*) {
    return true;
}

bool mods_apply(const std::string&, std::string*) {
    return true;
}

void mod_runtime_activate() {}

} // namespace halvane

extern "C" int gba_mod_widescreen(void) {
    return 0;
}

extern "C" int gba_mod_view_width(void) {
    return 0;
}
