// The timers: register writes, steps with prescalers and cascades, overflow
// requests, the distance to the next overflow, and the sound-FIFO service.
#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "../dma/dma_fixture.hpp"
#include "gba/bus/bus.hpp"
#include "gba/io/io.hpp"

namespace gba::test {
namespace {

// The tests program timers through register writes or direct field access, step a chosen number of
// cycles, and compare counters, accumulators, request flags and the register mirror. Stepping
// turns cycles into ticks through the prescaler, ticks into overflows, and overflows into reloads,
// requests, ticks of a count-up timer above and service of the sound FIFOs. The stepping cases run
// with and without a sound chip. The register cases use a bare GbaIo, while the FIFO cases need
// the whole bus, because an overflow there plays a sample and may set off a DMA burst.
constexpr std::uint16_t kTimerOn = 0x0080;
constexpr std::uint16_t kTimerIrq = 0x0040;
constexpr std::uint16_t kCountUp = 0x0004;

// The reload and control halfwords of a timer sit side by side, four bytes per timer: timer 2 has
// its reload at 0x108 and its control at 0x10A.
constexpr std::uint32_t tm_l(std::uint32_t n) {
    return 0x100 + 4 * n;
}
constexpr std::uint32_t tm_h(std::uint32_t n) {
    return tm_l(n) + 2;
}

// Reload first, then the control, as a guest does.
void start(GbaIo& io, std::uint32_t n, std::uint16_t reload, std::uint16_t control) {
    // The enable edge in the control write copies the reload into the counter, so in the other
    // order the timer would start from the old reload.
    io.write16(tm_l(n), reload, true);
    io.write16(tm_h(n), control, true);
}

// Timers 0 and 1 step overflow by overflow while a sound chip is attached
// and in one go without; both must count alike.
class TimerStep : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        bus = std::make_unique<GbaBus>();
        // The bus comes with its sound chip connected; clearing the pointer selects the path that
        // takes many overflows in one go.
        if (!GetParam())
            bus->io.apu = nullptr;
    }
    GbaIo& io() { return bus->io; }
    std::unique_ptr<GbaBus> bus;
};

TEST_P(TimerStep, OverflowsReloadRequestAndCascade) {
    start(io(), 0, 0xFFFF, kTimerOn | kTimerIrq);
    start(io(), 1, 0x0000, kTimerOn | kCountUp);
    // With reload 0xFFFF and no prescaler each cycle is an overflow, so five cycles give five.
    io().timers_step(5);
    EXPECT_EQ(io().timer_counter[0], 0xFFFF) << "reloaded at every overflow";
    EXPECT_EQ(io().irq_flags(), kIrqTimer0) << "one request bit for five overflows";
    EXPECT_EQ(io().timer_counter[1], 5) << "five overflows of timer 0, five ticks of timer 1";
    EXPECT_EQ(io().read8(tm_l(1)), 5) << "the mirror follows the counter";
}

