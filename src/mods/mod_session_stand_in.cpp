// Until the selection step exists: whatever the catalog holds applies cleanly.
#include "mods/mod_session.hpp"

namespace halvane {

bool mods_apply(const std::string&, std::string*) {
    return true;
}

} // namespace halvane
