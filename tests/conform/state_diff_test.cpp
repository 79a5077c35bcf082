// The whole-machine comparison names where two machines first differ: each
// case changes one field of a machine and expects its section and field.
#include <cstring>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/state/snapshot.hpp"
#include "support/state_diff.hpp"

namespace halvane::test {
namespace {

// The registers are not part of a Machine: g_cpu is process-wide, so a test must zero it before it
// builds one. The clock starts at 1000, which is the 0x3E8 on the left of the META case.
struct Machine {
    std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
    std::unique_ptr<gba::GbaPpu> ppu = std::make_unique<gba::GbaPpu>();
    std::uint64_t cycles = 1000;

    // Reads the devices through the pointers at the moment of the call and returns the bytes by
    // value, so a snapshot taken earlier keeps the old state when a field is changed afterwards.
    std::vector<std::uint8_t> state() {
        SnapshotSources sources;
        sources.bus = bus.get();
        sources.ppu = ppu.get();
        sources.cycles = &cycles;
        std::vector<std::uint8_t> out;
        std::string error;
        EXPECT_TRUE(snapshot_write(&out, sources, &error)) << error;
        return out;
    }
};

TEST(StateDifference, NamesTheFirstDifferingSectionAndField) {
    struct Case {
        const char* what;
        std::function<void(Machine&)> change;
        const char* expect;
    };
    // Each expected string is section, field, index in hex, then the value before and the value
    // after. The clock going from 1000 to 1001 reads 0x3E8 / 0x3E9.
    const Case cases[] = {
        {"a register", [](Machine&) { g_cpu.R[3] = 7; }, "CPU0 R[0x3]: 0x0 / 0x7"},
        {"a banked SPSR", [](Machine&) { g_cpu.spsr_bank[2] = 0x1F; },
         "CPU0 SPSR bank[0x2]: 0x0 / 0x1F"},
        {"an IWRAM byte", [](Machine& m) { m.bus->iwram[0x123] = 0x5A; },
         "BUS0 IWRAM[0x123]: 0x0 / 0x5A"},
        {"an IO register", [](Machine& m) { m.bus->io.regs[0x102] = 0x80; },
         "IO_0 register[0x102]: 0x0 / 0x80"},
        {"a timer's counter", [](Machine& m) { m.bus->io.timer_counter[1] = 0x1234; },
         "IO_0 timer_counter[0x1]: 0x0 / 0x1234"},
        {"a DMA's source", [](Machine& m) { m.bus->io.dma_src[3] = 0x08000010; },
         "IO_0 dma_src[0x3]: 0x0 / 0x8000010"},
        {"the sound ring's read index", [](Machine& m) { m.bus->apu.ring_read = 5; },
         "AUD0 ring read: 0x0 / 0x5"},
        {"the picture's line", [](Machine& m) { m.ppu->line = 9; }, "PPU0 line: 0x0 / 0x9"},
        {"the cycle clock", [](Machine& m) { m.cycles = 1001; }, "META cycles: 0x3E8 / 0x3E9"},
    };
    for (const Case& c : cases) {
        // A new Machine does not clear g_cpu, and the register cases expect 0x0 as the old value.
        std::memset(&g_cpu, 0, sizeof g_cpu);
        Machine m;
        const std::vector<std::uint8_t> before = m.state();
        // Equal snapshots must give an empty string, or the text below might not come from the
        // change.
        EXPECT_EQ(first_state_difference(before, before), "") << c.what;
        c.change(m);
        EXPECT_EQ(first_state_difference(before, m.state()), c.expect) << c.what;
    }
    std::memset(&g_cpu, 0, sizeof g_cpu);
}

// Of two differences, the one in the earlier section is named.
TEST(StateDifference, TheEarlierSectionFirst) {
    std::memset(&g_cpu, 0, sizeof g_cpu);
    Machine m;
    const std::vector<std::uint8_t> before = m.state();
    // The dot is changed first and the reload second, yet the reload is expected: the order of the
    // sections decides, not the order of the changes.
    m.ppu->dot = 3;
    m.bus->io.timer_reload[0] = 2;
    EXPECT_EQ(first_state_difference(before, m.state()), "IO_0 timer_reload[0x0]: 0x0 / 0x2");
}

} // namespace
} // namespace halvane::test