TEST_P(TimerStep, LongStepsPassManyOverflows) {
    // Second row: reload 0x8000 leaves 0x8000 ticks per overflow, so 0x8000 * 3 + 5 ticks are
    // three overflows and a counter of 0x8005, and the extra 63 cycles are one short of another
    // tick. Last row: 11 ticks at two per overflow are five overflows and one tick, which ends at
    // 0xFFFF.
    struct Case {
        std::uint32_t timer;
        std::uint16_t reload, prescale;
        std::uint32_t cycles;
        std::uint16_t counter;  // after the step
        std::uint16_t cascaded; // ticks of the count-up timer above it
    } cases[] = {
        {0, 0xFF00, 0, 0x100 * 7 + 0x10, 0xFF10, 7},
        {1, 0x8000, 1, 64 * (0x8000 * 3 + 5) + 63, 0x8005, 3},
        {2, 0x0000, 3, 1024 * 0x10000 * 2, 0x0000, 2},
        {0, 0xFFFE, 0, 11, 0xFFFF, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("timer " + std::to_string(c.timer) + " cycles " + std::to_string(c.cycles));
        // Called by hand for a fresh bus in each row; counters and request bits of the row before
        // would spoil the comparisons.
        SetUp();
        start(io(), c.timer, c.reload,
              static_cast<std::uint16_t>(kTimerOn | kTimerIrq | c.prescale));
        // The rows stop at timer 2, so there is a timer above to count the overflows. It has no
        // request bit set, which keeps the flags to the timer under test.
        start(io(), c.timer + 1, 0, kTimerOn | kCountUp);
        io().timers_step(c.cycles);
        EXPECT_EQ(io().timer_counter[c.timer], c.counter);
        EXPECT_EQ(io().timer_counter[c.timer + 1], c.cascaded);
        EXPECT_EQ(io().irq_flags(), kIrqTimer0 << c.timer);
    }
}

TEST_P(TimerStep, PrescalerAccumulates) {
    start(io(), 3, 0, kTimerOn | 3);
    io().timers_step(1000);
    EXPECT_EQ(io().timer_counter[3], 0) << "no tick yet";
    EXPECT_EQ(io().timer_prescale_acc[3], 1000u);
    // 2000 cycles in all: one tick of 1024, and 976 stay in the accumulator for the next step.
    io().timers_step(1000);
    EXPECT_EQ(io().timer_counter[3], 1);
    EXPECT_EQ(io().timer_prescale_acc[3], 976u);
    EXPECT_EQ(io().irq_flags(), 0) << "no overflow";
}

TEST_P(TimerStep, DisabledTimerKeepsItsAccumulatorAndCounter) {
    start(io(), 2, 0x1234, kTimerOn | 1);
    io().timers_step(64 * 3 + 10);
    // Clears the enable bit but keeps the prescaler. The 202 cycles before it gave three ticks and
    // left 10 cycles, and both results must survive the long step that follows.
    io().write16(tm_h(2), 0x0001, true);
    io().timers_step(100000);
    EXPECT_EQ(io().timer_counter[2], 0x1237);
    EXPECT_EQ(io().timer_prescale_acc[2], 10u);
}

TEST_P(TimerStep, CountUpBitIsIgnoredByTimerZero) {
    // Timer 0 has no timer below it to count, so it must run from its prescaler: 129 cycles are
    // two ticks of 64 and one cycle over.
    start(io(), 0, 0, kTimerOn | kCountUp | 1);
    io().timers_step(64 * 2 + 1);
    EXPECT_EQ(io().timer_counter[0], 2);
    EXPECT_EQ(io().timer_prescale_acc[0], 1u);
}

TEST_P(TimerStep, CountUpTimerWithoutOverflowsBelowStaysPut) {
    start(io(), 0, 0, kTimerOn);
    start(io(), 1, 0xFFFF, kTimerOn | kCountUp | kTimerIrq);
    // Takes timer 0 from 0 to 0xFFFF, one tick before its overflow, so timer 1 has had nothing to
    // count.
    io().timers_step(0xFFFF);
    EXPECT_EQ(io().timer_counter[1], 0xFFFF);
    EXPECT_EQ(io().irq_flags(), 0);
    io().timers_step(1);
    // Counter and reload are both 0xFFFF, so this value alone cannot show the overflow; the
    // request bit checked next does.
    EXPECT_EQ(io().timer_counter[1], 0xFFFF) << "one overflow reloads it";
    EXPECT_EQ(io().irq_flags(), kIrqTimer0 << 1) << "its own request, not timer 0's";
}

INSTANTIATE_TEST_SUITE_P(, TimerStep, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "WithSoundChip" : "WithoutSoundChip";
                         });

