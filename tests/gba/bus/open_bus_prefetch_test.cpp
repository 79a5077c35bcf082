// Open bus floats the opcode fetched two instructions after the running one:
// the interpreter's queue while it holds that fetch (the memory there may
// have been rewritten since), the memory after the code otherwise, RAM and
// video memory included.
#include "bus_fixture.hpp"

namespace gba::test {
namespace {

using OpenBusPrefetch = BusFixture;

TEST_F(OpenBusPrefetch, FloatsTheCodeStoredAfterRamCode) {
    bus->write32(0x03000108, 0xE3A00001u);
    bus->write32(0x06010108, 0xE2800010u);
    bus->write16(0x02000104, 0x2001);
    EXPECT_EQ(bus->open_bus_value(0x03000100, false), 0xE3A00001u);
    EXPECT_EQ(bus->open_bus_value(0x06010100, false), 0xE2800010u);
    EXPECT_EQ(bus->open_bus_value(0x02000100, true), 0x20012001u);
    bus->set_exec_context(0x03000100, false);
    EXPECT_EQ(bus->read32(0x00004000), 0xE3A00001u) << "an unmapped read from IWRAM code";
}

TEST_F(OpenBusPrefetch, TheQueueAnswersForTheOpcodeItFetched) {
    armv4t::PrefetchQueue q;
    bus->prefetched = &q;
    bus->write32(0x03000108, 0xE3A00001u);
    // The running instruction at 0x03000100 has fetched 0x03000104 and 0x03000108.
    const auto fetch = [&](std::uint32_t a) { return bus->read32(a); };
    const auto peek = [&](std::uint32_t a, std::uint32_t* out) { return bus->fetch_plain(a, out); };
    EXPECT_EQ(q.advance<false>(0x03000100, fetch, peek), 0u);
    bus->write32(0x03000108, 0xE3A00002u); // the store of the running instruction
    EXPECT_EQ(bus->open_bus_value(0x03000100, false), 0xE3A00001u) << "what was fetched";
    EXPECT_EQ(bus->open_bus_value(0x03000104, false), 0u) << "not fetched yet: the memory";
    q.flush();
    EXPECT_EQ(bus->open_bus_value(0x03000100, false), 0xE3A00002u);

    // Thumb: the fetched halfword on both halves.
    bus->write16(0x03000204, 0x2001);
    EXPECT_EQ(q.advance<true>(0x03000200, fetch, peek), 0u);
    bus->write16(0x03000204, 0x2002);
    EXPECT_EQ(bus->open_bus_value(0x03000200, true), 0x20012001u);
    bus->prefetched = nullptr;
}

} // namespace
} // namespace gba::test
