// The cross-assembled finder fixture: its bytes (linked at 0x08000000) and
// the address of every label, read from the symbol list built beside it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace armv4t::test {

struct FinderFixture {
    std::uint32_t base = 0x08000000;
    std::vector<std::uint8_t> bytes;
    std::map<std::string, std::uint32_t> labels;

    // The label's address; a test failure naming the label when it is missing.
    std::uint32_t at(const std::string& label) const;
    // "label@0x08000010" (or just the address when no label sits there).
    std::string describe(std::uint32_t address) const;
};

// Loaded once; null when the cross tools were not found at build time.
const FinderFixture* finder_fixture();

// In a test: `fx`, the fixture, or a skip naming what is missing.
#define REQUIRE_FINDER_FIXTURE()                                                                   \
    const ::armv4t::test::FinderFixture* fx = ::armv4t::test::finder_fixture();                    \
    if (!fx)                                                                                       \
        GTEST_SKIP() << "arm-none-eabi-as, -ld, -objcopy or -nm not found at build time: "         \
                        "no finder fixture";

} // namespace armv4t::test
