// The software BIOS as the runtime runs it: selected by the backend mode, on
// g_cpu, through the translated-code bus functions on a real bus, its cost
// charged through runtime_tick.
#include "runtime/bios_hle/runtime_hooks.hpp"

#include "bios_test_memory.hpp"
#include "gba/bus/bus.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/bios_hle/bios_hle.hpp"
#include "runtime/catchup/catch_up.hpp"

#include "bios_golden_param.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using halvane::test::BiosGoldenCase;
using halvane::test::BiosTestMemory;

constexpr std::uint32_t kPc = 0x08000104; // after a SWI in ROM code

// The byte of EWRAM, IWRAM or VRAM at a guest address, mirrors excluded; null elsewhere.
std::uint8_t* ram_byte(gba::GbaBus& bus, std::uint32_t a) {
    if (a - 0x02000000u < gba::kEwramSize)
        return &bus.ewram[a - 0x02000000u];
    if (a - 0x03000000u < gba::kIwramSize)
        return &bus.iwram[a - 0x03000000u];
    if (a - 0x06000000u < gba::kVramSize)
        return &bus.vram[a - 0x06000000u];
    return nullptr;
}

// The bus's RAMs laid over `like` (same regions): the IO region keeps `like`'s
// bytes except at `io_addresses`, which are read back from the bus.
BiosTestMemory bus_image(gba::GbaBus& bus, const BiosTestMemory& like,
                         const std::vector<std::uint32_t>& io_addresses) {
    BiosTestMemory got = like;
    for (const auto& region : like.regions()) {
        for (std::uint32_t i = 0; i < region.bytes.size(); ++i) {
            if (const std::uint8_t* b = ram_byte(bus, region.base + i))
                *got.byte(region.base + i) = *b;
        }
    }
    for (std::uint32_t a : io_addresses)
        *got.byte(a) = bus.read8(a);
    return got;
}

