// What the game's hooks run against in these tests: a real bus over a ROM
// image large enough for the game's routine sources, an attached picture chip
// whose frame counter the test sets, a hand-set clock and a rumble recorder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/guest_hooks.hpp"
#include "game/ram_code_hook.hpp"
#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "support/fake_raylib.hpp"

namespace zeth::test {

struct Pulse {
    float strength;
    int ms;
};

inline std::vector<Pulse> g_pulses;

inline void record_rumble(float strength, int ms) {
    g_pulses.push_back({strength, ms});
}

class HookMachine : public ::testing::Test {
protected:
    static constexpr std::uint32_t kRomSize = 0x00141C00; // past 0x08141BE0

    void SetUp() override {
        halvane::runtime_reset_for_tests();
        guest_hooks_reset_for_tests();
        ram_code_hook_reset_for_tests();
        g_pulses.clear();
        rom.assign(kRomSize, 0);
        for (std::uint32_t i = 0; i < kRomSize; ++i)
            rom[i] = static_cast<std::uint8_t>(i * 7 + 3); // no two neighbours alike
        bus = std::make_unique<gba::GbaBus>();
        bus->rom = rom.data();
        bus->rom_size = rom.size();
        bus->rom_remap.rom_size = rom.size();
        runtime_attach_bus(bus.get());
        bus->io.ppu = &ppu;
        runtime_attach_ppu(&ppu);
        g_cpu = GbaCpuState{};
        g_haptics_rumble = record_rumble;
        g_haptics_clock = &clock;
    }
    void TearDown() override {
        guest_hooks_reset_for_tests();
        ram_code_hook_reset_for_tests();
        halvane::runtime_reset_for_tests();
    }

    void set_frame(std::uint64_t f) { ppu.frame_count = f; }
    // Guest bytes, written as the guest would.
    void poke8(std::uint32_t addr, std::uint8_t v) { bus->write8(addr, v); }
    void poke16(std::uint32_t addr, std::uint16_t v) { bus->write16(addr, v); }
    void poke32(std::uint32_t addr, std::uint32_t v) { bus->write32(addr, v); }
    std::uint8_t rom_byte(std::uint32_t addr) const { return rom[addr - 0x08000000]; }
    // The ROM bytes at `source` copied to RAM at `at`.
    void copy_from_rom(std::uint32_t at, std::uint32_t source, std::uint32_t length) {
        for (std::uint32_t i = 0; i < length; ++i)
            poke8(at + i, rom_byte(source + i));
    }

    std::vector<std::uint8_t> rom;
    std::unique_ptr<gba::GbaBus> bus;
    gba::GbaPpu ppu;
    halvane::test::FakeClock clock;
};

// The lines a call wrote to standard error.
template <typename F> std::string stderr_of(F&& f) {
    ::testing::internal::CaptureStderr();
    f();
    return ::testing::internal::GetCapturedStderr();
}

inline int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace zeth::test
