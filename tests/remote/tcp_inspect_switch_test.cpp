// The inspection commands under their environment switches, which are read
// once a process: each suite runs in a process of its own with its switch set
// (or every switch unset for the "Off" suite), and fails when the switch did
// not arrive as the suite expects.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "gba/apu/apu.hpp"
#include "gba/bus/bus.hpp"
#include "gba/cpu_context.hpp"
#include "gba/io/mmio_capture.hpp"
#include "inspect_reply.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/runtime_abi.h"
#include "runtime/trace/trace.hpp"

namespace {

using inspect::expect_key_order;
using inspect::json;

// The fixture drives the emulated hardware and the runtime's trace hooks directly, then sends
// one-line JSON commands and checks the answers both as exact text and as parsed values. The
// suites are aliases of this one class, so they share its helpers and differ only in the switch
// the process was started with. Each test first makes sure of its switch, then generates numbered
// activity whose fields can all be recomputed from an index, and asks for windows of it. The
// fixture owns the bus, the clock and the program counter that the code under test reaches through
// pointers.
class Switched : public ::testing::Test {
protected:
    void SetUp() override {
        halvane::runtime_reset_for_tests();
        runtime_trace_init(); // the start-up reading of the trace switches
        gba::mmio_capture_reset_for_tests();
        // The context holds the addresses of these two members, so a helper changes what gets
        // recorded simply by assigning to pc or clock before it records.
        gba::set_cpu_context(&pc, &clock);
        cb.bus = bus.get();
        cb.runtime_trace = [](RuntimeTraceEntry* out, unsigned max) {
            return runtime_trace_copy(out, max);
        };
    }
    void TearDown() override {
        // The context pointers are cleared while pc and clock still exist; left in place they
        // would dangle once the fixture is destroyed.
        gba::set_cpu_context(nullptr, nullptr);
        gba::mmio_capture_reset_for_tests();
        halvane::runtime_reset_for_tests();
    }
    // Returns the parsed answer and leaves the raw text in reply, which the exact-text and
    // key-order checks read. Another ask replaces that text, so check it before asking again.
    json ask(std::string_view line) { return inspect::ask(line, cb, reply); }

    // Word i of FIFO A plays i & 0x7F four times; FIFO B follows the other timer.
    void pop_fifo_a(std::uint32_t words) {
        // The overflows below are of timer 0. With FIFO B on timer 1 they pop FIFO A alone, and
        // the trace gets exactly four records a word.
        bus->apu.fifo_control[1].timer_select = 1;
        for (std::uint32_t i = 0; i < words; ++i) {
            // Multiplying by 0x01010101 puts the same value in all four bytes: i = 299 gives 0x2B,
            // hence 0x2B2B2B2B. Each word is drained before the next is written, so the FIFO never
            // holds more than one.
            bus->apu.write32(0xA0, (i & 0x7F) * 0x01010101u);
            for (int pop = 0; pop < 4; ++pop)
                bus->apu.on_timer_overflow(0);
        }
    }
    // Every field of write i follows from i, so a reader can rebuild the expected entry from its
    // index alone. Write 5 has cycle 50, pc 0x0800000A, address 0x04000005, value 35 and size 4.
    // Clock and pc must be set before the record call, which takes them from the context.
    void capture_writes(std::uint64_t n) {
        for (std::uint64_t i = 0; i < n; ++i) {
            clock = 10 * i;
            pc = static_cast<std::uint32_t>(0x08000000 + 2 * i);
            gba::mmio_capture_record(0x04000000 + static_cast<std::uint32_t>(i % 0x400),
                                     static_cast<std::uint32_t>(i * 7), 1u << (i % 3));
        }
    }