bool all_zero(const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

// A fresh real bus attached for each test, g_cpu in System mode after a SWI in
// ROM. Speculative mode makes runtime_tick add every charge to
// g_runtime_speculative_cycles and step nothing, so the count is the cost.
class BiosHleRuntime : public testing::Test {
protected:
    void SetUp() override { reset_machine(); }
    void TearDown() override {
        bios_hle_set_mode(halvane::bios_hle::kBackendTranslated);
        halvane::runtime_reset_for_tests();
    }

    // Detaches and drops the old bus before a fresh one is attached.
    void reset_machine() {
        halvane::runtime_reset_for_tests();
        bios_hle_set_mode(halvane::bios_hle::kBackendTranslated);
        bus.reset();
        bus = std::make_unique<gba::GbaBus>();
        runtime_attach_bus(bus.get());
        for (std::uint32_t i = 0; i < 15; ++i)
            g_cpu.R[i] = 0xA0000000u + i;
        g_cpu.R[15] = kPc;
        g_cpu.cpsr = 0x1F;
        for (std::uint32_t i = 0; i < 6; ++i) {
            g_cpu.r13_bank[i] = 0xB0000000u + i;
            g_cpu.r14_bank[i] = 0xC0000000u + i;
            g_cpu.spsr_bank[i] = 0xD0000000u + i;
        }
        g_runtime_speculative = 1;
    }

    static std::uint64_t charged() {
        return static_cast<std::uint64_t>(g_runtime_speculative_cycles);
    }

    // Lines naming every field of g_cpu that differs from `expected`; "" when equal.
    static std::string cpu_differences(const GbaCpuState& expected) {
        std::string out;
        auto field = [&](const char* name, int i, std::uint32_t e, std::uint32_t g) {
            if (e == g)
                return;
            char line[96];
            std::snprintf(line, sizeof line, "  %s[%d]: expected 0x%08X, got 0x%08X\n", name, i,
                          static_cast<unsigned>(e), static_cast<unsigned>(g));
            out += line;
        };
        for (int i = 0; i < 16; ++i)
            field("R", i, expected.R[i], g_cpu.R[i]);
        field("cpsr", 0, expected.cpsr, g_cpu.cpsr);
        for (int i = 0; i < 6; ++i) {
            field("r13_bank", i, expected.r13_bank[i], g_cpu.r13_bank[i]);
            field("r14_bank", i, expected.r14_bank[i], g_cpu.r14_bank[i]);
            field("spsr_bank", i, expected.spsr_bank[i], g_cpu.spsr_bank[i]);
        }
        for (int i = 0; i < 5; ++i) {
            field("usr_r8_r12", i, expected.usr_r8_r12[i], g_cpu.usr_r8_r12[i]);
            field("fiq_r8_r12", i, expected.fiq_r8_r12[i], g_cpu.fiq_r8_r12[i]);
        }
        return out;
    }

    std::unique_ptr<gba::GbaBus> bus;
};

TEST_F(BiosHleRuntime, ModeSelectsTheHookAndNamesTheBackend) {
    struct Case {
        std::uint32_t mode;
        bool hook;
        const char* name;
    };
    const Case cases[] = {
        {1, true, "HLE (with LLE fallback)"},
        {0, false, "LLE (recompiled BIOS)"},
        {1, true, "HLE (with LLE fallback)"},
        {2, false, "unknown"},
    };
    for (const Case& c : cases) {
        bios_hle_set_mode(c.mode);
        EXPECT_EQ(bios_hle_mode(), c.mode);
        EXPECT_EQ(g_runtime_swi_hook != nullptr, c.hook) << "hook after mode " << c.mode;
        EXPECT_STREQ(bios_backend_name(bios_hle_mode()), c.name) << "mode " << c.mode;
    }
}

TEST_F(BiosHleRuntime, DeclinedNumbersChangeAndChargeNothing) {
    bios_hle_set_mode(halvane::bios_hle::kBackendSoftware);
    ASSERT_NE(g_runtime_swi_hook, nullptr);
    const GbaCpuState before = g_cpu;
    for (std::uint32_t n : {0x00u, 0x01u, 0x02u, 0x03u, 0x04u, 0x05u, 0x1Au, 0x1Bu, 0x1Cu, 0x1Du,
                            0x1Eu, 0x20u, 0xFFu}) {
        EXPECT_EQ(g_runtime_swi_hook(n), 0) << "SWI 0x" << std::hex << n << " taken";
        EXPECT_EQ(bios_hle_swi(n), 0u) << "SWI 0x" << std::hex << n << " taken";
        EXPECT_EQ(cpu_differences(before), "") << "after SWI 0x" << std::hex << n;
        EXPECT_EQ(charged(), 0u) << "after SWI 0x" << std::hex << n;
    }
    EXPECT_TRUE(all_zero(bus->ewram, gba::kEwramSize) && all_zero(bus->iwram, gba::kIwramSize));
}

// A call it takes leaves the BIOS latch as the BIOS's own SWI return does, so
// BIOS reads from outside see the same word with either backend.
TEST_F(BiosHleRuntime, TakenCallLeavesTheLatchOfASwiReturn) {
    bios_hle_set_mode(halvane::bios_hle::kBackendSoftware);
    bus->bios_latch = 0xE129F000;
    ASSERT_EQ(g_runtime_swi_hook(0x1F + 1), 0);
    EXPECT_EQ(bus->bios_latch, 0xE129F000u) << "a declined call ran no BIOS code";
    g_cpu.R[0] = 16;
    ASSERT_NE(g_runtime_swi_hook(0x08), 0) << "Sqrt";
    EXPECT_EQ(bus->bios_latch, 0xE3A02004u) << "got 0x" << std::hex << bus->bios_latch;
}

TEST_F(BiosHleRuntime, ResetRegistersGivesTheBootedStateOnTheBus) {
    const std::uint8_t pattern[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(&bus->iwram[0x7FF8], pattern, sizeof pattern);
    GbaCpuState expected = g_cpu;
    for (int i = 0; i < 13; ++i)
        expected.R[i] = 0;
    expected.R[13] = 0x03007F00;
    expected.R[14] = 0;
    expected.R[15] = 0x08000000;
    expected.cpsr = 0x1F;
    expected.r13_bank[0] = 0x03007F00;
    expected.r13_bank[2] = 0x03007FA0;
    expected.r13_bank[3] = 0x03007FE0;
    expected.r14_bank[2] = 0;
    expected.r14_bank[3] = 0;

    bus->bios_latch = 0;
    bios_hle_reset_registers(0x08000000);

    EXPECT_EQ(cpu_differences(expected), "");
    // BIOS reads from the cartridge see what they see after the BIOS's own boot.
    EXPECT_EQ(bus->bios_latch, 0xE129F000u) << "got 0x" << std::hex << bus->bios_latch;
    const std::uint8_t want[8] = {1, 2, 3, 4, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(bus->iwram[0x7FF8 + i], want[i]) << "IWRAM byte 0x" << std::hex << 0x7FF8 + i;
    EXPECT_EQ(charged(), 0u);
}

TEST_F(BiosHleRuntime, MalformedStreamsEndPromptlyAndWriteOnlyTheirOutput) {
    constexpr std::uint32_t kSrc = 0x02000000;
    struct Case {
        const char* what;
        std::uint32_t swi;
        std::vector<std::uint8_t> stream;
        std::uint32_t dst;
        std::uint32_t written; // bytes from dst that may change
        std::array<std::uint32_t, 2> r0_r1;
        std::uint64_t cycles;
    };
    const Case cases[] = {
        // Every node offset 0 and no leaf flag: the descent leaves the one-byte table.
        {"huffman tree without leaves",
         0x13,
         {0x28, 0x00, 0x01, 0x00, 0x01},
         0x02001000,
         0,
         {kSrc + 12, 0x02001000},
         45},
        // Distance 4096 from 0x02000800 reads below EWRAM, where the bus has nothing.
        {"lz77 wram reference below the region",
         0x11,
         {0x10, 0x12, 0x00, 0x00, 0x80, 0xFF, 0xFF},
         0x02000800,
         18,
         {kSrc + 7, 0x02000812},
         246},
        // Distance 16 from the start of VRAM reads the palette's last mirror.
        {"lz77 vram reference below the region",
         0x12,
         {0x10, 0x12, 0x00, 0x00, 0x80, 0xF0, 0x0F},
         0x06000000,
         18,
         {kSrc + 7, 0x06000012},
         318},
    };
    for (const Case& c : cases) {
        reset_machine();
        bios_hle_set_mode(halvane::bios_hle::kBackendSoftware);
        std::memcpy(bus->ewram, c.stream.data(), c.stream.size());
        for (std::uint32_t i = 0; i < c.written + 2; ++i)
            *ram_byte(*bus, c.dst + i) = 0xEE;
        const BiosTestMemory before = bus_image(*bus, BiosTestMemory(), {});
        g_cpu.R[0] = kSrc;
        g_cpu.R[1] = c.dst;
        ASSERT_EQ(g_runtime_swi_hook(c.swi), 1) << c.what;
        EXPECT_EQ(g_cpu.R[0], c.r0_r1[0]) << c.what << ": R0";
        EXPECT_EQ(g_cpu.R[1], c.r0_r1[1]) << c.what << ": R1";
        EXPECT_EQ(charged(), c.cycles) << c.what << ": cycles";
        BiosTestMemory expected = before;
        const BiosTestMemory after = bus_image(*bus, before, {});
        for (std::uint32_t i = 0; i < c.written; ++i)
            *expected.byte(c.dst + i) = *ram_byte(*bus, c.dst + i);
        EXPECT_EQ(halvane::test::memory_differences(expected, after), "")
            << c.what << ": bytes changed outside the output";
        EXPECT_TRUE(all_zero(bus->palette, gba::kPaletteSize) && all_zero(bus->oam, gba::kOamSize))
            << c.what << ": palette or OAM written";
    }
}

TEST_F(BiosHleRuntime, LargestHeaderSizeRunsThroughTheRamMirrorsAndStops) {
    // 16 MiB - 1 of zero literals from 16 bytes before the end of EWRAM: the
    // output wraps through EWRAM's mirrors and on into IWRAM's, overwriting
    // the stream's own header on the way; nothing else is reached.
    constexpr std::uint32_t kSrc = 0x02000000, kDst = 0x0203FFF0;
    constexpr std::uint64_t kSize = 0xFFFFFF;
    const std::uint8_t header[4] = {0x10, 0xFF, 0xFF, 0xFF};
    std::memcpy(bus->ewram, header, sizeof header);
    std::memset(bus->vram, 0x5A, gba::kVramSize);
    bios_hle_set_mode(halvane::bios_hle::kBackendSoftware);
    g_cpu.R[0] = kSrc;
    g_cpu.R[1] = kDst;
    ASSERT_EQ(g_runtime_swi_hook(0x11), 1);
    EXPECT_EQ(charged(), 20 + 14 * ((kSize + 7) / 8) + 32 * kSize);
    EXPECT_EQ(g_cpu.R[0], kSrc + 4 + (kSize + 7) / 8 + kSize);
    EXPECT_EQ(g_cpu.R[1], kDst + kSize);
    EXPECT_EQ(g_cpu.R[3], 0u);
    EXPECT_TRUE(all_zero(bus->ewram, gba::kEwramSize)) << "EWRAM keeps a nonzero byte";
    EXPECT_TRUE(all_zero(bus->iwram, gba::kIwramSize)) << "IWRAM keeps a nonzero byte";
    bool vram_kept = true;
    for (std::uint32_t i = 0; i < gba::kVramSize; ++i)
        vram_kept = vram_kept && bus->vram[i] == 0x5A;
    EXPECT_TRUE(vram_kept) << "VRAM written";
    EXPECT_TRUE(all_zero(bus->palette, gba::kPaletteSize) && all_zero(bus->oam, gba::kOamSize));
    EXPECT_EQ(bus->unmapped_count, 0u);
}

class BiosHleRuntimeGolden : public BiosHleRuntime,
                             public testing::WithParamInterface<BiosGoldenCase> {};

TEST_P(BiosHleRuntimeGolden, MatchesThroughTheHookOnARealBus) {
    const BiosGoldenCase& c = GetParam();
    BiosTestMemory expected;
    std::vector<std::uint32_t> io_addresses;
    for (const auto& block : c.memory_in) {
        ASSERT_TRUE(expected.load(block.address, block.bytes)) << c.name << ": input outside";
        for (std::uint32_t i = 0; i < block.bytes.size(); ++i) {
            const std::uint32_t a = block.address + i;
            if (std::uint8_t* b = ram_byte(*bus, a)) {
                *b = block.bytes[i];
            } else {
                bus_write_u8(a, block.bytes[i]);
                io_addresses.push_back(a);
            }
        }
    }
    for (const auto& block : c.memory_out) {
        ASSERT_TRUE(expected.load(block.address, block.bytes)) << c.name << ": output outside";
        for (std::uint32_t i = 0; i < block.bytes.size(); ++i)
            if (ram_byte(*bus, block.address + i) == nullptr)
                io_addresses.push_back(block.address + i);
    }
    GbaCpuState expected_cpu = g_cpu;
    for (int i = 0; i < 4; ++i) {
        g_cpu.R[i] = c.regs_in[i];
        expected_cpu.R[i] = c.regs_out[i];
    }
    const std::uint64_t unmapped_before = bus->unmapped_count;

    bios_hle_set_mode(halvane::bios_hle::kBackendSoftware);
    ASSERT_NE(g_runtime_swi_hook, nullptr);
    ASSERT_EQ(g_runtime_swi_hook(c.swi), 1)
        << c.name << ": SWI 0x" << std::hex << c.swi << " declined";

    EXPECT_EQ(cpu_differences(expected_cpu), "") << c.name << ": registers";
    EXPECT_EQ(charged(), c.cycles) << c.name << ": cycles charged through runtime_tick";
    const std::string diff =
        halvane::test::memory_differences(expected, bus_image(*bus, expected, io_addresses));
    EXPECT_TRUE(diff.empty()) << c.name << ": memory differs\n" << diff;
    EXPECT_TRUE(all_zero(bus->palette, gba::kPaletteSize) && all_zero(bus->oam, gba::kOamSize))
        << c.name << ": palette or OAM written";
    EXPECT_EQ(bus->unmapped_count, unmapped_before) << c.name << ": unmapped accesses";
}

INSTANTIATE_TEST_SUITE_P(Table, BiosHleRuntimeGolden,
                         testing::ValuesIn(halvane::test::bios_golden_cases()),
                         halvane::test::bios_golden_case_name);

} // namespace
