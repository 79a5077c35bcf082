// Where the test material is: the public test programs (used in place, read
// only) and the project's own GBA programs built into the build tree.
#pragma once

#include <string>

#include <gtest/gtest.h>

namespace halvane::test {

// The public test-program folder: $HALVANE_TESTROMS when set, else the one
// configured at build time. "" when it does not exist.
std::string testroms_dir();
// Path of a project GBA program, e.g. gba_program("smoke-sram.gba").
std::string gba_program(const std::string& file);

} // namespace halvane::test

// Skips the current test when the public test programs are not on this machine.
#define HALVANE_REQUIRE_TESTROMS()                                                          \
    do {                                                                                    \
        if (::halvane::test::testroms_dir().empty())                                        \
            GTEST_SKIP() << "public GBA test programs not found (looked for "               \
                         << "../shared/testroms beside the checkout, or $HALVANE_TESTROMS)"; \
    } while (0)
