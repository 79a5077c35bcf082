// Our own BIOS run by the reference interpreter on the real bus: every golden
// call vector is entered through a SWI instruction of a caller in the
// cartridge, the way the processor takes the exception, and must return to
// the caller with the golden registers and memory, everything else untouched.
#include "armv4t/bare_machine.hpp"
#include "gba/bios_image.hpp"
#include "support/bios_files.hpp"
#include "support/bios_golden.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace halvane::test {
void PrintTo(const BiosGoldenCase& c, std::ostream* os) {
    *os << c.name;
}
} // namespace halvane::test

namespace {

using halvane::test::BareMachine;
using halvane::test::BiosGoldenCase;

constexpr std::uint32_t kRom = 0x08000000;
// The caller's stack and the BIOS's own: writes below these are the calls' scratch.
constexpr std::uint32_t kStackLow = 0x03007C00;
constexpr std::uint32_t kStackHigh = 0x03008000;
constexpr std::uint64_t kStepLimit = 4'000'000;

std::string hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

struct Caller {
    const char* name;
    bool thumb;
    std::uint8_t mode;
    std::uint8_t flags; // N Z C V and I as the caller runs
};

void PrintTo(const Caller& c, std::ostream* os) {
    *os << c.name;
}

const Caller kCallers[] = {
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
        {"IO", 0x04000000, bus.io.regs, gba::GbaIo::kSize},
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

// The caller: its SWI, then a branch to itself where the call returns.
std::vector<std::uint8_t> caller_rom(std::uint32_t swi) {
    std::vector<std::uint8_t> rom(64, 0);
    auto put32 = [&](std::uint32_t at, std::uint32_t w) {
        for (int i = 0; i < 4; ++i)
            rom[at + i] = static_cast<std::uint8_t>(w >> (8 * i));
    };
    put32(0x00, 0xEF000000u | (swi << 16)); // ARM: swi #n << 16
    put32(0x04, 0xEAFFFFFEu);               // b .
    put32(0x10, 0xE7FEDF00u | swi);         // Thumb: swi #n; b .
    return rom;
}

class OwnBiosCall : public testing::TestWithParam<std::tuple<BiosGoldenCase, Caller>> {
protected:
    void SetUp() override {
        HALVANE_REQUIRE_BIOS_IMAGE();
        std::string error;
        ASSERT_TRUE(bios_.load(halvane::test::bios_image_path(), "", &error)) << error;
    }

    gba::BiosImage bios_;
};

std::uint8_t* backing(std::vector<Region>& regions, std::uint32_t address) {
    for (auto& r : regions)
        if (address >= r.base && address - r.base < r.size)
            return r.bytes + (address - r.base);
    return nullptr;
}

TEST_P(OwnBiosCall, GivesTheGoldenRegistersAndMemory) {
    const auto& [c, caller] = GetParam();
    auto machine = std::make_unique<BareMachine>();
    machine->load_rom(caller_rom(c.swi));
    gba::GbaBus& bus = machine->bus();
    bus.bios = &bios_;
    std::vector<Region> regions = regions_of(bus);

    for (const auto& block : c.memory_in)
        for (std::size_t i = 0; i < block.bytes.size(); ++i) {
            std::uint8_t* p = backing(regions, block.address + static_cast<std::uint32_t>(i));
            ASSERT_NE(p, nullptr) << c.name << ": input at " << hex(block.address);
            *p = block.bytes[i];
        }
    std::vector<std::vector<std::uint8_t>> expected;
    for (const auto& r : regions)
        expected.emplace_back(r.bytes, r.bytes + r.size);
    for (const auto& block : c.memory_out)
        for (std::size_t i = 0; i < block.bytes.size(); ++i) {
            std::uint32_t a = block.address + static_cast<std::uint32_t>(i);
            bool placed = false;
            for (std::size_t k = 0; k < regions.size(); ++k)
                if (a >= regions[k].base && a - regions[k].base < regions[k].size) {
                    expected[k][a - regions[k].base] = block.bytes[i];
                    placed = true;
                }
            ASSERT_TRUE(placed) << c.name << ": output at " << hex(a);
        }

    armv4t::CpuState& cpu = machine->cpu;
    cpu.write_cpsr(caller.mode); // banks in the caller's R13, R14 and SPSR
    cpu.flags = caller.flags;
    cpu.spsr[cpu.current_bank()] = 0x3000001Fu;
    for (int i = 0; i < 15; ++i)
        if (i != 13)
            cpu.r[i] = 0x01010101u * static_cast<std::uint32_t>(i + 0x40);
    for (int i = 0; i < 4; ++i)
        cpu.r[i] = c.regs_in[i];
    const std::uint32_t swi_at = caller.thumb ? kRom + 0x10 : kRom;
    const std::uint32_t resume = swi_at + (caller.thumb ? 2 : 4);
    cpu.r[15] = swi_at;
    if (caller.thumb) {
        cpu.flags |= armv4t::kFlagT;
        cpu.thumb = 1;
    }
    const armv4t::CpuState before = cpu;
    const std::uint32_t caller_cpsr = cpu.packed_cpsr();
    const std::uint32_t caller_spsr = cpu.spsr[cpu.current_bank()];

    // The caller's SWI, and the exception entry the processor makes for it.
    ASSERT_EQ(machine->step(), armv4t::StepResult::SoftwareInterrupt)
        << "caller's instruction at " << hex(swi_at);
    cpu.enter_swi(resume);

    std::uint64_t steps = 0;
    while (!(cpu.r[15] == resume && cpu.current_mode() == caller.mode)) {
        ASSERT_LT(steps, kStepLimit)
            << c.name << ": no return to " << hex(resume) << ", R15 " << hex(cpu.r[15]);
        const std::uint32_t pc = cpu.r[15];
        armv4t::StepResult result = machine->step();
        ASSERT_TRUE(result != armv4t::StepResult::SoftwareInterrupt &&
                    result != armv4t::StepResult::Undefined &&
                    result != armv4t::StepResult::NotImplemented)
            << c.name << ": " << armv4t::step_result_name(result) << " at " << hex(pc);
        ++steps;
    }

    EXPECT_EQ(hex(cpu.packed_cpsr()), hex(caller_cpsr)) << c.name << ": CPSR after the return";
    EXPECT_EQ(hex(cpu.spsr[cpu.current_bank()]), hex(caller_spsr)) << c.name << ": caller's SPSR";
    for (int i = 0; i < 15; ++i) {
        const std::uint32_t want = i < 4 ? c.regs_out[i] : before.r[i];
        EXPECT_EQ(hex(cpu.r[i]), hex(want)) << c.name << ": R" << i;
    }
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
