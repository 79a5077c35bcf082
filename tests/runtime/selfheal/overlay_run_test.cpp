// The test image's two functions, emitted and compiled into overlay objects
// at build time, loaded and run on g_cpu: each must do what the interpreter
// does from the same state (registers, memory, cycle clock), and a yield
// thrown by a runtime function they call must reach the host's catch.
#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/dispatch_yield.hpp"
#include "runtime/abi/fast_gate.h"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/call_stack/call_stack.hpp"
#include "runtime/selfheal/overlay.hpp"
#include "runtime/selfheal/self_heal.hpp"
#include "support/temp_dir.hpp"

#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

namespace {

using halvane::test::TempDir;

// The low five bits of CPSR, the System mode number. start() adds the Thumb bit for the Thumb case
// and leaves every other bit clear, so both runs begin with zero condition flags.
constexpr std::uint32_t kSystem = 0x1F;
// An address inside IWRAM, so what a function pushes shows up in the IWRAM comparison.
constexpr std::uint32_t kStack = 0x03007F00;
constexpr std::uint32_t kHostReturn = 0x08000F00; // on the call-return stack, never run

struct Function {
    const char* name;
    const char* object;
    std::uint32_t pc;
    bool thumb;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Function. Without it a failing case would print the raw bytes of the struct.
void PrintTo(const Function& f, std::ostream* os) {
    *os << f.name;
}

// Each pc must be the address its object was emitted for. It stays even for Thumb; the mode
// travels in the flag, not in bit 0.
const Function kFunctions[] = {
    {"thumb", OVLSRC_OVERLAY_THUMB, 0x08000100, true},
    {"arm", OVLSRC_OVERLAY_ARM, 0x08000200, false},
};

// A full copy, not a view, because the second run overwrites g_cpu and the same bus memory before
// the two are compared.
struct Snapshot {
    GbaCpuState cpu{};
    std::uint64_t cycles = 0;
    std::vector<std::uint8_t> ewram, iwram;
};

class OverlayRun : public ::testing::TestWithParam<Function> {
protected:
    void SetUp() override {
        halvane::runtime_reset_for_tests();
        rom = halvane::test::read_file(OVLSRC_IMAGE);
        ASSERT_FALSE(rom.empty()) << "cannot read " << OVLSRC_IMAGE;
        bus = std::make_unique<gba::GbaBus>();
        // The bus is handed a bare pointer into rom. The vector is declared before bus, so it is
        // destroyed after it, and it must not be resized once attached.
        bus->rom = rom.data();
        bus->rom_size = rom.size();
        bus->rom_remap.rom_size = rom.size();
        runtime_attach_bus(bus.get());
        bus->io.ppu = &ppu;
        runtime_attach_ppu(&ppu); // with a picture chip attached, charges reach the clock
        // The table has to be filled before its address goes to the loader below.
        self_heal_fill_overlay_callbacks();

        const std::string copy = dir.file("overlay.so");
        std::filesystem::copy_file(GetParam().object, copy);
        std::string error;
        void* module = nullptr;
        ASSERT_TRUE(self_heal_load_overlay(copy, GetParam().pc, &g_overlay_callbacks, &module,
                                           &entry, &error))
            << error;
        // Taken once everything is loaded, so start() can put back the memory as it really was
        // instead of assuming zeros.
        std::memcpy(ewram_start.data(), bus->ewram, ewram_start.size());
        std::memcpy(iwram_start.data(), bus->iwram, iwram_start.size());
    }
    // Runs before the fixture's members are destroyed, so the runtime is reset while the attached
    // bus and ppu still exist.
    void TearDown() override { halvane::runtime_reset_for_tests(); }

