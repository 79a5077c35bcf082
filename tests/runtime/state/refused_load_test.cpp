// A refused savestate changes nothing: neither what the format carries nor
// what it leaves out (the wave and noise channels, the margin flags, the
// picture mods' hooks), whichever section is at fault.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gba/ppu/compose_wide.hpp"
#include "gba/ppu/mod_hooks.hpp"
#include "state_machine.hpp"

namespace {

using halvane::test::Container;
using halvane::test::first_difference;
using halvane::test::StateMachine;

// Returns the refusal message, or a marker that equals none of the expected messages when the
// bytes are accepted.
std::string read_error(StateMachine& m, const std::vector<std::uint8_t>& bytes) {
    std::string error;
    if (halvane::snapshot_read(bytes.data(), bytes.size(), m.sources(), &error))
        return "(accepted)";
    return error;
}

// Takes the container apart, lets the caller change it and rebuilds it. The length fields are
// written anew from the changed payloads, so the framing stays consistent and the fault lies
// inside the section alone.
std::vector<std::uint8_t> edit(const std::vector<std::uint8_t>& good,
                               const std::function<void(Container&)>& change) {
    Container c = Container::parse(good);
    change(c);
    return c.build();
}

} // namespace

TEST(RefusedLoad, EachSectionLeavesTheWholeMachineAsItWas) {
    struct Case {
        const char* tag;
        std::function<void(std::vector<std::uint8_t>&)> spoil;
        const char* message;
    };
    // Apart from the CPU0 row, which keeps its size and breaks a value, the rows make a payload
    // too long or too short. PPU0 and META lose just their last byte, so nearly the whole payload
    // is still there to be applied by mistake.
    const std::vector<Case> cases = {
        // The low byte of the CPSR: mode 0x0F is none of the seven.
        {"CPU0", [](auto& p) { p[64] = 0x0F; }, "snapshot: invalid CPU mode in section CPU0"},
        {"BUS0", [](auto& p) { p.resize(1000); }, "snapshot: malformed section BUS0"},
        {"IO_0", [](auto& p) { p.push_back(0); }, "snapshot: malformed section IO_0"},
        {"AUD0", [](auto& p) { p.push_back(1); }, "snapshot: malformed section AUD0"},
        {"SAV0", [](auto& p) { p.push_back(0); }, "snapshot: malformed section SAV0"},
        {"PPU0", [](auto& p) { p.pop_back(); }, "snapshot: malformed section PPU0"},
        {"META", [](auto& p) { p.pop_back(); }, "snapshot: malformed section META"},
    };
    static const std::uint16_t bitmap[1] = {};
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.tag);
        StateMachine m;
        m.ppu->set_margins(8, 8, 0, 0);
        m.disturb(11);
        // The file holds seed 11 and the live machine then moves to seed 42, so a partly applied
        // load shows: R0 would turn from 0x2A2A2A2A into 0x0B0B0B0B.
        const std::vector<std::uint8_t> good = m.write();
        m.disturb(42);
        // The container does not carry the fields set from here on, so comparing snapshots cannot
        // see them change. They get recognisable values and are checked one by one after the
        // refusal.
        m.bus->apu.wave.wave_ram[5] = 0xA5;
        m.bus->apu.noise.lfsr = 0x1234;
        gba::g_ppu_pillarbox = 0;
        gba::g_ppu_blank_left_margin = 1;
        gba::g_ppu_bg2_bitmap = bitmap;
        m.ppu->frame_ready = 1;
        const std::vector<std::uint8_t> before = m.write();
        const std::vector<std::uint8_t> bad =
            edit(good, [&](Container& c) { tc.spoil(*c.find(tc.tag)); });
        EXPECT_EQ(read_error(m, bad), tc.message);
        EXPECT_EQ(first_difference(before, m.write()), "none");
        EXPECT_EQ(m.bus->apu.wave.wave_ram[5], 0xA5);
        EXPECT_EQ(m.bus->apu.noise.lfsr, 0x1234);
        EXPECT_EQ(gba::g_ppu_pillarbox, 0);
        EXPECT_EQ(gba::g_ppu_blank_left_margin, 1);
        EXPECT_EQ(gba::g_ppu_bg2_bitmap, bitmap);
        EXPECT_EQ(m.ppu->frame_ready, 1);
        // These are globals that outlive the machine, and the bitmap pointer would otherwise stay
        // set for whatever runs next.
        gba::g_ppu_blank_left_margin = 0;
        gba::g_ppu_bg2_bitmap = nullptr;
    }
}
