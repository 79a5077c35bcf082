// The EEPROM as games reach it: DMA3 moves the request bits from EWRAM to
// 0x0D000000 by halfwords, and the answer back the same way.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "../save/sav0_builder.hpp"
#include "dma_fixture.hpp"

namespace gba::test {
namespace {

using DmaEeprom = DmaFixture;

constexpr std::uint32_t kEeprom = 0x0D000000;
// Offsets into EWRAM, far enough apart that the answer does not overwrite the request.
constexpr std::uint32_t kRequest = 0x1000, kAnswer = 0x2000;

TEST_F(DmaEeprom, WriteThenReadABlockThroughDma3) {
    const std::uint8_t data[8] = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x80, 0x7F, 0x00};
    struct Case {
        // Blocks hold 8 bytes, so 512 bytes make 64 blocks and need 6 address bits. Block 1000
        // fits only the larger size, which has 1024 blocks.
        std::uint64_t size;
        unsigned addr_bits, block;
    } cases[] = {{512, 6, 2}, {8192, 14, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes");
        // The framework calls SetUp once per test; calling it again gives this case a new bus with
        // its run counts at zero.
        SetUp();
        bus->save.configure_eeprom(c.size);
        // Stores one request bit per halfword, then transfers as many halfwords as there are bits.
        auto send = [&](const std::vector<int>& bits) {
            for (std::size_t i = 0; i < bits.size(); ++i)
                put_ewram_half(kRequest + 2 * static_cast<std::uint32_t>(i),
                               static_cast<std::uint16_t>(bits[i]));
            program(3, kEwram + kRequest, kEeprom, static_cast<std::uint16_t>(bits.size()),
                    kEnable);
        };
        send(halvane::test::eeprom_write_request(c.addr_bits, c.block, data));
        EXPECT_EQ(bus->read16(kEeprom), 1) << "ready after the write";

        send(halvane::test::eeprom_read_request(c.addr_bits, c.block));
        program(3, kEeprom, kEwram + kAnswer, 68, kEnable);
        // The answer opens with four zero bits before the 64 data bits, which makes 68.
        std::vector<int> got, want(4, 0);
        for (std::uint32_t i = 0; i < 68; ++i)
            got.push_back(ewram_half(kAnswer + 2 * i));
        // Bits come highest first: 0xDE gives 1, 1, 0, 1, 1, 1, 1, 0.
        for (std::uint8_t byte : data)
            for (int b = 7; b >= 0; --b)
                want.push_back((byte >> b) & 1);
        EXPECT_EQ(got, want) << "68 halfwords read back";
        EXPECT_EQ(bus->io.dma_runs[3], 3u);
        EXPECT_EQ(bus->unmapped_count, 0u);
    }
}

} // namespace
} // namespace gba::test
