// The sound-chip and ring commands through the command table, on a bus whose
// sound chip mixed direct sound (FIFO A from timer 0, fed by DMA1 from the
// ROM) beside a square wave, stepped the way the catch-up steps it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gba/bus/bus.hpp"
#include "inspect_reply.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/runtime_abi.h"
#include "runtime/trace/trace.hpp"

namespace {

using inspect::decode16;
using inspect::expect_key_order;
using inspect::json;

// The GBA I/O register block starts here. The hexadecimal offsets added to it in the tests are
// register offsets within that block.
constexpr std::uint32_t kIo = 0x04000000;
constexpr std::uint32_t kRom = 0x08000000;
// Holds enough bytes for the longest stream here. FIFO A uses one byte per 512 cycles, so the
// 19202048 cycles of AudioCapWindows use about 37504 bytes from offset 0x100, short of the 65536
// there are.
constexpr std::uint32_t kRomSize = 0x10000;
// Cycles in one video frame: 228 scanlines of 1232 cycles.
constexpr std::uint32_t kFrame = 280896;

// Gives each test its own ROM, bus and callbacks. Tests write registers, call run to let time
// pass, then compare the JSON from ask with the fields of the same bus. No server or thread is
// involved, so the state cannot move between the command and the checks.
class Inspect : public ::testing::Test {
protected:
    // The interrupt log and the g_runtime_ variables are globals of the process, so they are reset
    // before and after each test; IrqCapNewestOldestFirst counts on starting from an empty log.
    void SetUp() override {
        halvane::runtime_reset_for_tests();
        // 37 is odd, so each run of 256 bytes takes every byte value once. The sound fed from the
        // ROM therefore changes from sample to sample, which the "varies" check needs.
        for (std::uint32_t i = 0; i < kRomSize; ++i)
            rom[i] = static_cast<std::uint8_t>(i * 37 + 11);
        // The bus keeps a bare pointer into the vector, so rom must not be resized after this.
        bus->rom = rom.data();
        bus->rom_size = rom.size();
        bus->rom_remap.rom_size = rom.size();
        bus->io.dma_bus = bus.get();
        cb.bus = bus.get();
    }
    void TearDown() override { halvane::runtime_reset_for_tests(); }

    // Rate mode 0 to 3 is SOUNDBIAS bits 14-15: 512, 256, 128 or 64 cycles a sample.
    void set_rate(std::uint32_t mode) {
        // The shift binds tighter than the OR: mode 3 writes 0xC200. The 0x0200 part keeps the
        // bias level at its middle in every mode.
        bus->write16(kIo + 0x88, static_cast<std::uint16_t>(0x0200 | mode << 14));
    }
    // The order matters. Master enable comes first, because the hardware ignores writes to the
    // square wave registers while it is off. The timer starts last, when the DMA that refills the
    // FIFO is already armed.
    void start_direct_sound() {
        bus->write16(kIo + 0x84, 0x0080); // master enable
        bus->write16(kIo + 0x80, 0x1177); // PSG volume 7, square 1 on both sides
        bus->write16(kIo + 0x82, 0x0306); // PSG at full ratio, FIFO A loud on both sides, timer 0
        bus->write16(kIo + 0x62, 0xF080); // square 1: volume 15, half duty
        // Bit 15 starts the channel and the low bits hold 0x700, so the tone is 131072 / (2048 -
        // 1792) = 512 Hz, or 64 samples a period at 32768 Hz.
        bus->write16(kIo + 0x64, 0x8700); // and started
        // Source and destination go in before the control word, since a DMA channel latches both
        // when its enable bit rises. The destination 0x040000A0 is FIFO A.
        bus->write32(kIo + 0xBC, kRom + 0x100);
        bus->write32(kIo + 0xC0, kIo + 0xA0);
        bus->write16(kIo + 0xC6, 0xB600);  // DMA1: repeat, sound FIFO timing, words
        // The counter runs from the reload value up to 65536, and 65536 - 0xFE00 is 512. The
        // reload is written before the enable because starting the timer loads it.
        bus->write16(kIo + 0x100, 0xFE00); // timer 0 overflows every 512 cycles
        bus->write16(kIo + 0x102, 0x0080);
    }
    // Advances in steps that end at the nearest of three points: the end of the run, the next
    // timer overflow or the next APU event. No step jumps over an event. With 300 cycles to go and
    // an overflow 212 away, it steps 212 and then at most 88.
    void run(std::uint64_t cycles) {
        gba::GbaIo& io = bus->io;
        while (cycles > 0) {
            std::uint64_t d = std::min<std::uint64_t>(
                {cycles, io.cycles_to_timer_overflow(), bus->apu.cycles_to_next_event()});
            // An event due right now would give a step of zero and the loop would never end. One
            // cycle is still within the remaining count, so the subtraction below cannot wrap.
            if (d == 0)
                d = 1;
            // The APU moves before the timers, so it covers the span leading up to an overflow
            // before timers_step handles that overflow.
            bus->apu.advance(static_cast<std::uint32_t>(d));
            io.timers_step(static_cast<std::uint32_t>(d));
            cycles -= d;
        }
    }
    // Returns the parsed reply and leaves its raw text in the member reply until the next call.
    // Checks on exact text or key order must use that text before asking again.
    json ask(std::string_view line) { return inspect::ask(line, cb, reply); }
    // Reads the APU's own sample log as the reference to hold replies against. Reading it takes
    // nothing out, unlike audio_samples on the ring.
    std::vector<gba::ApuSampleLogEntry> log_from(std::uint64_t from, std::size_t max) {
        // At least one element, so data() is a usable pointer even when max is 0. The resize then
        // trims the vector to the records really copied.
        std::vector<gba::ApuSampleLogEntry> out(std::max<std::size_t>(max, 1));
        std::uint64_t first = 0;
        out.resize(bus->apu.copy_sample_log(from, max, out.data(), &first));
        return out;
    }

