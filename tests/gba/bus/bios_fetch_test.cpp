// An instruction fetch from the BIOS answers what a read would but does not
// count as the code's last data read: translated code fetches nothing, so
// with fetches counted the two would leave different machines.
#include "bus_fixture.hpp"

namespace gba::test {
namespace {

using BiosFetch = BusFixture;

TEST_F(BiosFetch, AnswersTheReadAndLeavesTheLastDataWord) {
    bus->set_exec_context(0x100, false);
    bus->bios_last_word = 0x12345678;
    std::uint32_t word = 0;
    ASSERT_TRUE(bus->fetch_plain(0x40u, &word));
    EXPECT_EQ(word, bios_word(0x40));
    std::uint16_t half = 0;
    ASSERT_TRUE(bus->fetch_bios(0x82u, &half));
    EXPECT_EQ(half, bios_half(0x82));
    EXPECT_EQ(bus->bios_last_word, 0x12345678u) << "a fetch counted as a data read";

    EXPECT_EQ(bus->read32(0x44), bios_word(0x44));
    EXPECT_EQ(bus->bios_last_word, bios_word(0x44)) << "a data read is kept";
}

// Outside the image, or while the BIOS answers its latch, the full read
// decides.
TEST_F(BiosFetch, LeavesProtectedAndOutsideReadsToTheBus) {
    std::uint32_t word = 0;
    bus->set_exec_context(0x08000000, false);
    EXPECT_FALSE(bus->fetch_bios(0x40u, &word));
    EXPECT_FALSE(bus->fetch_plain(0x40u, &word));
    bus->set_exec_context(0x100, false);
    EXPECT_FALSE(bus->fetch_bios(0x4000u, &word));
    EXPECT_FALSE(bus->fetch_plain(0x00004000u, &word));
}

} // namespace
} // namespace gba::test
