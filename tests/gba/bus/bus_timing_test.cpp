// The bus's timing operations, the registers that rebuild its tables, and
// binding its tables to the global that translated code reads.
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "gba/bus/bus.hpp"

namespace gba {
namespace {

// Overrides only the six data accessors, so its timing answers come from MemoryBus itself. The
// static_assert below pins the compile-time side of that, and PlainBusKeepsTheDefaults the
// run-time side.
class PlainBus : public MemoryBus {
public:
    std::uint8_t read8(std::uint32_t) override { return 0; }
    std::uint16_t read16(std::uint32_t) override { return 0; }
    std::uint32_t read32(std::uint32_t) override { return 0; }
    void write8(std::uint32_t, std::uint8_t) override {}
    void write16(std::uint32_t, std::uint16_t) override {}
    void write32(std::uint32_t, std::uint32_t) override {}
};
static_assert(!armv4t::overrides_timing<PlainBus>());

// Compares raw bytes, so any padding would count too; power_on zeroes its table before filling it
// for that reason.
bool same_tables(const RuntimeWaitTable& a, const RuntimeWaitTable& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

RuntimeWaitTable power_on() {
    RuntimeWaitTable t{};
    t.reset_defaults();
    return t;
}

TEST(BusTiming, PlainBusKeepsTheDefaults) {
    PlainBus plain;
    EXPECT_TRUE(plain.keeps_timing_defaults());
    EXPECT_EQ(plain.access_cycles(0x08000000, 4, false), 1u);
    EXPECT_EQ(plain.wait_states(0x08000000, true, false), 0u);
    EXPECT_EQ(plain.prefetch_adjust(7, 0x08000000, true), 7u);
    auto bus = std::make_unique<GbaBus>();
    EXPECT_FALSE(bus->keeps_timing_defaults());
}

// At power-on a ROM halfword waits 4 cycles, or 2 when sequential, so a word costs (1 + 4) + (1 +
// 2) = 8. EWRAM waits 2 for each halfword, so a word costs 3 + 3 = 6.
TEST(BusTiming, ForwardsToTheTablesInForce) {
    auto bus = std::make_unique<GbaBus>();
    EXPECT_EQ(bus->waits, &bus->own_waits);
    EXPECT_TRUE(same_tables(bus->own_waits, power_on()));
    EXPECT_EQ(bus->access_cycles(0x08000000, 4, false), 8u);
    EXPECT_EQ(bus->access_cycles(0x02000000, 4, false), 6u);
    EXPECT_EQ(bus->wait_states(0x08000000, true, true), 2u);
    bus->write16(0x04000204, 0x4000);
    // The adjustment is returned as an unsigned number that may wrap: 0xFFFFFFFE stands for -2.
    // The call also changes state, moving prefetch_head to six bytes past the address given.
    const std::uint32_t got = bus->prefetch_adjust(4, 0x08000100, true);
    EXPECT_EQ(got, 0xFFFFFFFEu) << std::hex << "got 0x" << got;
    EXPECT_EQ(bus->waits->prefetch_head, 0x08000106u);
}

// The EWRAM wait count is 15 minus the low four bits of memory control's top byte: 0x0E gives 1,
// and a word then waits 2 * 1 + 1 = 3. Each step starts from the register value the previous one
// left.
TEST(BusTiming, RegistersRebuildTheTables) {
    auto bus = std::make_unique<GbaBus>();
    bus->write8(0x04000803, 0x0E);
    EXPECT_EQ(bus->waits->n16[2], 1) << "top byte of memory control";
    EXPECT_EQ(bus->waits->n32[2], 3);
    bus->write8(0x04000800, 0x00);
    EXPECT_EQ(bus->memory_control, 0x0E000000u);
    EXPECT_EQ(bus->waits->n16[2], 1) << "a low-byte write leaves the waits";
    bus->write16(0x04000802, 0x0F00);
    EXPECT_EQ(bus->waits->n16[2], 1) << "field 15 is refused";
    EXPECT_EQ(bus->memory_control, 0x0F000000u) << "but the register keeps it";
    // Field 13 is accepted again and gives 15 - 13 = 2 waits.
    bus->write32(0x04000800, 0x0D000020);
    EXPECT_EQ(bus->waits->n16[2], 2);

    // Bit 15 does not stick, so 0xC000 reads back as 0x4000; bit 14 is the prefetch switch.
    bus->write16(0x04000204, 0xC000);
    EXPECT_EQ(bus->read16(0x04000204), 0x4000);
    EXPECT_EQ(bus->waits->prefetch_enabled, 1u);
    // WAITCNT is assembled from two byte writes. Bits 2 and 3 of 0x17 hold 1, which selects 3
    // waits for the first ROM window, and 0x03 in the high byte clears the prefetch bit set above.
    bus->write8(0x04000204, 0x17);
    bus->write8(0x04000205, 0x03);
    EXPECT_EQ(bus->waits->n16[8], 3) << "WAITCNT 0x0317";
    EXPECT_EQ(bus->waits->prefetch_enabled, 0u);
    bus->write8(0x04000203, 0xFF); // IF: next to WAITCNT, not part of it
    EXPECT_EQ(bus->waits->n16[8], 3);
}

// The registers are poked directly, so no write handler runs and the tables stay stale until
// reapply_wait_states. It takes the ROM waits from WAITCNT (0x4317 here) but the EWRAM waits from
// n16[2], replacing the planted 99 with 3.
TEST(BusTiming, ReapplyAfterLoad) {
    auto bus = std::make_unique<GbaBus>();
    bus->io.regs[0x204] = 0x17;
    bus->io.regs[0x205] = 0x43;
    bus->own_waits.n16[2] = 1; // as a loaded payload leaves it
    bus->own_waits.n32[2] = 99;
    bus->reapply_wait_states();
    EXPECT_EQ(bus->own_waits.n16[8], 3);
    EXPECT_EQ(bus->own_waits.prefetch_enabled, 1u);
    EXPECT_EQ(bus->own_waits.n32[2], 3) << "EWRAM rebuilt from n16[2]";
    EXPECT_EQ(bus->own_waits.s32[2], 3);

    // Rebuilding from 0 would give 2 * 0 + 1 = 1, so the 3 shows that the entries were skipped.
    bus->own_waits.n16[2] = 0;
    bus->reapply_wait_states();
    EXPECT_EQ(bus->own_waits.n32[2], 3) << "0 in n16[2] leaves the entries";
}

// The global table and the bound bus are shared by the whole process, so each test starts and ends
// with defaults. TearDown unbinds before the reset, since unbinding copies the global back into
// the bus.
class Binding : public ::testing::Test {
protected:
    void SetUp() override { g_runtime_waits.reset_defaults(); }
    void TearDown() override {
        if (GbaBus::bound_bus() != nullptr)
            GbaBus::bound_bus()->bind_runtime_waits(nullptr);
        g_runtime_waits.reset_defaults();
    }
};

TEST_F(Binding, BoundTablesLiveInTheGlobal) {
    auto a = std::make_unique<GbaBus>();
    a->write16(0x04000204, 0x4317);
    a->bind_runtime_waits(&g_runtime_waits);
    EXPECT_EQ(GbaBus::bound_bus(), a.get());
    EXPECT_EQ(a->waits, &g_runtime_waits);
    EXPECT_EQ(g_runtime_waits.n16[8], 3) << "the bus's tables were copied in";
    a->write8(0x04000803, 0x0E);
    EXPECT_EQ(g_runtime_waits.n16[2], 1) << "writes land in the global while bound";
    EXPECT_EQ(a->own_waits.n16[2], 2) << "not in the bus's own copy";

    // own_waits still has 2 in n16[2], so a second copy into the global would undo the 1 written
    // there.
    a->bind_runtime_waits(&g_runtime_waits); // again: nothing moves
    EXPECT_EQ(g_runtime_waits.n16[2], 1);

    a->bind_runtime_waits(nullptr);
    EXPECT_EQ(GbaBus::bound_bus(), nullptr);
    EXPECT_EQ(a->waits, &a->own_waits);
    EXPECT_EQ(a->own_waits.n16[2], 1) << "unbinding takes the tables home";
    a->bind_runtime_waits(nullptr); // unbound already: nothing happens
    EXPECT_EQ(a->own_waits.n16[2], 1);
}

// On a takeover the global must be saved into the first bus before the second bus's tables
// overwrite it. The values show the order: a goes home with n16[8] at 3, from its WAITCNT write,
// and the global then holds b's untouched 4.
TEST_F(Binding, SecondBusTakesOverAndDestroyingItLeavesTheTables) {
    auto a = std::make_unique<GbaBus>();
    auto b = std::make_unique<GbaBus>();
    a->bind_runtime_waits(&g_runtime_waits);
    a->write16(0x04000204, 0x4317); // lands in the global
    b->write8(0x04000803, 0x0E);    // b's own tables

    b->bind_runtime_waits(&g_runtime_waits);
    EXPECT_EQ(GbaBus::bound_bus(), b.get());
    EXPECT_EQ(a->waits, &a->own_waits) << "the first bus is sent home";
    EXPECT_EQ(a->own_waits.n16[8], 3) << "with the tables it had in the global";
    EXPECT_EQ(a->own_waits.prefetch_enabled, 1u);
    EXPECT_EQ(g_runtime_waits.n16[8], 4) << "the global now holds the second bus's";
    EXPECT_EQ(g_runtime_waits.n16[2], 1);

    // Destruction differs from unbinding: only the binding is cleared, and the global keeps the
    // values it had.
    b.reset();
    EXPECT_EQ(GbaBus::bound_bus(), nullptr) << "destroying the bound bus clears the binding";
    EXPECT_EQ(g_runtime_waits.n16[2], 1) << "and leaves its tables in the global";
    a.reset(); // an unbound bus going away touches nothing
    EXPECT_EQ(g_runtime_waits.n16[2], 1);
}

// The destructor must clear the binding only when the dying bus is the bound one.
TEST_F(Binding, DestroyingAnUnboundBusKeepsTheBinding) {
    auto a = std::make_unique<GbaBus>();
    auto b = std::make_unique<GbaBus>();
    b->bind_runtime_waits(&g_runtime_waits);
    a.reset();
    EXPECT_EQ(GbaBus::bound_bus(), b.get());
}

} // namespace
} // namespace gba
