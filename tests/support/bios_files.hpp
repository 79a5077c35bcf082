// Where our own BIOS image is: built into the build tree with the GBA programs.
#pragma once

#include <string>

#include <gtest/gtest.h>

namespace halvane::test {

// Path of the built gba_bios.bin; "" when the build made none (GBA programs off).
std::string bios_image_path();

} // namespace halvane::test

// Skips the current test when the build made no BIOS image.
#define HALVANE_REQUIRE_BIOS_IMAGE()                                                               \
    do {                                                                                           \
        if (::halvane::test::bios_image_path().empty())                                            \
            GTEST_SKIP() << "no BIOS image in this build (configure with "                         \
                         << "-DHALVANE_GBA_PROGRAMS=ON)";                                          \
    } while (0)
