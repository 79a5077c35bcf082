/*
 * Returns the path the build supplies in the HALVANE_BIOS_IMAGE macro.
 */
#include "support/bios_files.hpp"

namespace halvane::test {

std::string bios_image_path() {
    return HALVANE_BIOS_IMAGE;
}

} // namespace halvane::test