// A byte acts as its halfword would with the other byte as it stands: the
// enable bit written by a byte arms the timer, as on the console.
TEST(TimerRegisters, ByteWritesActAsTheirHalfword) {
    GbaIo io;
    io.write16(tm_l(0), 0x4000, true);
    io.write8(tm_h(0), 0x80);
    EXPECT_EQ(io.timer_control[0], kTimerOn);
    EXPECT_EQ(io.timer_counter[0], 0x4000) << "armed: reloaded";
    // Each byte is merged into the reload as it stands: first 0x0012, then 0x3412. Timer 1 is off,
    // so no counter is involved.
    io.write8(tm_l(1), 0x12);
    io.write8(tm_l(1) + 1, 0x34);
    EXPECT_EQ(io.timer_reload[1], 0x3412) << "both bytes of the reload";
    io.write8(tm_h(0) + 1, 0x00);
    EXPECT_EQ(io.timer_control[0], kTimerOn) << "the high byte keeps the low one";
    io.timers_step(1000);
    EXPECT_EQ(io.timer_counter[0], 0x4000 + 1000) << "running";
    io.write8(tm_h(0), 0x00);
    io.timers_step(1000);
    EXPECT_EQ(io.timer_counter[0], 0x4000 + 1000) << "stopped by a byte";
}

TEST(TimerRegisters, EnableEdgeReloadsRewriteDoesNot) {
    GbaIo io;
    start(io, 0, 0x1000, kTimerOn);
    io.timers_step(0x10);
    io.write16(tm_l(0), 0x2000, true);
    // The enable bit stays set across this write, so there is no edge. The counter runs on from
    // 0x1010 and the new reload waits for the next overflow or edge.
    io.write16(tm_h(0), kTimerOn | kTimerIrq, true);
    EXPECT_EQ(io.timer_counter[0], 0x1010) << "enable already set: no reload";
    EXPECT_EQ(io.timer_reload[0], 0x2000);
    EXPECT_EQ(io.timer_control[0], kTimerOn | kTimerIrq);

    io.timer_prescale_acc[0] = 50; // as if left from a slower prescaler
    // Off and on again makes a real edge, which the rewrite above did not.
    io.write16(tm_h(0), 0, true);
    io.write16(tm_h(0), kTimerOn | 2, true);
    EXPECT_EQ(io.timer_counter[0], 0x2000) << "a new edge reloads";
    EXPECT_EQ(io.read8(tm_l(0)), 0x00);
    EXPECT_EQ(io.read8(tm_l(0) + 1), 0x20) << "mirror set to the reload";
    // 100 cycles are less than the prescaler of 256, so all of them stay in the accumulator; had
    // the 50 survived the edge, it would hold 150.
    io.timers_step(100);
    EXPECT_EQ(io.timer_prescale_acc[0], 100u) << "the edge cleared the accumulator";
}

TEST(TimerRegisters, WordWriteSetsReloadThenControl) {
    GbaIo io;
    // The low half is the reload, the high half the control. Were the control applied first, the
    // timer would start from the old reload and the 0x100 cycles below would not reach an
    // overflow.
    io.write32(tm_l(1), 0x00C0FF00u);
    EXPECT_EQ(io.timer_reload[1], 0xFF00);
    EXPECT_EQ(io.timer_control[1], 0x00C0);
    EXPECT_EQ(io.timer_counter[1], 0xFF00) << "started from the new reload";
    io.timers_step(0x100);
    EXPECT_EQ(io.irq_flags(), kIrqTimer0 << 1);
}

TEST(TimerRegisters, HalfwordReadIsLiveByteReadIsTheMirror) {
    GbaIo io;
    start(io, 2, 0xAB00, kTimerOn | 3);
    io.timers_step(1024 * 0x12);
    EXPECT_EQ(io.read16(tm_l(2)), 0xAB12);
    EXPECT_EQ(io.read32(tm_l(2)), 0x0083AB12u) << "counter and control";
    // The write puts 0x5566 into the mirror bytes and the reload, while the counter itself stays
    // at 0xAB12. From here the two kinds of read differ.
    io.write16(tm_l(2), 0x5566, true); // new reload; the counter runs on
    io.timers_step(10);                // no tick: the mirror is not rewritten
    EXPECT_EQ(io.read16(tm_l(2)), 0xAB12) << "live counter";
    EXPECT_EQ(io.read8(tm_l(2)), 0x66) << "mirror low byte";
    EXPECT_EQ(io.read8(tm_l(2) + 1), 0x55) << "mirror high byte";
    // The accumulator already holds 10 cycles, so 1024 more give exactly one tick, and the mirror
    // takes the counter 0xAB13 in place of the reload bytes.
    io.timers_step(1024);
    EXPECT_EQ(io.read8(tm_l(2)), 0x13) << "a tick rewrites the mirror";
}