    std::uint32_t pc = 0;
    std::uint64_t clock = 0;
    std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
    halvane::TcpDebugCallbacks cb;
    std::string reply;
};

using SwitchesOff = Switched;
using AudioTraceOn = Switched;
using MmioCapOn = Switched;
using RuntimeTraceOn = Switched;
using InsnTraceOn = Switched;

TEST_F(SwitchesOff, EveryCaptureAnswersEmpty) {
    ASSERT_FALSE(gba::apu_fifo_trace_enabled());
    ASSERT_FALSE(gba::mmio_capture_enabled());
    ASSERT_EQ(g_runtime_trace_enabled, 0u);
    ASSERT_EQ(g_runtime_insn_trace, 0u);

    // Real activity comes before the questions, so an empty answer shows that nothing was
    // recorded, not merely that nothing happened.
    pop_fifo_a(10);
    capture_writes(10);
    runtime_trace_record(kTraceDispatch, 0x08000000, 0, 0, 0);
    struct Case {
        const char* line;
        const char* reply;
    } cases[] = {
        {R"({"cmd":"audio_trace","max":5})", R"({"ok":true,"enabled":false,"entries":[]})"},
        {R"({"cmd":"mmio_cap","count":10})",
         R"({"ok":true,"enabled":false,"total":0,"oldest":0,"first":0,"count":0,"entries":[]})"},
        {R"({"cmd":"mmio_cap","start":12})",
         R"({"ok":true,"enabled":false,"total":0,"oldest":0,"first":12,"count":0,"entries":[]})"},
        {R"({"cmd":"runtime_trace"})", R"({"ok":true,"enabled":false,"count":0,"entries":[]})"},
        {R"({"cmd":"cyc_anchor","pc":134217984})",
         R"({"ok":true,"pc":134217984,"armed":0,"fp_count":0,"count":0,"cyc":[]})"},
        {R"({"cmd":"cyc_anchor","pc":"0x123456789ab","hits":3})",
         R"({"ok":true,"pc":1250999896491,"armed":0,"fp_count":0,"count":0,"cyc":[]})"},
    };
    // Whole replies are compared here, so spacing and key order count too. A requested start of 12
    // is echoed as first even with nothing captured, and a pc wider than 32 bits comes back uncut.
    for (const Case& c : cases) {
        ask(c.line);
        EXPECT_EQ(reply, c.reply) << c.line;
    }
}

TEST_F(AudioTraceOn, TheNewestRecordsOldestFirst) {
    ASSERT_TRUE(gba::apu_fifo_trace_enabled()) << "HALVANE_AUDIO_FIFO_TRACE did not arrive";
    json j = ask(R"({"cmd":"audio_trace"})");
    EXPECT_EQ(reply, R"({"ok":true,"enabled":true,"entries":[]})") << "nothing popped yet";

    pop_fifo_a(300); // 1,200 pops: the ring keeps 1,024
    ASSERT_EQ(bus->apu.trace_count, 1024u);
    struct Case {
        const char* line;
        std::uint32_t count;
    } cases[] = {
        {R"({"cmd":"audio_trace","max":5})", 5}, {R"({"cmd":"audio_trace","count":2})", 2},
        {R"({"cmd":"audio_trace"})", 128},       {R"({"cmd":"audio_trace","max":5000})", 1024},
        {R"({"cmd":"audio_trace","max":0})", 0},
    };
    // With no limit given the answer holds 128 records, a limit above the ring's size gives all
    // 1,024, and an explicit 0 gives none instead of the default.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        j = ask(c.line);
        EXPECT_EQ(j["enabled"], true);
        ASSERT_EQ(j["entries"].size(), c.count);
        for (std::uint32_t k = 0; k < c.count; ++k) {
            // Index 0 is the oldest record kept, so the newest c.count start at 1024 - c.count.
            // For a limit of 5 these are records 1019 to 1023.
            const gba::ApuFifoTraceEntry want = bus->apu.fifo_trace_entry(1024 - c.count + k);
            const json& e = j["entries"][k];
            EXPECT_EQ(e["base"], want.samples_generated);
            EXPECT_EQ(e["fifo"], want.fifo);
            EXPECT_EQ(e["until"], want.cycles_remaining);
            EXPECT_EQ(e["start"], want.first_slot);
            EXPECT_EQ(e["slots"], want.slots_per_block);
            EXPECT_EQ(e["count"], want.words_left);
            EXPECT_EQ(e["remaining"], want.bytes_left);
            ASSERT_EQ(e["sample"].get<int>(), want.sample) << "record " << k;
        }
    }
    j = ask(R"({"cmd":"audio_trace","max":5})");
    expect_key_order(reply, {"ok", "enabled", "entries", "base", "fifo", "until", "start", "slots",
                             "count", "remaining", "sample"});
    // Five records reach back one past the last word: entries 1 to 4 are the four bytes of word
    // 299 (sample 43), and entry 0 is the final byte of word 298 (sample 42). A word's last byte
    // is recorded with 1 remaining, so the count includes the byte being popped.
    EXPECT_EQ(j["entries"][4]["sample"], 299 & 0x7F) << "the newest: the last word's last byte";
    EXPECT_EQ(j["entries"][4]["remaining"], 1u);
    EXPECT_EQ(j["entries"][0]["sample"], 298 & 0x7F);
}

