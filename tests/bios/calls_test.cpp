// Our own BIOS run by the reference interpreter on the real bus: every golden
// call vector is entered through a SWI instruction of a caller in the
// cartridge, the way the processor takes the exception, and must return to
// the caller with the golden registers and memory, everything else untouched.
#include "bios/bios_runner.hpp"
#include "support/bios_files.hpp"
#include "support/bios_golden.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace halvane::test {
void PrintTo(const BiosGoldenCase& c, std::ostream* os) {
    *os << c.name;
}
void PrintTo(const BiosCaller& c, std::ostream* os) {
    *os << c.name;
}
} // namespace halvane::test

namespace {

using halvane::test::BiosCaller;
using halvane::test::BiosGoldenCase;
using halvane::test::OwnBiosRunner;

// The caller's stack and the BIOS's own: writes below these are the calls' scratch.
constexpr std::uint32_t kStackLow = 0x03007C00;
constexpr std::uint32_t kStackHigh = 0x03008000;

std::string hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

const BiosCaller kCallers[] = {
    {"arm", false, armv4t::kModeSystem, armv4t::kFlagN | armv4t::kFlagC},
    {"thumb", true, armv4t::kModeSystem, armv4t::kFlagZ | armv4t::kFlagV},
    {"arm_irq_mode", false, armv4t::kModeIrq, armv4t::kFlagI | armv4t::kFlagC},
};

// One memory the calls may touch, with its bus address range.
struct Region {
    const char* name;
    std::uint32_t base;
    std::uint8_t* bytes;
    std::uint32_t size;
};

std::vector<Region> regions_of(gba::GbaBus& bus) {
    return {
        {"EWRAM", 0x02000000, bus.ewram, gba::kEwramSize},
        {"IWRAM", 0x03000000, bus.iwram, gba::kIwramSize},
        {"IO", 0x04000000, bus.io.regs, gba::kRegBlockSize},
        {"palette", 0x05000000, bus.palette, gba::kPaletteSize},
        {"VRAM", 0x06000000, bus.vram, gba::kVramSize},
        {"OAM", 0x07000000, bus.oam, gba::kOamSize},
    };
}

// Whether a difference at `address` is outside what the golden table covers:
// stack scratch and the display status the bare machine's timing moves.
bool ignored(std::uint32_t address) {
    if (address >= kStackLow && address < kStackHigh)
        return true;
    return address >= 0x04000004 && address < 0x04000008;
}

class OwnBiosCall : public testing::TestWithParam<std::tuple<BiosGoldenCase, BiosCaller>> {
protected:
    void SetUp() override {
        HALVANE_REQUIRE_BIOS_IMAGE();
        std::string error;
        ASSERT_TRUE(runner_.load(&error)) << error;
    }

    OwnBiosRunner runner_;
};

std::uint8_t* backing(std::vector<Region>& regions, std::uint32_t address) {
    for (auto& r : regions)
        if (address >= r.base && address - r.base < r.size)
            return r.bytes + (address - r.base);
    return nullptr;
}

TEST_P(OwnBiosCall, GivesTheGoldenRegistersAndMemory) {
    const auto& [c, caller] = GetParam();
    gba::GbaBus& bus = runner_.machine().bus();
    std::vector<Region> regions = regions_of(bus);

    for (const auto& block : c.memory_in)
        for (std::size_t i = 0; i < block.bytes.size(); ++i) {
            std::uint8_t* p = backing(regions, block.address + static_cast<std::uint32_t>(i));
            ASSERT_NE(p, nullptr) << c.name << ": input at " << hex(block.address);
            *p = block.bytes[i];
        }
    // The same memories as they must be afterwards.
    std::vector<std::vector<std::uint8_t>> expected;
    expected.reserve(regions.size());
    std::vector<Region> expected_regions = regions;
    for (auto& r : expected_regions) {
        expected.emplace_back(r.bytes, r.bytes + r.size);
        r.bytes = expected.back().data();
    }
    for (const auto& block : c.memory_out)
        for (std::size_t i = 0; i < block.bytes.size(); ++i) {
            std::uint8_t* p =
                backing(expected_regions, block.address + static_cast<std::uint32_t>(i));
            ASSERT_NE(p, nullptr) << c.name << ": output at " << hex(block.address);
            *p = block.bytes[i];
        }

    std::array<std::uint32_t, 4> regs = c.regs_in;
    const std::string failure = runner_.call(c.swi, caller, regs);
    ASSERT_EQ(failure, "") << c.name;

    const armv4t::CpuState& cpu = runner_.machine().cpu;
    const armv4t::CpuState& before = runner_.caller_state();
    const std::uint32_t caller_cpsr = before.packed_cpsr();
    const std::uint32_t caller_spsr = before.spsr[before.current_bank()];
    EXPECT_EQ(hex(cpu.packed_cpsr()), hex(caller_cpsr)) << c.name << ": CPSR after the return";
    EXPECT_EQ(hex(cpu.spsr[cpu.current_bank()]), hex(caller_spsr)) << c.name << ": caller's SPSR";
    for (int i = 0; i < 15; ++i) {
        const std::uint32_t want = i < 4 ? c.regs_out[i] : before.r[i];
        EXPECT_EQ(hex(cpu.r[i]), hex(want)) << c.name << ": R" << i;
    }
    // The stacks the call used are balanced again.
    auto sp_of = [](const armv4t::CpuState& state, std::uint8_t mode) {
        const std::uint8_t bank = armv4t::bank_of_mode(mode);
        return state.current_bank() == bank ? state.r[13] : state.banked_r13[bank];
    };
    for (std::uint8_t mode : {armv4t::kModeSystem, armv4t::kModeSupervisor})
        EXPECT_EQ(hex(sp_of(cpu, mode)), hex(sp_of(before, mode)))
            << c.name << ": R13 of mode " << hex(mode);
    for (std::size_t k = 0; k < regions.size(); ++k) {
        int shown = 0;
        for (std::uint32_t off = 0; off < regions[k].size && shown < 8; ++off) {
            const std::uint32_t a = regions[k].base + off;
            if (ignored(a) || regions[k].bytes[off] == expected[k][off])
                continue;
            ADD_FAILURE() << c.name << ": " << regions[k].name << " byte at " << hex(a)
                          << " expected " << int(expected[k][off]) << ", got "
                          << int(regions[k].bytes[off]);
            ++shown;
        }
    }
}

std::string case_name(const testing::TestParamInfo<OwnBiosCall::ParamType>& info) {
    std::string name = std::to_string(info.index) + "_" + std::get<1>(info.param).name + "_";
    for (const char* p = std::get<0>(info.param).name; *p != '\0'; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Golden, OwnBiosCall,
                         testing::Combine(testing::ValuesIn(halvane::test::bios_golden_cases()),
                                          testing::ValuesIn(kCallers)),
                         case_name);

} // namespace
