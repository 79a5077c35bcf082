// The bound fast runs load for each RAM access, kept beside the wait table:
// every way the table changes leaves it equal to the table's formula.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "gba/bus/bus.hpp"
#include "gba/bus/runtime_waits.h"
#include "gba/snapshot.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/fast_gate.h"
#include "runtime/abi/guest_memory.hpp"

namespace {

TEST(RamWordMax, FollowsEveryChangeOfTheTable) {
    halvane::runtime_reset_for_tests();
    auto bus = std::make_unique<gba::GbaBus>();
    auto other = std::make_unique<gba::GbaBus>();
    // EWRAM at one wait: its word entries 3, the bound 4.
    bus->write32(0x04000800, 0x0E000020);
    other->write32(0x04000800, 0x0E000020);
    std::vector<std::uint8_t> saved;
    other->save_state(saved);
    struct Step {
        const char* name;
        std::function<void()> change;
        std::uint32_t want;
    };
    // Each step moves the bound, so a writer that leaves it stale fails.
    const std::vector<Step> steps = {
        {"a bus bound with its own table", [&] { runtime_attach_bus(bus.get()); }, 4u},
        {"memory control", [&] { bus->write32(0x04000800, 0x0C000020); }, 8u},
        {"WAITCNT (cartridge entries only)", [&] { bus->write16(0x04000204, 0x4317); }, 8u},
        {"a tool writing the table, then the gate word refreshed",
         [&] {
             g_runtime_waits.s32[3] = 12;
             runtime_fast_gate_dirty();
             runtime_fast_gate_refresh();
         },
         13u},
        {"a savestate loaded",
         [&] {
             gba::SnapshotReader in{saved.data(), saved.data() + saved.size()};
             bus->load_state(in);
         },
         4u},
        {"the power-on table", [&] { g_runtime_waits.reset_defaults(); }, 6u},
        {"memory control again", [&] { bus->write32(0x04000800, 0x0E000020); }, 4u},
        {"the bus detached (power-on waits back)", [&] { runtime_attach_bus(nullptr); }, 6u},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.change();
        EXPECT_EQ(g_runtime_ram_word_max, runtime_waits_ram_word_max(&g_runtime_waits));
        EXPECT_EQ(g_runtime_ram_word_max, s.want);
    }
    // A bus's own table, unbound, leaves the global one's bound alone.
    bus->write32(0x04000800, 0x0C000020);
    EXPECT_EQ(g_runtime_ram_word_max, 6u);
    halvane::runtime_reset_for_tests();
}

} // namespace