TEST_F(MmioCapOn, WindowsOfTheCapture) {
    ASSERT_TRUE(gba::mmio_capture_enabled()) << "HALVANE_MMIO_CAP did not arrive";
    EXPECT_EQ(ask(R"({"cmd":"mmio_cap"})")["count"], 0u) << "nothing written yet";
    EXPECT_EQ(
        reply,
        R"({"ok":true,"enabled":true,"total":0,"oldest":0,"first":0,"count":0,"entries":[]})");

    // More writes than the capture keeps: the oldest left is 300000 - 262144 = 37856, while total
    // goes on counting those already overwritten.
    capture_writes(300000);
    struct Case {
        const char* line;
        std::uint64_t first, count;
    } cases[] = {
        {R"({"cmd":"mmio_cap","count":10})", 299990, 10},
        {R"({"cmd":"mmio_cap","count":10,"start":0})", 37856, 10},
        {R"({"cmd":"mmio_cap","max":4,"start":299998})", 299998, 2},
        {R"({"cmd":"mmio_cap","count":4,"start":300000})", 300000, 0},
        {R"({"cmd":"mmio_cap","count":4,"start":400000})", 400000, 0},
        {R"({"cmd":"mmio_cap","count":0})", 300000, 0},
        {R"({"cmd":"mmio_cap"})", 300000 - 4096, 4096},
    };
    // Without a start the window ends at the newest write. A start older than the oldest kept
    // moves up to 37856, one near the end yields only what is left (299998 gives two), and one at
    // or past the total is echoed with no entries.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const json j = ask(c.line);
        expect_key_order(reply, {"ok", "enabled", "total", "oldest", "first", "count", "entries"});
        EXPECT_EQ(j["enabled"], true);
        EXPECT_EQ(j["total"], 300000u);
        EXPECT_EQ(j["oldest"], 37856u);
        EXPECT_EQ(j["first"], c.first);
        ASSERT_EQ(j["count"], c.count);
        ASSERT_EQ(j["entries"].size(), c.count);
        for (std::uint64_t k = 0; k < c.count; ++k) {
            // Entries are numbered by write since the beginning, not by place in the ring. For
            // start 0 the first is i = 37856: cycle 378560, address 0x040003E0, size 4.
            const std::uint64_t i = c.first + k;
            const json& e = j["entries"][k];
            EXPECT_EQ(e["cycle"], 10 * i);
            EXPECT_EQ(e["addr"], 0x04000000 + i % 0x400);
            EXPECT_EQ(e["value"], static_cast<std::uint32_t>(i * 7));
            EXPECT_EQ(e["size"], 1u << (i % 3));
            ASSERT_EQ(e["pc"], static_cast<std::uint32_t>(0x08000000 + 2 * i)) << "write " << i;
        }
    }
    // The entry keys are checked apart from the loop above, since some of its cases return no
    // entries to hold them.
    ask(R"({"cmd":"mmio_cap","count":1})");
    expect_key_order(reply, {"entries", "cycle", "addr", "value", "size", "pc"});
    // A request above 65536 is cut to that many and still ends at the newest write, so first is
    // 234464.
    const json j = ask(R"({"cmd":"mmio_cap","count":100000})");
    EXPECT_EQ(j["count"], 65536u) << "the clamp";
    EXPECT_EQ(j["first"], 300000u - 65536);
}

