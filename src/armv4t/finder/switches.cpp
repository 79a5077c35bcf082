/*
 * Turns the presence of two environment variables into flags kept in function-local statics, so
 * changes after a flag's first call go unnoticed.
 */
#include "armv4t/finder/switches.hpp"

#include <cstdlib>

namespace armv4t {

bool finder_jump_tables_off() {
    static const bool off = std::getenv("HALVANE_NO_JT") != nullptr;
    return off;
}

bool finder_jump_table_report() {
    static const bool on = std::getenv("HALVANE_JT_REPORT") != nullptr;
    return on;
}

} // namespace armv4t
