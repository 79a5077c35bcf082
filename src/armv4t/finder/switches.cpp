#include "armv4t/finder/switches.hpp"

#include <cstdlib>

namespace armv4t {

bool finder_jump_tables_off() {
    static const bool off = std::getenv("HALVANE_NO_JT") != nullptr;
    return off;
}

} // namespace armv4t