    // The registers at the call, with the host's return address in LR and on
    // the call-return stack, and the memory as it was after loading.
    void start() {
        std::memcpy(bus->ewram, ewram_start.data(), ewram_start.size());
        std::memcpy(bus->iwram, iwram_start.data(), iwram_start.size());
        const Function& f = GetParam();
        g_cpu = GbaCpuState{};
        g_cpu.cpsr = kSystem | (f.thumb ? CPSR_T_BIT : 0u);
        g_cpu.R[0] = 0x12345687;
        g_cpu.R[13] = kStack;
        // BX takes the instruction set from bit 0 of its target, so a Thumb caller's return
        // address is odd: 0x08000F01 here. The pushed address and the final R15 are without that
        // bit.
        g_cpu.R[14] = kHostReturn | (f.thumb ? 1u : 0u);
        g_cpu.R[15] = f.pc;
        runtime_call_push_return(kHostReturn);
        // The clock is not rewound between runs; finish() subtracts this reading, so only the
        // difference counts.
        clk_before = g_runtime_clk;
        g_runtime_budget = std::int64_t{1} << 30; // no device event inside the run
        runtime_fast_gate_dirty();
    }
    Snapshot finish() const {
        Snapshot s;
        s.cpu = g_cpu;
        s.cycles = g_runtime_clk - clk_before;
        s.ewram.assign(bus->ewram, bus->ewram + gba::kEwramSize);
        s.iwram.assign(bus->iwram, bus->iwram + gba::kIwramSize);
        return s;
    }

    TempDir dir;
    std::vector<std::uint8_t> rom;
    std::unique_ptr<gba::GbaBus> bus;
    gba::GbaPpu ppu;
    RuntimeTranslatedFn entry = nullptr;
    std::vector<std::uint8_t> ewram_start = std::vector<std::uint8_t>(gba::kEwramSize);
    std::vector<std::uint8_t> iwram_start = std::vector<std::uint8_t>(gba::kIwramSize);
    std::uint64_t clk_before = 0;
};

// Both runs use the same globals and bus, one after the other, and the second start() wipes out
// what the first run did.
TEST_P(OverlayRun, MatchesTheInterpreter) {
    const Function& f = GetParam();
    start();
    entry();
    const Snapshot native = finish();
    EXPECT_EQ(runtime_call_stack_depth(), 0u) << "the overlay did not return to the host";

    start();
    runtime_interp_bridge(f.pc, f.thumb ? 1u : 0u, kHostReturn, 0);
    const Snapshot interp = finish();

    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(native.cpu.R[i], interp.cpu.R[i]) << "R" << i;
    EXPECT_EQ(native.cpu.cpsr, interp.cpu.cpsr) << "CPSR";
    EXPECT_EQ(native.cycles, interp.cycles) << "cycles";
    // Two clocks that never moved would also compare equal, so the count must be above zero.
    EXPECT_GT(native.cycles, 0u);
    // Compared inside EXPECT_TRUE so that a failure prints one sentence and not the contents of
    // the buffers.
    EXPECT_TRUE(native.ewram == interp.ewram) << "EWRAM differs";
    EXPECT_TRUE(native.iwram == interp.iwram) << "IWRAM differs";
    // Guards against a match between two runs that did nothing: at least one of the two memories
    // must have changed.
    EXPECT_FALSE(native.ewram == ewram_start && native.iwram == iwram_start)
        << "the function stored nothing";
    EXPECT_EQ(native.cpu.R[15], kHostReturn);
}

// Has no return statement because control leaves by the exception.
int throw_on_read(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t*) {
    runtime_throw_dispatch_yield();
}

TEST_P(OverlayRun, YieldThrownInsideATableFunctionReachesTheHost) {
    start();
    // The exception starts below the overlay's own compiled code and has to unwind through that
    // frame to get to the catch.
    g_runtime_read_hook = throw_on_read;
    bool caught = false;
    try {
        entry();
    } catch (const halvane::RuntimeDispatchYield&) {
        caught = true;
    }
    // The hook is global, so it is cleared before the checks and cannot throw in a later test.
    g_runtime_read_hook = nullptr;
    EXPECT_TRUE(caught);
    // start() zeroes R4, so any other value means an instruction wrote to it.
    EXPECT_EQ(g_cpu.R[4], 0u) << "the function ran on after the throw";
}

// The empty prefix gives names such as OverlayRun.MatchesTheInterpreter/thumb. The names in
// kFunctions must therefore be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(, OverlayRun, ::testing::ValuesIn(kFunctions),
                         [](const ::testing::TestParamInfo<Function>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