TEST_F(RuntimeTraceOn, TheNewestEventsOldestFirst) {
    ASSERT_NE(g_runtime_trace_enabled, 0u) << "HALVANE_RUNTIME_TRACE did not arrive";
    for (std::uint32_t i = 0; i < 10; ++i) {
        // The clock, the registers and cpsr are not arguments of the record call; it picks them up
        // from the globals, which must therefore be set first. The value 100 * i + r differs for
        // every event and register, so a swapped register or a stale snapshot shows.
        g_runtime_clk = 500 + i;
        for (std::uint32_t r = 0; r < 16; ++r)
            g_cpu.R[r] = 100 * i + r;
        g_cpu.cpsr = 0x10 + i;
        runtime_trace_record(1 + i % 8, 0x08000000 + i, 0x02000000 + i, 7 * i, i);
    }
    json j = ask(R"({"cmd":"runtime_trace","max":3})");
    expect_key_order(reply, {"ok", "enabled", "count", "entries", "seq", "cycles", "kind",
                             "pc", "cpsr",    "addr",  "value",   "aux", "r0",     "r1",
                             "r2", "r3",      "r4",    "r5",      "r12", "r13",    "r14"});
    EXPECT_EQ(j["enabled"], true);
    ASSERT_EQ(j["count"], 3u);
    for (std::uint32_t k = 0; k < 3; ++k) {
        // The newest three of ten events are i = 7, 8 and 9. Sequence numbers start at 1, so they
        // carry 8, 9 and 10, and their kinds wrap to 8, 1 and 2.
        const std::uint32_t i = 7 + k;
        const json& e = j["entries"][k];
        EXPECT_EQ(e["seq"], i + 1);
        EXPECT_EQ(e["cycles"], 500u + i);
        EXPECT_EQ(e["kind"], 1 + i % 8);
        EXPECT_EQ(e["pc"], 0x08000000u + i);
        EXPECT_EQ(e["cpsr"], 0x10u + i);
        EXPECT_EQ(e["addr"], 0x02000000u + i);
        EXPECT_EQ(e["value"], 7 * i);
        EXPECT_EQ(e["aux"], i);
        EXPECT_EQ(e["r0"], 100 * i);
        EXPECT_EQ(e["r5"], 100 * i + 5);
        EXPECT_EQ(e["r12"], 100 * i + 12);
        EXPECT_EQ(e["r13"], 100 * i + 13);
        EXPECT_EQ(e["r14"], 100 * i + 14);
    }
    EXPECT_EQ(ask(R"({"cmd":"runtime_trace"})")["count"], 10u);
    EXPECT_EQ(ask(R"({"cmd":"runtime_trace","count":0})")["count"], 0u);
}

TEST_F(InsnTraceOn, CycleStampsOfAPc) {
    ASSERT_NE(g_runtime_insn_trace, 0u) << "HALVANE_INSN_TRACE did not arrive";
    constexpr std::uint32_t kPc = 0x08000100;
    for (std::uint32_t i = 0; i < 30; ++i) {
        g_runtime_clk = 1000 + 3 * i;
        // The other addresses start at 0x08000200, so none can equal kPc by accident.
        g_cpu.R[15] = i % 3 == 1 ? kPc : 0x08000200 + i; // kPc at 1, 4, 7, ...: ten times
        runtime_insn_fp();
    }
    struct Case {
        const char* line;
        std::uint64_t pc;
        std::uint32_t count;
    } cases[] = {
        {R"({"cmd":"cyc_anchor","pc":134217984,"hits":3})", kPc, 3},
        {R"({"cmd":"cyc_anchor","pc":"0x08000100","count":20})", kPc, 10},
        {R"({"cmd":"cyc_anchor","pc":"0x08000100"})", kPc, 10},
        {R"({"cmd":"cyc_anchor","pc":"0x508000100","max":2})", 0x508000100ull, 2},
        {R"({"cmd":"cyc_anchor","pc":"0x08000102","hits":3})", 0x08000102, 0},
        {R"({"cmd":"cyc_anchor","pc":"0x08000100","hits":0})", kPc, 0},
    };
    // The limit may be called hits, count or max. The pc 0x508000100 is echoed in full yet matches
    // on its low 32 bits, 0x08000100, and so finds hits. fp_count stays at 30 whatever is asked,
    // as it counts every recorded instruction and not the matches.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const json j = ask(c.line);
        expect_key_order(reply, {"ok", "pc", "armed", "fp_count", "count", "cyc"});
        EXPECT_EQ(j["pc"], c.pc) << "echoed whole";
        EXPECT_EQ(j["armed"], 1u);
        EXPECT_EQ(j["fp_count"], 30u);
        ASSERT_EQ(j["count"], c.count);
        ASSERT_EQ(j["cyc"].size(), c.count);
        // A limit keeps the earliest hits, unlike the other commands, which keep the newest. Hit k
        // was made at i = 1 + 3k, so three hits give cycles 1003, 1012 and 1021.
        for (std::uint32_t k = 0; k < c.count; ++k)
            EXPECT_EQ(j["cyc"][k], 1000u + 3 * (1 + 3 * k)) << "hit " << k << ", in time order";
    }
}

} // namespace
