// Silent blocks mixed in bulk (master enable off) against the chip mixing
// them one by one: the same steps on both must leave the same state, output
// ring and sample log.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "gba/apu/apu.hpp"
#include "gba/host_fast.hpp"

namespace gba {
namespace {

// Runs one list of steps on two chips, with the global fast-forms switch on for one and off for
// the other, and compares them after each step. The steps build on each other: they cross block,
// ring and log ends, turn the master enable on and off and change the rate, so their order
// matters. Comparing after each one names the first step at which the chips part.
struct Op {
    const char* what;
    std::function<void(GbaApu&)> run;
};

std::vector<std::int16_t> drain(GbaApu& apu, std::size_t max) {
    std::vector<std::int16_t> out(max);
    out.resize(apu.pop_samples(out.data(), out.size()));
    return out;
}

TEST(ApuBulkSilence, MatchesBlockByBlockMixing) {
    // The switch is global and shared with other tests, so its value is kept here and put back at
    // the end.
    const bool saved = g_host_fast_forms;
    const Op ops[] = {
        {"after reset", [](GbaApu& a) { a.advance(1); }},
        {"many blocks", [](GbaApu& a) { a.advance(100 * GbaApu::kBlockCycles + 17); }},
        {"part of a block", [](GbaApu& a) { a.advance(300); }},
        {"some read", [](GbaApu& a) { drain(a, 37); }},
        {"master on, FIFO A held",
         [](GbaApu& a) {
             // The chip has to be mixing real samples before master goes off, so that silence
             // begins in the middle of a block.
             a.write8(0x84, 0x80);
             a.fifo_control[0] = {1, 1, 0, 1};
             for (std::int8_t& s : a.fifo[0].slot_samples)
                 s = 40;
         }},
        {"mixing half a block", [](GbaApu& a) { a.advance(512); }},
        {"master off mid-block", [](GbaApu& a) { a.write8(0x84, 0x00); }},
        {"across the ring", [](GbaApu& a) { a.advance(3000 * GbaApu::kBlockCycles + 5); }},
        {"other rate", [](GbaApu& a) { a.write16(0x88, 0xC200); }},
        {"across the log", [](GbaApu& a) { a.advance(20000 * GbaApu::kBlockCycles); }},
        {"read all", [](GbaApu& a) { drain(a, GbaApu::kRingSize); }},
        {"a few blocks", [](GbaApu& a) { a.advance(7 * GbaApu::kBlockCycles); }},
    };
    GbaApu fast;
    GbaApu plain;
    for (const Op& op : ops) {
        // Set again before each run, as both chips read the same switch.
        set_host_fast_forms(true);
        op.run(fast);
        set_host_fast_forms(false);
        op.run(plain);
        std::vector<std::uint8_t> a, b;
        fast.save_state(a);
        plain.save_state(b);
        ASSERT_EQ(a, b) << op.what;
        ASSERT_EQ(fast.samples_generated, plain.samples_generated) << op.what;
        ASSERT_EQ(fast.ring_read, plain.ring_read) << op.what;
        ASSERT_EQ(fast.ring_write, plain.ring_write) << op.what;
        ASSERT_EQ(fast.ring, plain.ring) << op.what;
        std::vector<ApuSampleLogEntry> la(GbaApu::kLogSize), lb(GbaApu::kLogSize);
        std::uint64_t fa = 0, fb = 0;
        // Asking from 0 starts at the oldest entry held, which fa and fb must agree on once the
        // log has wrapped.
        const std::size_t na = fast.copy_sample_log(0, la.size(), la.data(), &fa);
        const std::size_t nb = plain.copy_sample_log(0, lb.size(), lb.data(), &fb);
        ASSERT_EQ(na, nb) << op.what;
        ASSERT_EQ(fa, fb) << op.what;
        for (std::size_t k = 0; k < na; ++k) {
            ASSERT_EQ(la[k].sample, lb[k].sample) << op.what << ": log entry " << k;
            ASSERT_EQ(std::memcmp(&la[k].tap, &lb[k].tap, sizeof la[k].tap), 0) << op.what;
        }
    }
    set_host_fast_forms(saved);
    // Equal results would prove nothing if the bulk path had not run. The 20,000-block step and
    // the 3,000-block one, both with master off, take the count past this bound.
    EXPECT_GT(fast.silent_blocks_in_bulk, 20000u);
    EXPECT_EQ(plain.silent_blocks_in_bulk, 0u);
}

} // namespace
} // namespace gba
