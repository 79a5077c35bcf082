// A real bus (IO block, DMA, sound chip) and a picture chip attached to the
// runtime, with helpers that program the guest's registers through the bus
// and tell how far the hardware has been stepped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"
#include "platform/clock.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/break_check/break_state.hpp"
#include "runtime/catchup/catch_up.hpp"

namespace halvane::test {

inline constexpr std::uint32_t kIo = 0x04000000;
inline constexpr std::uint32_t kIwram = 0x03000000;
inline constexpr std::uint32_t kRomPc = 0x08000100;
inline constexpr std::uint32_t kLineCycles = 1232;
inline constexpr std::uint32_t kFrameCycles = 280896;
inline constexpr std::uint32_t kSystemMode = 0x1F; // I clear

// DMAxCNT_H bits.
inline constexpr std::uint16_t kDmaEnable = 0x8000;
inline constexpr std::uint16_t kDmaRepeat = 0x0200;
constexpr std::uint16_t dma_timing(unsigned t) {
    return static_cast<std::uint16_t>(t << 12);
}

// Counts the lines composed and the frames published, and can name them in a log.
struct ChipWatch : gba::PpuLineObserver {
    std::vector<std::string>* log = nullptr;
    std::uint32_t lines = 0;
    std::uint32_t frames = 0;
    void on_line(gba::GbaPpu&, std::uint32_t, std::uint16_t, const std::uint8_t*,
                 const std::uint8_t*, const std::uint8_t*, const std::uint8_t*) override {
        ++lines;
    }
    void on_frame(gba::GbaPpu&) override {
        ++frames;
        if (log != nullptr)
            log->push_back("end_frame vblank_starts=" + std::to_string(g_runtime_vblank_starts));
    }
};

class CatchUpFixture : public ::testing::Test {
protected:
    void SetUp() override {
        halvane::runtime_reset_for_tests();
        bus = std::make_unique<gba::GbaBus>();
        ppu = std::make_unique<gba::GbaPpu>();
        bus->io.ppu = ppu.get();
        bus->io.dma_bus = bus.get();
        ppu->observer = &watch;
        runtime_attach_bus(bus.get());
        runtime_attach_ppu(ppu.get());
        g_cpu.R[15] = kRomPc;
        g_cpu.cpsr = kSystemMode;
    }
    void TearDown() override { halvane::runtime_reset_for_tests(); }

    // Cycles the picture chip has been stepped since power-on.
    std::uint64_t chip_cycles() const {
        return ppu->frame_count * kFrameCycles + ppu->line * kLineCycles + ppu->dot * 4 +
               ppu->dot_cycles;
    }
    // Every charged cycle is either stepped or pending.
    void expect_clock_accounted(const char* where) const {
        EXPECT_EQ(chip_cycles() + static_cast<std::uint64_t>(g_runtime_pending), g_runtime_clk)
            << where << ": stepped " << chip_cycles() << " + pending " << g_runtime_pending;
    }

    void io16(std::uint32_t offset, std::uint16_t value) { bus->write16(kIo + offset, value); }
    std::uint16_t if_bits() const { return bus->io.irq_flags(); }

    // One halfword per trigger, IWRAM to IWRAM (the cheapest transfer).
    void program_dma(std::uint32_t n, std::uint16_t control) {
        const std::uint32_t base = 0xB0 + 12 * n;
        bus->write32(kIo + base, kIwram + 0x100);
        bus->write32(kIo + base + 4, kIwram + 0x200 + 0x10 * n);
        io16(base + 8, 1);
        io16(base + 10, control);
    }
    std::uint32_t one_unit_dma_cycles() {
        return bus->io.dma_cycles(kIwram + 0x100, kIwram + 0x200, false, 1);
    }

    void ticks(std::uint32_t count, std::uint32_t cycles) {
        for (std::uint32_t i = 0; i < count; ++i)
            runtime_tick(cycles);
    }

    std::unique_ptr<gba::GbaBus> bus;
    std::unique_ptr<gba::GbaPpu> ppu;
    ChipWatch watch;
};

// The fixture with a test clock installed as the default one.
template <typename TestClock> class ClockedCatchUpFixture : public CatchUpFixture {
protected:
    void SetUp() override {
        CatchUpFixture::SetUp();
        platform::set_default_clock(&clock);
    }
    void TearDown() override {
        platform::set_default_clock(nullptr);
        CatchUpFixture::TearDown();
    }
    TestClock clock;
};

} // namespace halvane::test
