/*
 * Builds a complete machine, runs it for a bounded number of guest cycles and finds sections in
 * the states it saves. reset must come before sources and run_cycles, because it creates the bus
 * and picture chip they use. The CPU registers, the clock and the attached devices are globals of
 * the runtime, so one machine's reset takes them over from another. run_cycles then steps the core
 * until the budget is spent, the machine stops or an instruction cannot be executed.
 */
#include "fuzz_machine.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "armv4t/bridge/interp_step.hpp"
#include "platform/guest_thread.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/bios_hle/runtime_hooks.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/dispatch/dispatch.hpp"
#include "runtime/run/core_step.hpp"
#include "runtime/runtime_abi.h"

namespace halvane::fuzz {
namespace {

int everything_interpreted(std::uint32_t, std::uint32_t) {
    return 1;
}

// A guest that reaches an instruction the interpreter cannot execute ends its
// run with the interpreter's loud stop; for a fuzzer that is a finished input,
// not a finding.
struct GuestStopped {};

// Must not return, so it throws. The exception unwinds out of core_step to the catch in
// run_cycles.
[[noreturn]] void stop_guest(const char*) {
    throw GuestStopped{};
}

} // namespace

// Assigning the new bus and chip frees the previous ones, so the attach calls have to follow
// before anything runs.
void FuzzMachine::reset(const gba::BiosImage* bios) {
    runtime_reset_for_tests();
    bus = std::make_unique<gba::GbaBus>();
    ppu = std::make_unique<gba::GbaPpu>();
    counters = {};
    bus->bios = bios;
    bus->io.ppu = ppu.get();
    bus->io.dma_bus = bus.get();
    bus->save.configure_flash(65536);
    bus->rtc.set_deterministic(1000, 0);
    runtime_attach_bus(bus.get());
    runtime_attach_ppu(ppu.get());
    std::memset(&g_cpu, 0, sizeof g_cpu);
    g_cpu.cpsr = 0xD3; // Supervisor, interrupts off
    // R[15] was zeroed just above, so this sets the context to address 0, the reset vector, in ARM
    // state.
    bus->set_exec_context(g_cpu.R[15], false);
    g_runtime_force_interp_active = 1;
    g_runtime_force_interp = everything_interpreted;
}

// The pointers lead into this machine, and those to the bus and the chip go stale at the next
// reset.
SnapshotSources FuzzMachine::sources() {
    return {bus.get(), ppu.get(), nullptr, &steps, &cycles, &presented, nullptr};
}

// The budget is tested between steps, so a run can pass it by part of a step. The exception is
// caught inside the lambda and never leaves the guest thread's function.
void FuzzMachine::run_cycles(std::uint64_t budget) {
    bridge::set_guest_fault_handler_for_tests(&stop_guest);
    platform::run_on_guest_thread([&] {
        const std::uint64_t start = g_runtime_clk;
        ForceInterpSlice slice;
        slice.max_steps = kForceInterpSliceSteps;
        try {
            // Stopped, the clock stands and nothing here presses a key.
            while (g_runtime_clk - start < budget && bus->io.stopped == 0)
                core_step(counters, *bus, *ppu, slice);
        } catch (const GuestStopped&) {
        }
    });
    bridge::set_guest_fault_handler_for_tests(nullptr);
}

SectionSpan find_section(const std::vector<std::uint8_t>& b, const char* tag) {
    // Copies the four bytes because a section may start at an unaligned offset.
    auto u32 = [&](std::size_t at) {
        std::uint32_t v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    };
    std::size_t pos = kSnapshotHeaderSize;
    for (std::uint32_t i = 0, n = u32(48); i < n; ++i) {
        const std::uint32_t len = u32(pos + 4);
        if (std::memcmp(b.data() + pos, tag, 4) == 0)
            return {pos + 8, len};
        // A section is a 4-byte tag, a 4-byte length and the payload, so a payload of 16 bytes
        // puts the next tag 24 bytes on.
        pos += 8 + len;
    }
    return {};
}

const gba::BiosImage& own_bios() {
    // The lambda runs once, at the first call. The image is never freed, so a machine can keep its
    // pointer until the program ends.
    static gba::BiosImage* image = [] {
        auto* b = new gba::BiosImage;
        std::string error;
        if (!b->load(HALVANE_FUZZ_BIOS, "", &error)) {
            std::fprintf(stderr, "fuzz: %s\n", error.c_str());
            std::abort();
        }
        return b;
    }();
    return *image;
}

} // namespace halvane::fuzz
