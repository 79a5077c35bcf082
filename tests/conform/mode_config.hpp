// The run configuration every mode run of a conformance program starts from
// (CONFORM_PROGRAM, CONFORM_VERDICT and CONFORM_KEYS as modes_test.cpp
// describes them): the BIOS reset, the cartridge, the whole machine kept, the
// stop that shows the verdict and the key requests answered at VBlank.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "runtime/catchup/catch_up.hpp"
#include "support/guest_runner.hpp"

namespace halvane::test {

inline constexpr std::uint64_t kMaxFrames = 1200;
inline constexpr std::uint32_t kKeyRequest = 0x0203FE00;

// The cartridge clock's chip keeps the time of day, which the savestates
// compare: every run reads the same one.
inline void pin_host_clock() {
    setenv("TOVISH_RTC_EPOCH", "1700000000", 0);
    setenv("TZ", "UTC", 1);
    tzset();
}

inline RunConfig config(RunMode mode, std::uint32_t backend) {
    pin_host_clock();
    RunConfig c;
    c.mode = mode;
    c.start = RunStart::BiosReset;
    c.rom_path = CONFORM_PROGRAM;
    c.bios_backend = backend;
    c.cartridge = true;
    c.max_frames = kMaxFrames;
    c.whole_machine = true;
#if CONFORM_VERDICT == 3
    c.stop_at_done = false;
    c.stop_at_self_branch = true;
#endif
#ifdef CONFORM_KEYS
    // The program's key requests become the automation keys (active low) at
    // each VBlank start, a guest time both engines reach alike: between core
    // steps they would land wherever a step happens to end.
    // A stopped CPU sees no VBlank: there the keys are set between core
    // steps, where every engine stands at the same guest time.
    static constexpr auto kRequestedKeys = [](gba::GbaBus& bus) {
        std::uint32_t want = 0;
        std::memcpy(&want, bus.ewram + (kKeyRequest & 0x3FFFF), sizeof want);
        bus.io.set_automation_keys(static_cast<std::uint16_t>(~want & 0x3FF));
    };
    c.before_run = [](gba::GbaBus& bus) {
        runtime_set_vblank_hook([&bus] { kRequestedKeys(bus); });
    };
    c.on_stopped = kRequestedKeys;
#endif
    return c;
}

} // namespace halvane::test