TEST(TimerRegisters, CyclesToOverflow) {
    struct Timer {
        std::uint32_t n;
        std::uint16_t counter, control;
        std::uint32_t acc;
    };
    // First row: 0xFFFE is two ticks from the overflow, 2 * 64 - 10 = 118 cycles. In the row with
    // two running timers, 16 cycles stand against 64 - 60 = 4, and the nearer wins. With the
    // accumulator already at 256 the difference is 0, yet the answer is 1, so a caller stepping by
    // it still moves forward. 0xFFFFFFFF stands for no overflow ahead.
    struct Case {
        const char* what;
        int used;
        Timer timers[2];
        std::uint32_t want;
    } cases[] = {
        {"counter 0xFFFE, prescaler 64, acc 10", 1, {{0, 0xFFFE, kTimerOn | 1, 10}, {}}, 118},
        {"all off", 2, {{0, 0xFFFE, 1, 10}, {3, 0, 3, 0}}, 0xFFFFFFFF},
        {"count-up timers excluded", 1, {{1, 0xFFFF, kTimerOn | kCountUp, 0}, {}}, 0xFFFFFFFF},
        {"count-up timer 0 counts", 1, {{0, 0xFFFF, kTimerOn | kCountUp, 0}, {}}, 1},
        {"the smallest", 2, {{3, 0xFFF0, kTimerOn | 0, 0}, {2, 0xFFFF, kTimerOn | 1, 60}}, 4},
        {"accumulator at the distance", 1, {{1, 0xFFFF, kTimerOn | 2, 256}, {}}, 1},
        {"longest", 1, {{2, 0x0000, kTimerOn | 3, 0}, {}}, 0x4000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GbaIo io;
        for (int i = 0; i < c.used; ++i) {
            const Timer& t = c.timers[i];
            // Set directly, since an enable edge through the registers would overwrite the counter
            // and clear the accumulator.
            io.timer_counter[t.n] = t.counter;
            io.timer_control[t.n] = t.control;
            io.timer_prescale_acc[t.n] = t.acc;
        }
        EXPECT_EQ(io.cycles_to_timer_overflow(), c.want);
    }
}

TEST(TimerRegisters, SteppingToTheDistanceLandsOnTheOverflow) {
    GbaIo io;
    start(io, 1, 0xFFF0, kTimerOn | kTimerIrq | 1);
    io.timers_step(5);
    const std::uint32_t d = io.cycles_to_timer_overflow();
    EXPECT_EQ(d, 16u * 64 - 5);
    // The distance must be exact: a step of d - 1 raises nothing and the one cycle after it raises
    // the request. A larger answer would make a caller step past the event.
    io.timers_step(d - 1);
    EXPECT_EQ(io.irq_flags(), 0) << "one cycle short";
    io.timers_step(1);
    EXPECT_EQ(io.irq_flags(), kIrqTimer0 << 1);
    EXPECT_EQ(io.timer_counter[1], 0xFFF0);
}

// SOUNDCNT_H: both FIFOs enabled on both sides; bit 10 / 14 picks timer 1.
constexpr std::uint16_t soundcnt_h(std::uint32_t timer_a, std::uint32_t timer_b) {
    // Timer 1 for A and timer 0 for B gives 0x3700; timer 1 for both gives 0x7700.
    return static_cast<std::uint16_t>(0x3300 | (timer_a << 10) | (timer_b << 14));
}

using TimerFifo = DmaFixture;

// Whether a burst is due depends on the words held before the sample is taken. With 4 words one is
// taken and 3 stay without a refill; with 3 words one is taken and four more arrive, 2 + 4 = 6. A
// FIFO tied to the other timer keeps its count.
TEST_F(TimerFifo, OverflowPlaysThenRefills) {
    struct Case {
        std::uint32_t words_a, words_b;
        std::uint32_t timer_a, timer_b;
        std::uint32_t overflowing;
        std::uint64_t runs1, runs2;
        std::uint32_t count_a, count_b; // words held afterwards
    } cases[] = {
        {3, 8, 1, 1, 1, 1, 0, 2 + 4, 7},
        {4, 8, 1, 1, 1, 0, 0, 3, 7},
        {3, 2, 1, 0, 1, 1, 0, 6, 2}, // FIFO B follows timer 0
        {3, 2, 1, 0, 0, 0, 1, 3, 1 + 4},
        {0, 0, 0, 0, 0, 1, 1, 4, 4}, // empty: nothing to play, both refilled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("A " + std::to_string(c.words_a) + " words on timer " +
                     std::to_string(c.timer_a) + ", B " + std::to_string(c.words_b) + " on timer " +
                     std::to_string(c.timer_b) + ", timer " + std::to_string(c.overflowing) +
                     " overflows");
        // Burst and word counts are compared as absolute values, so each row needs its own start.
        SetUp();
        bus->write16(kIo + 0x82, soundcnt_h(c.timer_a, c.timer_b));
        for (std::uint32_t i = 0; i < c.words_a; ++i)
            bus->write32(kFifoA, 0x11111111u * (i + 1));
        for (std::uint32_t i = 0; i < c.words_b; ++i)
            bus->write32(kFifoB, 0x01010101u * (i + 1));
        program(1, kRom, kFifoA, 0, kEnable | timing(3) | kWord);
        program(2, kRom + 0x100, kFifoB, 0, kEnable | timing(3) | kWord);
        // Reload 0xFFFF puts the overflow one cycle away, so the single-cycle step below causes
        // exactly one.
        start(bus->io, c.overflowing, 0xFFFF, kTimerOn);
        bus->io.timers_step(1);
        EXPECT_EQ(bus->io.dma_runs[1], c.runs1) << "DMA1 bursts";
        EXPECT_EQ(bus->io.dma_runs[2], c.runs2) << "DMA2 bursts";
        EXPECT_EQ(bus->apu.fifo[0].count, c.count_a) << "FIFO A words";
        EXPECT_EQ(bus->apu.fifo[1].count, c.count_b) << "FIFO B words";
    }
}