    // Declared before bus so that it is destroyed after it: the bus points into this storage, and
    // cb in turn points at the bus.
    std::vector<std::uint8_t> rom = std::vector<std::uint8_t>(kRomSize);
    std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
    halvane::TcpDebugCallbacks cb;
    std::string reply;
};

TEST_F(Inspect, AudioStateTimingFollowsTheRate) {
    json j = ask(R"({"cmd":"audio_state"})");
    EXPECT_EQ(j["samples_generated"], 0u);
    EXPECT_EQ(j["cycle_accumulator"], bus->apu.block_cycles);
    EXPECT_EQ(j["cycles_until_event"], bus->apu.block_cycles_remaining());
    // In each row cycles times per_event is 1024, the length of a block, and rate times cycles is
    // 16777216, the clock. For mode 2 that is 128 * 8 and 131072 * 128.
    struct Case {
        std::uint32_t mode, rate, cycles, per_event;
    } cases[] = {{0, 32768, 512, 2}, {1, 65536, 256, 4}, {2, 131072, 128, 8}, {3, 262144, 64, 16}};
    for (const Case& c : cases) {
        set_rate(c.mode);
        j = ask(R"({"cmd":"audio_state"})");
        EXPECT_EQ(j["rate"], c.rate) << "mode " << c.mode;
        EXPECT_EQ(j["cycles_per_sample"], c.cycles) << "mode " << c.mode;
        EXPECT_EQ(j["samples_per_event"], c.per_event) << "mode " << c.mode;
        EXPECT_EQ(j["soundbias"], 0x0200u | c.mode << 14);
    }
}

TEST_F(Inspect, AudioStateShowsTheFifosAndTheSoundDma) {
    start_direct_sound();
    // 2247468 cycles, which is 4389 samples of 512 cycles and 300 cycles more, so the run does not
    // stop on a sample boundary and the timing fields are read partway through.
    run(8 * kFrame + 300);
    ASSERT_GT(bus->apu.samples_generated, 4000u);
    ASSERT_GT(bus->io.dma_runs[1], 0u) << "the fixture feeds FIFO A";
    // As signed bytes from the low end this is 1, 127, -1 and -128, so both extremes and the sign
    // must survive the trip through JSON.
    bus->apu.fifo[1].push(0x80FF7F01); // something in FIFO B too

    const json j = ask(R"({"cmd":"audio_state"})");
    // Keys that fifo_a shares with fifo_b, and dma1 with dma2, are listed once, where they first
    // appear in the text.
    expect_key_order(reply, {"ok",
                             "rate",
                             "samples_generated",
                             "soundbias",
                             "cycles_per_sample",
                             "samples_per_event",
                             "cycle_accumulator",
                             "cycles_until_event",
                             "fifo_a",
                             "write",
                             "read",
                             "count",
                             "shift_word",
                             "bytes_remaining",
                             "samples",
                             "fifo_b",
                             "dma1",
                             "next_source",
                             "next_dest",
                             "runs",
                             "words",
                             "dma2"});
    EXPECT_EQ(reply.back(), '}');
    EXPECT_EQ(j["ok"], true);
    EXPECT_EQ(j["samples_generated"], bus->apu.samples_generated);
    EXPECT_EQ(j["cycle_accumulator"], bus->apu.block_cycles);
    // At the default rate a block is 2 samples of 512 cycles, so what is left is 1024 less what
    // has accumulated.
    EXPECT_EQ(j["cycles_until_event"], 1024u - bus->apu.block_cycles);
    for (std::uint32_t f = 0; f < 2; ++f) {
        SCOPED_TRACE(f == 0 ? "fifo_a" : "fifo_b");
        const gba::ApuFifoSnapshot s = bus->apu.fifo_snapshot(f);
        const json& o = j[f == 0 ? "fifo_a" : "fifo_b"];
        EXPECT_EQ(o["write"], s.write_index);
        EXPECT_EQ(o["read"], s.read_index);
        EXPECT_EQ(o["count"], s.count);
        EXPECT_EQ(o["shift_word"], s.held_word);
        EXPECT_EQ(o["bytes_remaining"], s.bytes_left);
        // The array has all 16 slots whatever count says, so slots outside the queued part are
        // compared too.
        ASSERT_EQ(o["samples"].size(), 16u);
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(o["samples"][k].get<int>(), s.slot_samples[k]) << "slot " << k;
    }
    EXPECT_GT(j["fifo_a"]["count"], 0u) << "DMA keeps FIFO A fed";
    // The fixture starts only DMA1, so dma2 shows the reply for a channel that was never set up.
    for (int ch = 1; ch <= 2; ++ch) {
        const json& o = j[ch == 1 ? "dma1" : "dma2"];
        EXPECT_EQ(o["next_source"], bus->io.dma_src[ch]) << ch;
        EXPECT_EQ(o["next_dest"], bus->io.dma_dst[ch]) << ch;
        EXPECT_EQ(o["runs"], bus->io.dma_runs[ch]) << ch;
        EXPECT_EQ(o["words"], bus->io.dma_words[ch]) << ch;
    }
}

// Each request removes what it returns, so the cases depend on their order. Of about 4390 samples
// the first four take 0, 100, 7 and 9, the default takes 4096, and the last gets the 170 or so
// that remain.
TEST_F(Inspect, AudioSamplesTakeFromTheRing) {
    start_direct_sound();
    run(8 * kFrame);
    const std::uint64_t generated = bus->apu.samples_generated;
    std::uint64_t held = generated; // the ring has not wrapped yet
    ASSERT_LT(held, 16384u);
    // The rows also fix which argument wins: count beats samples (7, not 5), and a max that is no
    // number is passed over in favour of samples (9).
    struct Case {
        const char* line;
        std::uint64_t want; // before the ring runs short
    } cases[] = {
        {R"({"cmd":"audio_samples","max":0})", 0},
        {R"({"cmd":"audio_samples","max":100})", 100},
        {R"({"cmd":"audio_samples","samples":5,"count":7})", 7},
        {R"({"cmd":"audio_samples","max":"x","samples":9})", 9},
        {R"({"cmd":"audio_samples"})", 4096},
        {R"({"cmd":"audio_samples","max":100000})", 16384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Log index of the oldest sample still in the ring. After the first 100 are taken it is
        // 100, so the next reply must start at record 100.
        const std::uint64_t oldest = generated - held;
        const std::uint64_t read_before = bus->apu.ring_read;
        const json j = ask(c.line);
        expect_key_order(reply, {"ok", "rate", "count", "samples_generated", "data"});
        const std::uint64_t want = std::min(c.want, held);
        ASSERT_EQ(j["count"], want);
        EXPECT_EQ(j["rate"], 32768u);
        EXPECT_EQ(j["samples_generated"], generated);
        const std::vector<std::int16_t> data = decode16(j["data"]);
        ASSERT_EQ(data.size(), want);
        const auto log = log_from(oldest, want);
        for (std::size_t i = 0; i < want; ++i)
            ASSERT_EQ(data[i], log[i].sample) << "sample " << oldest + i << ", oldest first";
        EXPECT_EQ(bus->apu.ring_read, (read_before + want) % 16384) << "taken out of the ring";
        held -= want;
    }
    EXPECT_EQ(held, 0u);
    EXPECT_EQ(ask(R"({"cmd":"audio_samples","max":10})")["count"], 0u) << "an empty ring";
    // The empty data field is nine characters long and only the closing brace follows it, hence 10
    // from the end.
    EXPECT_EQ(reply.find(R"("data":"")"), reply.size() - 10);

    // 40 frames make about 21945 samples, against 16384 positions in the ring. The reply then has
    // 16383, so one position stays unused when the ring is full.
    run(40 * kFrame); // more than the ring holds: the oldest are dropped
    const json j = ask(R"({"cmd":"audio_samples","max":100000})");
    EXPECT_EQ(j["count"], 16383u) << "a full ring";
}

TEST_F(Inspect, AudioCapColumnsDecodeToTheSampleLog) {
    start_direct_sound();
    // About 1645 samples: more than the 1000 asked for, so the window is not cut short, and few
    // enough that the log still starts at record 0.
    run(3 * kFrame);
    const std::uint64_t head = bus->apu.samples_generated;
    const json j = ask(R"({"cmd":"audio_cap","count":1000})");
    expect_key_order(reply, {"ok", "rate", "count", "first", "head", "oldest", "mixed", "ch1",
                             "ch2", "ch3", "ch4", "direct_a", "direct_b"});
    ASSERT_EQ(j["count"], 1000u);
    EXPECT_EQ(j["first"], head - 1000);
    EXPECT_EQ(j["head"], head);
    EXPECT_EQ(j["oldest"], 0u);
    const auto log = log_from(head - 1000, 1000);
    // Pairs each reply key with the log field it must match. The lambdas capture nothing, so they
    // convert to plain function pointers.
    const struct {
        const char* key;
        std::int16_t (*pick)(const gba::ApuSampleLogEntry&);
    } columns[] = {
        {"mixed", [](const gba::ApuSampleLogEntry& e) { return e.sample; }},
        {"ch1", [](const gba::ApuSampleLogEntry& e) { return e.tap.square1; }},
        {"ch2", [](const gba::ApuSampleLogEntry& e) { return e.tap.square2; }},
        {"ch3", [](const gba::ApuSampleLogEntry& e) { return e.tap.wave; }},
        {"ch4", [](const gba::ApuSampleLogEntry& e) { return e.tap.noise; }},
        {"direct_a", [](const gba::ApuSampleLogEntry& e) { return e.tap.fifo_a; }},
        {"direct_b", [](const gba::ApuSampleLogEntry& e) { return e.tap.fifo_b; }},
    };
    for (const auto& c : columns) {
        SCOPED_TRACE(c.key);
        const std::vector<std::int16_t> got = decode16(j[c.key]);
        ASSERT_EQ(got.size(), 1000u);
        // Two silent columns would compare equal, so the columns that should sound must also
        // change. The other channels are never started and are only compared.
        bool varies = false;
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i], c.pick(log[i])) << "record " << i;
            varies |= got[i] != got[0];
        }
        const std::string key = c.key;
        if (key == "mixed" || key == "ch1" || key == "direct_a") {
            EXPECT_TRUE(varies) << "the fixture sounds here";
        }
    }
}

