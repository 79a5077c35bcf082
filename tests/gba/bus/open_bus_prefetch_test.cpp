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

// The running instruction at 0x03000100 has fetched 0x03000104 and
// 0x03000108; its store over them leaves what was fetched in the queue.
TEST_F(OpenBusPrefetch, TheQueueKeepsWhatAStoreGoesOver) {
    armv4t::PrefetchQueue q;
    bus->prefetched = &q;
    bus->write32(0x03000104, 0xE3A00001u);
    bus->write32(0x03000108, 0xE3A00002u);
    bus->write32(0x0300010C, 0xE3A00003u);
    bus->set_exec_context(0x03000100, false);
    bus->write32(0x0300010C, 0xE3A00013u); // beyond the two: nothing kept
    EXPECT_EQ(q.at[0], armv4t::PrefetchQueue::kEmpty);
    bus->write32(0x03000108, 0xE3A00012u);
    EXPECT_EQ(bus->open_bus_value(0x03000100, false), 0xE3A00002u) << "what was fetched";
    EXPECT_EQ(bus->read32(0x00004000), 0xE3A00002u) << "an unmapped read";
    bus->write32(0x03000104, 0xE3A00011u);

    const auto fetch = [&](std::uint32_t a) { return bus->read32(a); };
    EXPECT_EQ(q.next<false>(0x03000104, fetch), 0xE3A00001u);
    EXPECT_EQ(q.next<false>(0x03000108, fetch), 0xE3A00002u);
    EXPECT_EQ(q.next<false>(0x0300010C, fetch), 0xE3A00013u) << "fetched after the store";

    // A branch elsewhere: what was kept is dropped.
    bus->set_exec_context(0x03000100, false);
    bus->write32(0x03000104, 0xE3A00021u);
    EXPECT_EQ(q.next<false>(0x03000200, fetch), 0u);
    EXPECT_EQ(q.at[0], armv4t::PrefetchQueue::kEmpty);

    // Thumb: a word store over both fetched halfwords; open bus shows the
    // second on both halves.
    bus->write32(0x03000304, 0x20022001u);
    bus->set_exec_context(0x03000302, true);
    bus->write32(0x03000304, 0x20122011u);
    EXPECT_EQ(bus->open_bus_value(0x03000302, true), 0x20022002u);
    EXPECT_EQ(q.next<true>(0x03000304, fetch), 0x2001u);
    EXPECT_EQ(q.next<true>(0x03000306, fetch), 0x2002u);
    bus->prefetched = nullptr;
}

} // namespace
} // namespace gba::test