TEST_F(TimerFifo, SampleIsTakenBeforeTheBurst) {
    bus->write16(kIo + 0x82, soundcnt_h(1, 1));
    for (std::uint32_t i = 0; i < 3; ++i)
        bus->write32(kFifoA, 0xA0A0A0A0u + i);
    program(1, kRom, kFifoA, 0, kEnable | timing(3) | kWord);
    start(bus->io, 1, 0xFFFF, kTimerOn);
    bus->io.timers_step(1);
    // The lowest byte plays first and is shifted out, which leaves three bytes of the word.
    EXPECT_EQ(bus->apu.fifo[0].held_word, 0xA0A0A0A0u >> 8) << "the first word plays";
    EXPECT_EQ(bus->apu.fifo[0].bytes_left, 3);
    // The three words written by hand took slots 0 to 2, so the burst begins in slot 3. Had the
    // burst come before the sample, the order of play would be the same but not the rule under
    // test.
    EXPECT_EQ(bus->apu.fifo[0].words[3], rom_word(0)) << "the burst lands behind the rest";
    EXPECT_EQ(bus->io.dma_words[1], 4u);
}

TEST_F(TimerFifo, EveryOverflowOfOneStepIsServed) {
    bus->write16(kIo + 0x82, soundcnt_h(0, 1));
    // The control has no repeat bit, and the channel must still serve two bursts.
    program(1, kRom, kFifoA, 0, kEnable | timing(3) | kWord);
    start(bus->io, 0, 0xFFFF, kTimerOn);
    // Nine overflows fall inside this one step. The FIFO level at each of them decides on a burst,
    // so they cannot be added up and served once at the end.
    bus->io.timers_step(9);
    // Overflow 1 finds A empty and refills it; 2 takes a word (3 left);
    // 3 finds 3 and refills; words last four overflows.
    EXPECT_EQ(bus->io.dma_runs[1], 2u);
    EXPECT_EQ(bus->apu.fifo[0].count, 6) << "8 pushed, words taken at overflows 2 and 6";
}

} // namespace
} // namespace gba::test