TEST_F(Inspect, AudioCapWindows) {
    set_rate(3); // 16 samples a block: past the log's length quickly
    start_direct_sound();
    run(2048); // 32 samples
    const std::uint64_t early = bus->apu.samples_generated;
    json j = ask(R"({"cmd":"audio_cap"})");
    EXPECT_EQ(j["first"], 0u) << "early in a run";
    EXPECT_EQ(j["count"], early);
    EXPECT_EQ(j["head"], early);
    EXPECT_EQ(decode16(j["ch1"]).size(), early);

    // 18750 blocks of 1024 cycles at 16 samples each, so 300000 samples. With the 32 from before,
    // head is about 300032 and the oldest record kept about 37888.
    run(300000ull / 16 * 1024);
    const std::uint64_t head = bus->apu.samples_generated;
    const std::uint64_t oldest = head - 262144;
    ASSERT_GT(head, 262144u);
    // A start older than the log moves up to the oldest record, and a count past head is cut, so
    // head - 2 with 10 gives 2. When nothing is returned, first repeats the given start unchanged,
    // even 7 or head + 500. Without a start the window ends at head.
    struct Case {
        std::string line;
        std::uint64_t count, first;
    } cases[] = {
        {R"({"cmd":"audio_cap","start":0,"count":10})", 10, oldest},
        {R"({"cmd":"audio_cap","start":)" + std::to_string(oldest - 1) + R"(,"max":3})", 3, oldest},
        {R"({"cmd":"audio_cap","start":)" + std::to_string(head - 2) + R"(,"count":10})", 2,
         head - 2},
        {R"({"cmd":"audio_cap","start":)" + std::to_string(head) + "}", 0, head},
        {R"({"cmd":"audio_cap","start":)" + std::to_string(head + 500) + "}", 0, head + 500},
        {R"({"cmd":"audio_cap","count":0})", 0, head},
        {R"({"cmd":"audio_cap","count":0,"start":7})", 0, 7},
        {R"({"cmd":"audio_cap"})", 8192, head - 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        j = ask(c.line);
        EXPECT_EQ(j["count"], c.count);
        EXPECT_EQ(j["first"], c.first);
        EXPECT_EQ(j["head"], head);
        EXPECT_EQ(j["oldest"], oldest);
        const auto log = log_from(c.first, c.count);
        // Each 16-bit sample takes four characters, so 10 records give 40 in every column.
        for (const char* key : {"mixed", "ch1", "ch2", "ch3", "ch4", "direct_a", "direct_b"})
            ASSERT_EQ(j[key].get<std::string>().size(), 4 * c.count) << key;
        const std::vector<std::int16_t> mixed = decode16(j["mixed"]);
        for (std::size_t i = 0; i < mixed.size(); ++i)
            ASSERT_EQ(mixed[i], log[i].sample) << "record " << i;
    }
    EXPECT_EQ(ask(R"({"cmd":"audio_cap","count":1000000})")["count"], 262144u) << "the clamp";
}

TEST_F(Inspect, IrqCapNewestOldestFirst) {
    json j = ask(R"({"cmd":"irq_cap"})");
    EXPECT_EQ(reply, R"({"ok":true,"total":0,"count":0,"entries":[]})");
    for (std::uint32_t i = 0; i < 5; ++i) {
        // The record call is not passed the clock or the halt flag; they come from these globals,
        // so they must be set first. Every field differs by entry: for i = 3 they are cycle 1003,
        // source 8, return 0x0800010C and status 0x22.
        g_runtime_clk = 1000 + i;
        g_runtime_irq_from_halt = i & 1;
        runtime_irq_log_record(1u << i, 0x08000100 + 4 * i, 0x1F + i);
    }
    struct Case {
        const char* line;
        std::uint32_t count;
    } cases[] = {
        {R"({"cmd":"irq_cap","count":0})", 0}, {R"({"cmd":"irq_cap","count":3})", 3},
        {R"({"cmd":"irq_cap","max":2})", 2},   {R"({"cmd":"irq_cap","count":70000})", 5},
        {R"({"cmd":"irq_cap"})", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        j = ask(c.line);
        expect_key_order(reply, {"ok", "total", "count", "entries"});
        EXPECT_EQ(j["total"], 5u) << "shown whatever the count";
        ASSERT_EQ(j["count"], c.count);
        ASSERT_EQ(j["entries"].size(), c.count);
        for (std::uint32_t k = 0; k < c.count; ++k) {
            // Maps a place in the reply to the recorded entry. With a count of 3 the entries are
            // 2, 3 and 4: the newest three, oldest of them first.
            const std::uint32_t i = 5 - c.count + k;
            const json& e = j["entries"][k];
            EXPECT_EQ(e["cycle"], 1000u + i);
            EXPECT_EQ(e["src"], 1u << i);
            EXPECT_EQ(e["ret"], 0x08000100u + 4 * i);
            EXPECT_EQ(e["cpsr"], 0x1Fu + i);
            // A number, 0 or 1. A JSON boolean would not compare equal to it.
            EXPECT_EQ(e["from_halt"], i & 1);
        }
    }
    // The reply still holds the text of the last row, which has entries to look at.
    expect_key_order(reply, {"cycle", "src", "ret", "cpsr", "from_halt"});
}

// Commands that read the sound chip report the missing bus, while irq_cap still answers because
// its log belongs to the runtime. A pc that cannot be read as a number gives the same error as
// none at all.
TEST_F(Inspect, ErrorsAndAMissingBus) {
    struct Case {
        const char* line;
        const char* reply;
    } cases[] = {
        {R"({"cmd":"runtime_trace"})", R"({"ok":false,"error":"runtime trace unavailable"})"},
        {R"({"cmd":"cyc_anchor","hits":3})", R"({"ok":false,"error":"missing pc"})"},
        {R"({"cmd":"cyc_anchor","pc":"none"})", R"({"ok":false,"error":"missing pc"})"},
        {R"({"cmd":"audio_state"})", R"({"ok":false,"error":"bus unavailable"})"},
        {R"({"cmd":"audio_samples"})", R"({"ok":false,"error":"bus unavailable"})"},
        {R"({"cmd":"audio_trace"})", R"({"ok":false,"error":"bus unavailable"})"},
        {R"({"cmd":"audio_cap"})", R"({"ok":false,"error":"bus unavailable"})"},
        {R"({"cmd":"irq_cap","count":0})", R"({"ok":true,"total":0,"count":0,"entries":[]})"},
    };
    // Only the pointer the commands see is cleared; the fixture still owns the bus.
    cb.bus = nullptr;
    for (const Case& c : cases) {
        ask(c.line);
        EXPECT_EQ(reply, c.reply) << c.line;
    }
}

} // namespace
