// Switches read once from the environment: each case runs only as its own
// process with its environment (see irq.cmake); the abort is a death test.
#include <string>

#include <gtest/gtest.h>

#include "irq_fixture.hpp"
#include "runtime/break_check/break_state.hpp"
#include "runtime/call_stack/call_stack.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/irq/irq_entry.hpp"

namespace halvane::test {
namespace {

class Switch : public GuestFixture {
protected:
    void SetUp() override {
        // The death test's child starts the program afresh instead of going on from a fork, which
        // is unreliable once other threads exist.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        GuestFixture::SetUp();
        g_cpu.cpsr = kSystem;
        // The callback captures this fixture, so it must not be called after the fixture is gone.
        runtime_set_present_callback([this] {
            ++presents;
            return false;
        });
    }
    int presents = 0;
};

// HALVANE_YIELD_ON_VBLANK=0
TEST_F(Switch, YieldOffNeverPresents) {
    g_runtime_vblank_starts = 1;
    EXPECT_EQ(runtime_break() & 0xFF, 0u);
    runtime_set_present_callback(nullptr);
    // A new VBlank number, so that a present would be due again if yielding were on.
    g_runtime_vblank_starts = 2;
    EXPECT_EQ(runtime_break() & 0xFF, 0u) << "no host-loop present either";
    EXPECT_EQ(presents, 0);
}

// HALVANE_YIELD_ON_VBLANK=00
TEST_F(Switch, YieldOnPresents) {
    // The text 00 leaves the switch on while 0 turns it off, so the value is not simply read as a
    // number.
    g_runtime_vblank_starts = 1;
    EXPECT_EQ(runtime_break() & 0xFF, 0u);
    EXPECT_EQ(presents, 1);
}

// HALVANE_PRESENT_IN_PLACE_CALL_DEPTH=0x20
TEST_F(Switch, DepthFortyOverALimitOf32UnwindsEachPresent) {
    // The limit is given in hexadecimal: 0x20 is 32.
    EXPECT_EQ(runtime_present_depth_limit(), 32u);
    for (int i = 0; i < 40; ++i)
        runtime_call_push_return(0x08001000 + 4 * i);
    ::testing::internal::CaptureStderr();
    for (std::uint64_t v = 1; v <= 5; ++v) {
        g_runtime_vblank_starts = v;
        EXPECT_EQ(runtime_break() & 0xFF, 1u) << "present " << v;
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(presents, 5);
    // The message appears when the count is 1, 2 or 4, so presents 3 and 5 unwind silently and
    // five presents print three lines.
    const std::string line = "runtime: present-in-place call-depth unwind depth=40 limit=32 count=";
    std::string want;
    for (int count : {1, 2, 4})
        want += line + std::to_string(count) + " pc=0x08000100\n";
    EXPECT_EQ(err, want);
}

// HALVANE_ABORT_ON_IRQ_DEPTH=2
TEST_F(Switch, AbortOnIrqDepthStopsAtTheSecondNestedEntry) {
    bus->write16(kIoIe, 1);
    bus->write16(kIoIme, 1);
    bus->io.raise_irq(1);
    bus->write32(kUserVector, FX_IWRAM_HANDLER);
    g_fx_nest_once = 1;
    // The statement runs in the child process. Entry 1 passes; the handler's nested entry,
    // returning to 0x03000120 from IRQ mode, reaches the limit and aborts.
    EXPECT_DEATH(on_guest([] { runtime_irq(0x08000104); }),
                 "runtime_irq: nesting depth 2 reached \\(entries=2\\) ret=0x03000120 "
                 "cpsr=0x00000092");
    EXPECT_EQ(g_runtime_irq_depth, 0u) << "in this process nothing was delivered";
}

} // namespace
} // namespace halvane::test
