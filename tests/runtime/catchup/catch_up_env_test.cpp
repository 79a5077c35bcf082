// Switches read from the environment: the cycle probe window and phase
// timing. Each case runs in a process of its own with its switch set (see
// catchup.cmake) and skips everywhere else.
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "catchup_fixture.hpp"
#include "platform/clock.hpp"
#include "runtime/dispatch/dispatch.hpp"

namespace halvane::test {
namespace {

#define REQUIRE_ENV(name)                                                                          \
    const char* name##_value = std::getenv(#name);                                                 \
    if (name##_value == nullptr)                                                                   \
    GTEST_SKIP() << "runs in the process that sets " #name

using CycProbeEnv = CatchUpFixture;

// The IRQ vector at once returns from the exception.
void return_from_irq() {
    runtime_exception_return(g_cpu.R[14] - 4);
}
constexpr DispatchEntry kVector[] = {{0x18, 0, 0, 0, return_from_irq}};

// Ticks, a DMA stall, a resync and a halt wake-up: every probe point once or more.
void exercise_probe_points(gba::GbaBus& bus) {
    runtime_set_dispatch_tables_for_test(nullptr, 0, kVector, 1);
    for (int i = 0; i < 3; ++i)
        runtime_tick(4);
    bus_write_u16(kIo + 0x10, 0); // resync
    bus.write32(kIo + 0xD4, kIwram + 0x100);
    bus.write32(kIo + 0xD8, kIwram + 0x200);
    bus.write16(kIo + 0xDC, 1);
    bus_write_u16(kIo + 0xDE, kDmaEnable); // dma_steal
    bus.write16(kIo + 0x200, 1);
    bus.write16(kIo + 0x208, 1);
    bus.io.raise_irq(1);
    bus.io.halted = 1;
    runtime_tick(4); // irq_wake
    runtime_set_dispatch_tables_for_test(nullptr, 0, nullptr, 0);
}

TEST_F(CycProbeEnv, NoLineWithoutAnUpperBound) {
    REQUIRE_ENV(HALVANE_CYC_LO);
    ASSERT_EQ(std::getenv("HALVANE_CYC_HI"), nullptr);
    testing::internal::CaptureStderr();
    exercise_probe_points(*bus);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("[cycprobe]"), std::string::npos) << "stderr:\n" << err;
}

TEST_F(CycProbeEnv, WindowAroundTheClockPrintsItsLines) {
    REQUIRE_ENV(HALVANE_CYC_HI);
    ASSERT_STREQ(std::getenv("HALVANE_CYC_LO"), "8");
    ASSERT_STREQ(HALVANE_CYC_HI_value, "16");
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i)
        runtime_tick(4);
    bus_write_u16(kIo + 0x10, 0);
    for (int i = 0; i < 3; ++i)
        runtime_tick(4);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string expected =
        "[cycprobe] tick         [gen] +4  clk=8->12  pc=08000100 cpsr=0000001f\n"
        "[cycprobe] resync       [gen] +0  clk=12->12  pc=08000100 cpsr=0000001f\n"
        "[cycprobe] tick         [gen] +4  clk=12->16  pc=08000100 cpsr=0000001f\n"
        "[cycprobe] tick         [gen] +4  clk=16->20  pc=08000100 cpsr=0000001f\n";
    EXPECT_EQ(err, expected);
}

// Every reading is 250 ns after the one before.
class SteppingClock final : public platform::Clock {
public:
    std::uint64_t now_ns() override { return now_ += 250; }
    void sleep_until_ns(std::uint64_t) override {}
    void yield() override {}

private:
    std::uint64_t now_ = 0;
};

using PhaseProf = ClockedCatchUpFixture<SteppingClock>;

TEST_F(PhaseProf, SwitchDecidesWhetherScanlinesAreTimed) {
    const char* value = std::getenv("HALVANE_PHASE_PROF");
    const bool on = value != nullptr && std::strcmp(value, "0") != 0;
    runtime_advance_hardware(kFrameCycles);
    const RuntimePhaseStats stats = runtime_phase_stats();
    std::string where = "unset";
    if (value != nullptr)
        where.assign("\"").append(value).append("\"");
    EXPECT_EQ(stats.enabled, on) << "HALVANE_PHASE_PROF " << where;
    EXPECT_EQ(stats.render_calls, on ? 160u : 0u) << where;
    EXPECT_EQ(stats.render_ns, on ? 160u * 250u : 0u) << where;
    EXPECT_EQ(watch.lines, 160u) << "rendered either way";
}

} // namespace
} // namespace halvane::test
