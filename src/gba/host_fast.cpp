/*
 * Sets the switch during static initialisation; only the exact text 0 turns it off, not 00 or an
 * empty value.
 */
#include "gba/host_fast.hpp"

#include <cstdlib>

namespace gba {
namespace {

bool off(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && v[0] == '0' && v[1] == '\0';
}

} // namespace

bool g_host_fast_forms = !off("HALVANE_FAST_BLOCKS") && !off("HALVANE_HOST_FAST");

} // namespace gba
