// The command table without a socket: a real bus and picture chip, lambda
// callbacks, and every reply read back as JSON.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "armv4t/interpreter/cpu_state.hpp"
#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"
#include "remote/tcp_dispatch.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/runtime_abi.h"

namespace {

using halvane::TcpDebugCallbacks;
using halvane::TcpLineOutcome;
using nlohmann::json;

// Two lower-case digits per byte, high half first, as the replies write memory and pictures.
std::string hex_of(const std::uint8_t* bytes, std::size_t count) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Xor, then multiply, byte by byte modulo 2^64, the order used by FNV-1a. It is written out here
// so that `state_hash` is not checked against its own code. Both constants have to match the
// dispatcher's, since the digits are compared exactly.
std::uint64_t reference_hash(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t h = 0x14650FB0739D0383ull;
    for (std::size_t i = 0; i < count; ++i) {
        h ^= bytes[i];
        h *= 0x100000001B3ull;
    }
    return h;
}

std::string hex16(std::uint64_t v) {
    char text[20];
    // Leading zeros are kept, so a hash always has 16 digits; the buffer has room for them and the
    // terminator.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

// Lines go straight into the dispatcher on the test's own thread. `reply` keeps the raw text of
// the last answer next to the parsed object that `ask` returns, so a test can check the values and
// also the exact member order.
class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        // The symbol tables, the clock and the break PC are shared by the whole process. They are
        // reset before and after each test so that none sees what another one set.
        halvane::runtime_reset_for_tests();
        cb.bus = bus.get();
        cb.ppu = ppu.get();
        // The bus needs the picture chip as well, for registers such as the current line that are
        // read live.
        bus->io.ppu = ppu.get();
    }
    void TearDown() override { halvane::runtime_reset_for_tests(); }

    // The reply to `line`, which must be one JSON object without blanks
    // outside strings and with nothing after it.
    json ask(std::string_view line, TcpLineOutcome expected = TcpLineOutcome::kReply) {
        const TcpLineOutcome got = halvane::tcp_dispatch_line(line, cb, reply);
        EXPECT_EQ(static_cast<int>(got), static_cast<int>(expected)) << "line: " << line;
        EXPECT_EQ(reply.find('\n'), std::string::npos) << reply;
        // Parsing with exceptions off gives a discarded value for bad text, so the failure can be
        // reported together with the line that caused it.
        json j = json::parse(reply, nullptr, false);
        if (j.is_discarded() || !j.is_object()) {
            ADD_FAILURE() << "not one JSON object: " << reply.substr(0, 300) << "\nline: " << line;
            // An empty object lets the caller's lookups fall back to their defaults; on a value
            // that is no object they would throw.
            return json::object();
        }
        return j;
    }
    std::string error_of(std::string_view line) {
        json j = ask(line);
        // The default is true, so a reply without an "ok" member fails here as well.
        EXPECT_EQ(j.value("ok", true), false) << reply;
        return j.value("error", std::string("<no error member>"));
    }

    std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
    std::unique_ptr<gba::GbaPpu> ppu = std::make_unique<gba::GbaPpu>();
    TcpDebugCallbacks cb;
    std::string reply;
};

// Which command a line runs: what sets each reply apart.
TEST_F(Dispatch, MatchingOrderAndShortLines) {
    // Succeeds without moving any counter, which is why the step replies below show frame 0.
    cb.step = [] { return true; };
    // A bare ping has to be the entire line; other commands are found as a quoted word anywhere in
    // it. When a line holds several such words, a fixed order decides and not their position:
    // "screenshot" with a "frame" member answers as frame, while "pause" wins over a later
    // "read_oam". "frames" is unknown because the quotes have to enclose the exact word.
    struct Case {
        const char* line;
        const char* expect; // the reply exactly
    } cases[] = {
        {"ping", R"({"ok":true,"who":"halvane_native"})"},
        {R"({"cmd":"ping"})", R"({"ok":true,"who":"halvane_native"})"},
        {" ping", R"({"ok":false,"error":"unknown command"})"},
        {"ping ", R"({"ok":false,"error":"unknown command"})"},
        {"ping\r", R"({"ok":false,"error":"unknown command"})"},
        {"", R"({"ok":false,"error":"unknown command"})"},
        {"\"ping", R"({"ok":false,"error":"unknown command"})"},
        {R"({"cmd":"PING"})", R"({"ok":false,"error":"unknown command"})"},
        {R"({"cmd":"frames"})", R"({"ok":false,"error":"unknown command"})"},
        {R"({"cmd":"pause","then":"read_oam"})", R"({"ok":true,"run":"paused"})"},
        {R"({"cmd":"screenshot","frame":1})", R"({"ok":true,"frame":0})"},
        {R"({"cmd":"step_inst"})", R"({"ok":false,"error":"step_inst callback not wired"})"},
        {R"({"cmd":"step_to_vblank"})", R"({"ok":true,"frame":0})"},
        {R"({"cmd":"resume"})", R"({"ok":true,"run":"running"})"},
        {R"({"cmd":"continue"})", R"({"ok":true,"run":"running"})"},
        {R"({"cmd":"run_frames","n":0})", R"({"ok":true,"frames":0,"frame":0})"},
        {R"({"cmd":"read_io","frame":1,"emu_x":1})", R"({"ok":false,"error":"missing addr/len"})"},
        {R"({"cmd":"audio_samples","y":"audio_cap"})",
         R"({"ok":true,"rate":32768,"count":0,"samples_generated":0,"data":""})"},
        {R"({"cmd":"audio_cap","max":4})",
         R"({"ok":true,"rate":32768,"count":0,"first":0,"head":0,"oldest":0,"mixed":"",)"
         R"("ch1":"","ch2":"","ch3":"","ch4":"","direct_a":"","direct_b":""})"},
        {R"({"cmd":"runtime_trace","z":"irq_cap"})",
         R"({"ok":false,"error":"runtime trace unavailable"})"},
        {R"({"cmd":"irq_cap","x":"state_hash"})",
         R"({"ok":true,"total":0,"count":0,"entries":[]})"},
        {R"({"cmd":"misses","n":"quit"})",
         R"({"ok":false,"error":"misses_query callback not wired"})"},
        {R"({"cmd":"nothing"})", R"({"ok":false,"error":"unknown command"})"},
    };
    for (const Case& c : cases) {
        ask(c.line);
        EXPECT_EQ(reply, c.expect) << "line: " << c.line;
    }
    // Quit is tested apart because its outcome differs: the client still gets a reply, and the
    // caller is told to end.
    ask(R"({"cmd":"quit"})", TcpLineOutcome::kQuit);
    EXPECT_EQ(reply, R"({"ok":true,"bye":true})");
}

TEST_F(Dispatch, BrowserLinesAreDroppedBeforeTheHook) {
    int hook_calls = 0;
    cb.command_hook = [&](const std::string&, std::string& out) {
        ++hook_calls;
        out = R"({"ok":true,"hook":1})";
        return true;
    };
    // A request method followed by a space is enough, as "PUT x" shows, and so is an HTTP version
    // after an otherwise valid command.
    for (const char* line : {"POST / HTTP/1.1", "GET /ping HTTP/1.0", "OPTIONS * HTTP/1.1", "PUT x",
                             R"({"cmd":"ping"} HTTP/1.1)", "DELETE /"}) {
        EXPECT_EQ(halvane::tcp_dispatch_line(line, cb, reply), TcpLineOutcome::kDrop) << line;
        // A dropped line leaves no reply, so nothing can be sent back to the client.
        EXPECT_TRUE(reply.empty()) << line;
    }
    EXPECT_EQ(hook_calls, 0);
    // Near misses stay ordinary lines: no space after the method, or lower case.
    for (const char* line : {"GETX", "get / http/1.1", "POSTED"})
        EXPECT_NE(halvane::tcp_dispatch_line(line, cb, reply), TcpLineOutcome::kDrop) << line;
}

TEST_F(Dispatch, CommandHookComesFirstAndMayDecline) {
    std::vector<std::string> seen;
    cb.command_hook = [&](const std::string& line, std::string& out) {
        seen.push_back(line);
        if (line.find("\"touch_tap\"") == std::string::npos) {
            // Text written by a hook that then declines has to be thrown away. The exact replies
            // checked below would show any of it.
            out = "partial";
            return false;
        }
        out = R"({"ok":true,"hooked":true})";
        return true;
    };
    // The line also holds the quoted word "ping", which would match a built-in command if the hook
    // did not come first.
    EXPECT_EQ(ask(R"({"cmd":"touch_tap","ping":"ping"})").value("hooked", false), true);
    EXPECT_EQ(reply, R"({"ok":true,"hooked":true})");
    ask("");
    EXPECT_EQ(reply, R"({"ok":false,"error":"unknown command"})");
    ask("ping");
    EXPECT_EQ(reply, R"({"ok":true,"who":"halvane_native"})");
    // Three lines, three calls: the hook is offered the empty line and the bare ping too.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1], "");
}

TEST_F(Dispatch, NotWiredAndMissingMachine) {
    TcpDebugCallbacks none;
    // Clears the bus and picture chip that `SetUp` wired, along with everything else.
    cb = none;
    // Most lines carry usable arguments, so the missing part is what fails. `read_ewram` has none
    // and still reports the bus, which shows that the bus is checked before the arguments.
    // `set_break_pc` and `symbol` need no machine and get as far as their missing argument.
    struct Case {
        const char* line;
        const char* error;
    } cases[] = {
        {R"({"cmd":"run_frames","n":1})", "step callback not wired"},
        {R"({"cmd":"step"})", "step callback not wired"},
        {R"({"cmd":"step_inst"})", "step_inst callback not wired"},
        {R"({"cmd":"misses"})", "misses_query callback not wired"},
        {R"({"cmd":"savestate_save","path":"/tmp/x"})", "savestate_save callback not wired"},
        {R"({"cmd":"savestate_load","path":"/tmp/x"})", "savestate_load callback not wired"},
        {R"({"cmd":"fp_save","path":"/tmp/x"})",
         "fp_save callback not wired (insn fingerprinting unavailable)"},
        {R"({"cmd":"run_status"})", "no run_status"},
        {R"({"cmd":"registers"})", "cpu unavailable"},
        {R"({"cmd":"read_oam","addr":0,"len":1})", "bus unavailable"},
        {R"({"cmd":"read_pal","addr":0,"len":1})", "bus unavailable"},
        {R"({"cmd":"read_vram","addr":0,"len":1})", "bus unavailable"},
        {R"({"cmd":"read_iwram","addr":0,"len":1})", "bus unavailable"},
        {R"({"cmd":"read_ewram"})", "bus unavailable"},
        {R"({"cmd":"read_io","addr":0,"len":1})", "bus unavailable"},
        {R"({"cmd":"matrix_state"})", "bus unavailable"},
        {R"({"cmd":"m4a_dump"})", "bus unavailable"},
        {R"({"cmd":"m4a_detect"})", "bus unavailable"},
        {R"({"cmd":"set_keyinput","value":0})", "bus unavailable"},
        {R"({"cmd":"state_hash"})", "bus unavailable"},
        {R"({"cmd":"ppu_state"})", "ppu unavailable"},
        {R"({"cmd":"screenshot"})", "ppu unavailable"},
        {R"({"cmd":"set_break_pc"})", "missing value"},
        {R"({"cmd":"symbol"})", "missing addr"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_of(c.line), c.error) << c.line;
    // The default of 99 keeps a missing member from passing as frame 0.
    EXPECT_EQ(ask(R"({"cmd":"frame"})").value("frame", 99), 0);
    ask(R"({"cmd":"continue"})");
    EXPECT_EQ(reply, R"({"ok":true,"run":"running"})");
    ask(R"({"cmd":"pause"})");
    EXPECT_EQ(reply, R"({"ok":true,"run":"paused"})");
    ask(R"({"cmd":"counters"})");
    // Counters whose pointers are null read as 0 instead of failing the command.
    EXPECT_EQ(reply, R"({"ok":true,"steps":0,"irq_entries":0,"swi_entries":0,"halt_steps":0,)"
                     R"("vblank_irqs_raised":0,"cycles_elapsed":0,"last_step_cycles":0,)"
                     R"("sync_frames":0})");

    // A bus without a picture chip is still no picture chip.
    cb.bus = bus.get();
    // The bus still points to a picture chip from `SetUp`, but only the callbacks' own pointer
    // counts.
    EXPECT_EQ(error_of(R"({"cmd":"ppu_state"})"), "ppu unavailable");
    EXPECT_EQ(error_of(R"({"cmd":"screenshot"})"), "ppu unavailable");
}

TEST_F(Dispatch, RunControlThroughTheHooks) {
    std::uint64_t frames = 40;
    cb.sync_frames = &frames;
    int calls = 0, fail_at = 0;
    cb.step = [&] {
        ++calls;
        // `calls` is at least 1 here, so a `fail_at` of 0 never fails. A failing call does not
        // count a frame.
        if (calls == fail_at)
            return false;
        ++frames;
        return true;
    };
    json j = ask(R"({"cmd":"run_frames","n":3})");
    EXPECT_EQ(reply, R"({"ok":true,"frames":3,"frame":43})");
    calls = 0;
    fail_at = 3;
    ask(R"({"cmd":"run_frames","n":5})");
    // The third step fails, so two frames are reported, 43 becomes 45, and the remaining two steps
    // are not tried.
    EXPECT_EQ(reply, R"({"ok":false,"frames":2,"frame":45})");
    EXPECT_EQ(calls, 3);
    calls = 0;
    fail_at = 0;
    // One above the largest accepted count. The arguments are checked before anything runs, so
    // `calls` stays 0.
    EXPECT_EQ(error_of(R"({"cmd":"run_frames","n":1000001})"), "n too large");
    EXPECT_EQ(error_of(R"({"cmd":"run_frames"})"), "missing n");
    // A negative number is not read as a count and is treated like a missing one.
    EXPECT_EQ(error_of(R"({"cmd":"run_frames","n":-1})"), "missing n");
    EXPECT_EQ(calls, 0);

    // keyinput reaches KEYINPUT before the first frame; without a bus nothing runs.
    std::uint16_t keys_at_first_step = 0;
    cb.step = [&] {
        ++calls;
        keys_at_first_step =
            static_cast<std::uint16_t>(bus->io.regs[0x130] | (bus->io.regs[0x131] << 8));
        return true;
    };
    ask(R"({"cmd":"run_frames","n":1,"keyinput":"0xFFFE"})");
    // KEYINPUT has ten bits, so 0xFFFE is stored as 0x3FE. The fake step reads it back, which
    // proves that the keys were set before the first frame and not after it.
    EXPECT_EQ(keys_at_first_step, 0x3FE);
    cb.bus = nullptr;
    calls = 0;
    EXPECT_EQ(error_of(R"({"cmd":"run_frames","n":2,"keyinput":0})"), "bus unavailable");
    EXPECT_EQ(calls, 0);
    // Without a "keyinput" member the bus is not needed, so the same run works with none.
    ask(R"({"cmd":"run_frames","n":1})");
    EXPECT_EQ(calls, 1);

    bool resumed = false, paused = false;
    cb.resume = [&] { resumed = true; };
    cb.pause = [&] { paused = true; };
    cb.run_status = [] { return std::string(R"({"ok":true,"run":"paused","parked":true})"); };
    ask(R"({"cmd":"continue"})");
    EXPECT_TRUE(resumed);
    EXPECT_EQ(reply, R"({"ok":true,"run":"running"})");
    // With both hooks wired, the answer to a pause is the status text, so the client learns
    // whether the core has parked. The reply to continue stays fixed.
    EXPECT_EQ(ask(R"({"cmd":"pause"})").value("parked", false), true);
    EXPECT_TRUE(paused);
    ask(R"({"cmd":"run_status"})");
    EXPECT_EQ(reply, R"({"ok":true,"run":"paused","parked":true})");
}

TEST_F(Dispatch, MemoryReads) {
    for (std::uint32_t i = 0; i < gba::kVramSize; ++i)
        bus->vram[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    for (std::uint32_t i = 0; i < gba::kEwramSize; ++i)
        bus->ewram[i] = static_cast<std::uint8_t>(i ^ (i >> 9));
    for (std::uint32_t i = 0; i < gba::kIwramSize; ++i)
        bus->iwram[i] = static_cast<std::uint8_t>(i * 3);
    for (std::uint32_t i = 0; i < 1024; ++i) {
        bus->palette[i] = static_cast<std::uint8_t>(i + 1);
        bus->oam[i] = static_cast<std::uint8_t>(255 - i);
    }
    // An address may be absolute or an offset into the region: 16 and 0x06000010 name the same
    // byte of VRAM, and the reply gives the absolute form. VRAM ends at offset 98304, where a read
    // of length 0 is still accepted. Address 1 with length 0xFFFFFFFFFFFFFFFF would add up to 0 in
    // 64 bits, so the range check must not rely on that sum.
    struct Case {
        const char* line;
        const std::uint8_t* region;
        std::uint32_t base, offset, len; // region null: the error below
        const char* error = nullptr;
    } cases[] = {
        {R"({"cmd":"read_vram","addr":"0x06017FF0","len":16})", bus->vram, 0x06000000, 0x17FF0, 16},
        {R"({"cmd":"read_vram","addr":"0x06017FF0","len":17})", nullptr, 0, 0, 0, "out of range"},
        {R"({"cmd":"read_vram","addr":16,"len":16})", bus->vram, 0x06000000, 16, 16},
        {R"({"cmd":"read_vram","addr":98304,"len":0})", bus->vram, 0x06000000, 98304, 0},
        {R"({"cmd":"read_vram","addr":98305,"len":0})", nullptr, 0, 0, 0, "out of range"},
        {R"({"cmd":"read_vram","addr":0,"len":98305})", nullptr, 0, 0, 0, "out of range"},
        {R"({"cmd":"read_vram","addr":"0xFFFFFFFFFFFFFFFF","len":1})", nullptr, 0, 0, 0,
         "out of range"},
        {R"({"cmd":"read_vram","addr":1,"len":"0xFFFFFFFFFFFFFFFF"})", nullptr, 0, 0, 0,
         "out of range"},
        {R"({"cmd":"read_vram","addr":4})", nullptr, 0, 0, 0, "missing addr/len"},
        {R"({"cmd":"read_vram","len":4})", nullptr, 0, 0, 0, "missing addr/len"},
        {R"({"cmd":"read_ewram","addr":"0x0203FF00","len":256})", bus->ewram, 0x02000000, 0x3FF00,
         256},
        {R"({"cmd":"read_ewram","addr":0,"len":262144})", bus->ewram, 0x02000000, 0, 262144},
        {R"({"cmd":"read_iwram","addr":"0x03007FFC","len":4})", bus->iwram, 0x03000000, 0x7FFC, 4},
        {R"({"cmd":"read_iwram","addr":"0x03007FFC","len":5})", nullptr, 0, 0, 0, "out of range"},
        {R"({"cmd":"read_pal","addr":"0x05000200","len":8})", bus->palette, 0x05000000, 0x200, 8},
        {R"({"cmd":"read_oam","addr":1020,"len":4})", bus->oam, 0x07000000, 1020, 4},
        {R"({"cmd":"read_oam","addr":"0x07000400","len":1})", nullptr, 0, 0, 0, "out of range"},
    };
    for (const Case& c : cases) {
        json j = ask(c.line);
        if (c.region == nullptr) {
            // The default is empty, so a read that wrongly succeeds fails here.
            EXPECT_EQ(j.value("error", ""), c.error) << c.line;
            continue;
        }
        EXPECT_EQ(j.value("ok", false), true) << c.line << " -> " << reply.substr(0, 200);
        EXPECT_EQ(j.value("base", 0u), c.base + c.offset) << c.line;
        EXPECT_EQ(j.value("len", 0u), c.len) << c.line;
        // The longest case reads all 262144 bytes of EWRAM, so the reply holds 524288 digits and
        // must not be cut.
        EXPECT_EQ(j.value("data", std::string("?")), hex_of(c.region + c.offset, c.len)) << c.line;
    }
    // Members in their fixed order.
    ask(R"({"cmd":"read_oam","addr":0,"len":2})");
    // 117440512 is 0x07000000: the base is written in decimal, while the data is hex.
    EXPECT_EQ(reply, R"({"ok":true,"base":117440512,"len":2,"data":"fffe"})");
}

TEST_F(Dispatch, IoReadsSeeTheLiveRegisters) {
    // The line lives in the picture chip and not in the register array, so reading 0x04000006 has
    // to ask the chip. 77 is 0x4D, and the low byte comes first.
    ppu->line = 77;
    bus->io.regs[0x208] = 1; // IME
    // The window is 1024 bytes long. Offset 1024 is accepted only with length 0, just past the
    // last register.
    struct Case {
        const char* line;
        std::uint32_t base;
        const char* data; // null: out of range
    } cases[] = {
        {R"({"cmd":"read_io","addr":"0x04000006","len":2})", 0x04000006, "4d00"},
        {R"({"cmd":"read_io","addr":6,"len":1})", 0x04000006, "4d"},
        {R"({"cmd":"read_io","addr":"0x04000208","len":1})", 0x04000208, "01"},
        {R"({"cmd":"read_io","addr":1024,"len":1})", 0, nullptr},
        {R"({"cmd":"read_io","addr":1024,"len":0})", 0x04000400, ""},
        {R"({"cmd":"read_io","addr":0,"len":1025})", 0, nullptr},
        {R"({"cmd":"read_io","addr":"0x04000400","len":1})", 0, nullptr},
        {R"({"cmd":"read_io","addr":"0x1FFFFFFFF","len":1})", 0, nullptr},
    };
    for (const Case& c : cases) {
        json j = ask(c.line);
        if (c.data == nullptr) {
            EXPECT_EQ(j.value("error", ""), "out of range") << c.line;
            continue;
        }
        EXPECT_EQ(j.value("base", 0u), c.base) << c.line;
        EXPECT_EQ(j.value("data", std::string("?")), c.data) << c.line;
    }
    json last = ask(R"({"cmd":"read_io","addr":1023,"len":1})");
    EXPECT_EQ(last.value("ok", false), true) << reply;
    // The test sets no value for this register, so only the length is checked: one byte, two
    // digits.
    EXPECT_EQ(last.value("data", std::string()).size(), 2u);
}

TEST_F(Dispatch, StateHashAgainstAReference) {
    json zero = ask(R"({"cmd":"state_hash"})");
    // With all memory still zero, a hash depends only on the region's length. Palette and OAM are
    // equally long and agree; the other regions differ in size and so in hash.
    EXPECT_EQ(zero.value("pal", ""), zero.value("oam", ""));
    EXPECT_NE(zero.value("pal", ""), zero.value("iwram", ""));
    EXPECT_NE(zero.value("iwram", ""), zero.value("ewram", ""));
    EXPECT_NE(zero.value("ewram", ""), zero.value("vram", ""));
    const std::string first = reply;
    ask(R"({"cmd":"state_hash"})");
    // Hashing must not change the machine, so asking twice gives the same text.
    EXPECT_EQ(reply, first);

    for (std::uint32_t i = 0; i < gba::kEwramSize; ++i)
        bus->ewram[i] = static_cast<std::uint8_t>(i * 13);
    bus->iwram[100] = 0x5A;
    // The last byte of VRAM, as the one set in OAM below is the last there: a hash that stopped
    // early would miss them.
    bus->vram[0x17FFF] = 1;
    bus->palette[3] = 9;
    bus->oam[1023] = 0x80;
    g_runtime_clk = 0x0123456789ABCDEFull;
    // The total is a hash over six 64-bit words: the five region hashes in this order, then the
    // clock. Another order would give another total.
    const std::uint64_t parts[6] = {reference_hash(bus->iwram, gba::kIwramSize),
                                    reference_hash(bus->ewram, gba::kEwramSize),
                                    reference_hash(bus->vram, gba::kVramSize),
                                    reference_hash(bus->palette, gba::kPaletteSize),
                                    reference_hash(bus->oam, gba::kOamSize),
                                    g_runtime_clk};
    std::uint8_t packed[48];
    std::memcpy(packed, parts, sizeof packed); // little-endian host
    const std::string expected =
        "{\"ok\":true,\"cycles\":81985529216486895,\"iwram\":\"" + hex16(parts[0]) +
        "\",\"ewram\":\"" + hex16(parts[1]) + "\",\"vram\":\"" + hex16(parts[2]) + "\",\"pal\":\"" +
        hex16(parts[3]) + "\",\"oam\":\"" + hex16(parts[4]) + "\",\"hash\":\"" +
        hex16(reference_hash(packed, sizeof packed)) + "\"}";
    ask(R"({"cmd":"state_hash"})");
    EXPECT_EQ(reply, expected);
}

TEST_F(Dispatch, RegistersFromEitherSource) {
    std::uint32_t block[17];
    for (int i = 0; i < 17; ++i)
        block[i] = 0x1000u * static_cast<std::uint32_t>(i) + 1;
    armv4t::CpuState interp;
    for (int i = 0; i < 16; ++i)
        interp.r[i] = 500u + static_cast<std::uint32_t>(i);
    // The interpreter keeps flags and mode apart, so the CPSR has to be put together: N is
    // 0x80000000, T is 0x20 and the mode is 0x1F, which gives 0x8000003F.
    interp.flags = armv4t::kFlagN | armv4t::kFlagT;
    interp.mode = 0x1F;

    cb.interp_state = &interp; // `cpu` wins when both are set
    cb.cpu = block;
    json j = ask(R"({"cmd":"registers"})");
    const char* names[] = {"r0", "r1",  "r2",  "r3",  "r4",  "r5",  "r6",  "r7",  "r8",
                           "r9", "r10", "r11", "r12", "r13", "r14", "r15", "cpsr"};
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(j.value(names[i], 0u), block[i]) << names[i];
    EXPECT_TRUE(reply.ends_with(",\"cpsr\":65537}")) << reply;

    cb.cpu = nullptr;
    j = ask(R"({"cmd":"registers"})");
    EXPECT_EQ(j.value("r15", 0u), 515u);
    EXPECT_EQ(j.value("cpsr", 0u), 0x8000003Fu);

    // step_inst: the slice's result, R15, frame and cycles, then r0..r14 and cpsr.
    std::uint32_t last = 12;
    std::uint64_t elapsed = 99;
    cb.last_step_cycles = &last;
    cb.cycles_elapsed = &elapsed;
    // A failed slice still reports the registers, so the client can see where the core stands.
    cb.step_inst = [] { return false; };
    // No `sync_frames` pointer is set in this test, so the frame number comes from the picture
    // chip.
    ppu->frame_count = 7;
    ask(R"({"cmd":"step_inst"})");
    EXPECT_TRUE(reply.starts_with(
        R"({"ok":false,"pc":515,"frame":7,"cycles":12,"cycles_elapsed":99,"r0":500,)"))
        << reply;
    j = json::parse(reply);
    EXPECT_EQ(j.value("r14", 0u), 514u);
    // "pc" already carries R15, so it is not sent a second time.
    EXPECT_FALSE(j.contains("r15"));
    EXPECT_EQ(j.value("cpsr", 0u), 0x8000003Fu);
    cb.interp_state = nullptr;
    ask(R"({"cmd":"step_inst"})");
    // With no register source the PC reads 0 and the register members are left out, but the
    // counters remain.
    EXPECT_EQ(reply, R"({"ok":false,"pc":0,"frame":7,"cycles":12,"cycles_elapsed":99})");
}

TEST_F(Dispatch, ScreenshotFromThePresentedFrameOrFreshlyRendered) {
    ppu->set_margins(2, 3, 1, 0);
    // The margins widen the 240 by 160 picture: 240 + 2 + 3 is 245, and 160 + 1 is 161.
    const std::uint32_t w = 245, h = 161;
    const std::size_t bytes = std::size_t{w} * h * 3;

    ppu->frame_ready = 1;
    // The pattern runs 64 bytes past the picture, so the exact comparison below also catches a
    // reply that takes too much of the buffer.
    for (std::size_t i = 0; i < bytes + 64; ++i)
        ppu->present_buffer[i] = static_cast<std::uint8_t>(i * 31 + 5);
    json j = ask(R"({"cmd":"screenshot"})");
    EXPECT_EQ(j.value("w", 0u), w);
    EXPECT_EQ(j.value("h", 0u), h);
    EXPECT_EQ(j.value("data", std::string()), hex_of(ppu->present_buffer.data(), bytes));
    EXPECT_TRUE(reply.starts_with(R"({"ok":true,"w":245,"h":161,"data":")")) << reply.substr(0, 40);

    // Not ready: the current registers and memories, rendered into a fresh buffer.
    ppu->set_margins(0, 0, 0, 0);
    // If the reply still came from this buffer, its data would be "ee" throughout.
    std::fill(ppu->present_buffer.begin(), ppu->present_buffer.end(), 0xEE);
    bus->io.regs[0] = 0x03; // mode 3
    bus->io.regs[1] = 0x04; // BG2 on
    bus->io.regs[0x21] = 1; // BG2PA = 1.0
    bus->io.regs[0x27] = 1; // BG2PD = 1.0
    // Mode 3 stores one 16-bit colour per pixel, low byte first, and here each pixel gets its
    // colour from its index.
    for (std::uint32_t i = 0; i < 240 * 160; ++i) {
        const std::uint16_t c = static_cast<std::uint16_t>(i * 0x1357);
        bus->vram[2 * i] = static_cast<std::uint8_t>(c);
        bus->vram[2 * i + 1] = static_cast<std::uint8_t>(c >> 8);
    }
    std::vector<std::uint8_t> expected(gba::GbaPpu::kPictureBytes, 0);
    // 0x0403 is the value the two bytes at offsets 0 and 1 already hold, so this render and the
    // command work from the same settings.
    ASSERT_TRUE(
        ppu->render_frame(expected, 0x0403, bus->io.regs, bus->vram, bus->oam, bus->palette));
    // Two blank pictures would also be equal, so one pixel has to be lit. The first has colour 0,
    // so the second is used.
    EXPECT_NE(hex_of(expected.data() + 3, 3), "000000"); // the bitmap's second pixel
    j = ask(R"({"cmd":"screenshot"})");
    EXPECT_EQ(j.value("w", 0u), 240u);
    EXPECT_EQ(j.value("h", 0u), 160u);
    EXPECT_EQ(j.value("data", std::string()), hex_of(expected.data(), expected.size()));
}

TEST_F(Dispatch, Symbols) {
    // Longer than the reply allows. The quote, backslash and newline lie within the part that is
    // kept, so both the cut and the escaping are tested.
    std::string long_name(200, 'a');
    long_name[5] = '"';
    long_name[6] = '\\';
    long_name[7] = '\n';
    const RuntimeSymbol data[] = {{0x02000100, 8, "gPair"}};
    // The code symbol has size 0, yet an address 4 bytes past its start still finds it, with
    // offset 4.
    const RuntimeSymbol code[] = {{0x08000100, 0, long_name.c_str()}};
    runtime_set_code_symbols(code, 1);
    runtime_set_data_symbols(data, 1);

    json j = ask(R"({"cmd":"symbol","addr":"0x08000104"})");
    // The limit of 127 counts the characters of the name itself, not the longer escaped text.
    EXPECT_EQ(j.value("name", std::string()), long_name.substr(0, 127));
    EXPECT_EQ(j.value("offset", 0u), 4u);
    EXPECT_TRUE(j["data_name"].is_null());
    EXPECT_TRUE(reply.starts_with(R"({"ok":true,"addr":134217988,"name":"aaaaa\"\\\naaa)"))
        << reply;
    EXPECT_TRUE(reply.ends_with(R"(aaa","offset":4,"data_name":null,"data_offset":0})")) << reply;

    ask(R"({"cmd":"symbol","addr":"0x02000103"})");
    EXPECT_EQ(
        reply,
        R"({"ok":true,"addr":33554691,"name":null,"offset":0,"data_name":"gPair","data_offset":3})");
    // Only the low 32 bits are looked up; the address is echoed whole.
    j = ask(R"({"cmd":"symbol","addr":"0x102000100"})");
    EXPECT_EQ(j.value("addr", 0ull), 0x102000100ull);
    EXPECT_EQ(j.value("data_name", std::string()), "gPair");
}

TEST_F(Dispatch, CountersReadThroughTheirPointers) {
    // Each counter has its own value, so two swapped pointers would show in the reply.
    // `last_step_cycles` is the one 32-bit counter; its 8 is printed before the 7 of
    // `sync_frames`.
    std::uint64_t values[7] = {1, 2, 3, 4, 5, 6, 7};
    std::uint32_t last = 8;
    cb.steps = &values[0];
    cb.irq_entries = &values[1];
    cb.swi_entries = &values[2];
    cb.halt_steps = &values[3];
    cb.vblank_irqs_raised = &values[4];
    cb.cycles_elapsed = &values[5];
    cb.sync_frames = &values[6];
    cb.last_step_cycles = &last;
    ask(R"({"cmd":"counters"})");
    EXPECT_EQ(reply, R"({"ok":true,"steps":1,"irq_entries":2,"swi_entries":3,"halt_steps":4,)"
                     R"("vblank_irqs_raised":5,"cycles_elapsed":6,"last_step_cycles":8,)"
                     R"("sync_frames":7})");
    ask(R"({"cmd":"frame"})");
    // With `sync_frames` wired, the frame number comes from there.
    EXPECT_EQ(reply, R"({"ok":true,"frame":7})");
}

TEST_F(Dispatch, SavestatesAndFingerprints) {
    std::vector<std::string> saved, loaded;
    std::string save_error;
    bool save_ok = true;
    cb.savestate_save = [&](const std::string& path, std::string& err) {
        saved.push_back(path);
        err = save_error;
        return save_ok;
    };
    std::uint32_t block[17] = {};
    block[15] = 0x08000200;
    cb.cpu = block;
    ppu->frame_count = 12;
    cb.savestate_load = [&](const std::string& path, std::string& err) {
        loaded.push_back(path);
        if (path == "bad") {
            err = "snapshot: cannot open \"C:\\x\"";
            return false;
        }
        if (path == "quiet")
            return false;
        // The load moves the PC, so the reply has to read the registers after the callback:
        // 134218496 is 0x08000300, not the old 0x08000200.
        block[15] = 0x08000300;
        return true;
    };
    cb.fp_save = [](const std::string& path) { return static_cast<unsigned>(path.size()); };

    json j = ask(R"({"cmd":"savestate_save","path":"/tmp/a\"b\\c.state"})");
    ASSERT_EQ(saved.size(), 1u);
    // The callback gets the path with its escapes removed; the reply has to escape it again.
    EXPECT_EQ(saved[0], "/tmp/a\"b\\c.state");
    EXPECT_EQ(j.value("saved", std::string()), saved[0]);
    EXPECT_EQ(reply, R"({"ok":true,"saved":"/tmp/a\"b\\c.state"})");

    save_ok = false;
    // The callback left its error text empty, so the dispatcher fills in one that names the
    // command.
    EXPECT_EQ(error_of(R"({"cmd":"savestate_save","path":"x"})"), "savestate_save failed");
    save_error = "snapshot: rename \"x.tmp\" failed\t\\";
    // Callback text is passed on in full, and its quotes, tab and backslash have to survive the
    // JSON escaping.
    EXPECT_EQ(error_of(R"({"cmd":"savestate_save","path":"x"})"), save_error);

    struct Case {
        const char* line;
        const char* error;
    } refused[] = {
        {R"({"cmd":"savestate_save"})", "missing path"},
        {R"({"cmd":"savestate_save","path":""})", "missing path"},
        {R"({"cmd":"savestate_save","path":"x)", "missing path"},
        {R"({"cmd":"savestate_save","path":x"})", "missing path"},
        {R"({"cmd":"savestate_load","path":""})", "missing path"},
        {R"({"cmd":"fp_save","path":""})", "missing path"},
    };
    for (const Case& c : refused)
        EXPECT_EQ(error_of(c.line), c.error) << c.line;
    const std::size_t saves_before = saved.size();
    for (const char* command : {"savestate_save", "savestate_load", "fp_save"}) {
        std::string raw = std::string("{\"cmd\":\"") + command + "\",\"path\":\"a";
        // Appended as a single character, because a literal added as a C string would end at the
        // zero. Such a byte would likewise cut the path short in a file call. The second form puts
        // it after a backslash, where the unescaping has to notice it too.
        raw += '\0';
        raw += "b\"}";
        EXPECT_EQ(error_of(raw), "path holds a NUL byte") << command;
        std::string escaped = std::string("{\"cmd\":\"") + command + "\",\"path\":\"a\\";
        escaped += '\0';
        escaped += "\"}";
        EXPECT_EQ(error_of(escaped), "path holds a NUL byte") << command;
    }
    // The lines were refused before the callback ran, so no further save was recorded.
    EXPECT_EQ(saved.size(), saves_before);
    EXPECT_TRUE(loaded.empty());

    ask(R"({"cmd":"savestate_load","path":"good"})");
    EXPECT_EQ(reply, R"({"ok":true,"pc":134218496,"frame":12})");
    EXPECT_EQ(error_of(R"({"cmd":"savestate_load","path":"bad"})"),
              "snapshot: cannot open \"C:\\x\"");
    EXPECT_EQ(error_of(R"({"cmd":"savestate_load","path":"quiet"})"), "savestate_load failed");

    ask(R"({"cmd":"fp_save","path":"/tmp/fp.bin"})");
    // The count is the number the callback returned, here the path's 11 characters.
    EXPECT_EQ(reply, R"({"ok":true,"count":11})");
}

TEST_F(Dispatch, DeviceCommands) {
    // ROM remap state.
    bus->rom_remap.enabled = 1;
    // The reply uses other names than the fields: `source` is "physical", `destination` is
    // "virtual" and `map_count` is "commands". The numbers are decimal, so 0x11 becomes 17.
    bus->rom_remap.command = 0x11;
    bus->rom_remap.source = 0x2000;
    bus->rom_remap.destination = 0x400;
    bus->rom_remap.size = 0x200;
    bus->rom_remap.map_count = 2;
    for (int i = 0; i < 16; ++i)
        bus->rom_remap.block_map[i] = 512u * static_cast<std::uint32_t>(i);
    ask(R"({"cmd":"matrix_state"})");
    EXPECT_EQ(reply, R"({"ok":true,"active":true,"command":17,"physical":8192,"virtual":1024,)"
                     R"("size":512,"commands":2,"mappings":[0,512,1024,1536,2048,2560,3072,3584,)"
                     R"(4096,4608,5120,5632,6144,6656,7168,7680]})");

    // No ROM: no driver, and the status object still parses.
    ask(R"({"cmd":"m4a_detect"})");
    EXPECT_EQ(reply, R"({"ok":true,"sigs":[]})");
    ask(R"({"cmd":"m4a_dump"})");

    // Keys and the break PC.
    EXPECT_EQ(error_of(R"({"cmd":"set_keyinput"})"), "missing value");
    // Only bits above the ten key bits are set, so the register has to read 0.
    ask(R"({"cmd":"set_keyinput","value":"0xFC00"})");
    EXPECT_EQ(reply, R"({"ok":true})");
    EXPECT_EQ(bus->io.read16(0x130), 0);
    ask(R"({"cmd":"set_keyinput","value":1023})");
    EXPECT_EQ(bus->io.read16(0x130), 0x3FF);
    ask(R"({"cmd":"set_break_pc","value":"0x1080001F0"})");
    // The value is cut to its low 32 bits, so the leading 1 is lost.
    EXPECT_EQ(g_runtime_break_pc, 0x080001F0u);
    ask(R"({"cmd":"set_break_pc","value":0})");
    EXPECT_EQ(g_runtime_break_pc, 0u);

    // Picture chip registers: keys in order, reference points as 32 bits.
    bus->io.regs[0x28] = 0x78;
    bus->io.regs[0x29] = 0x56;
    bus->io.regs[0x2A] = 0x34;
    bus->io.regs[0x2B] = 0x12;
    bus->io.regs[0x12] = 0x21; // bg0vofs
    ppu->frame_count = 5;
    json j = ask(R"({"cmd":"ppu_state"})");
    // The four bytes at 0x28 are joined low byte first and shown as a whole 32-bit number.
    EXPECT_EQ(j.value("bg2x", 0u), 0x12345678u);
    EXPECT_EQ(j.value("bg0vofs", 0u), 0x21u);
    EXPECT_EQ(j.value("frame", 0u), 5u);
    const char* order[] = {
        "frame",   "dispcnt", "dispstat", "vcount",  "bg0cnt",   "bg0hofs", "bg0vofs", "bg1cnt",
        "bg1hofs", "bg1vofs", "bg2cnt",   "bg2hofs", "bg2vofs",  "bg3cnt",  "bg3hofs", "bg3vofs",
        "bg2pa",   "bg2pb",   "bg2pc",    "bg2pd",   "bg2x",     "bg2y",    "bg3pa",   "bg3pb",
        "bg3pc",   "bg3pd",   "bg3x",     "bg3y",    "win0h",    "win1h",   "win0v",   "win1v",
        "winin",   "winout",  "mosaic",   "bldcnt",  "bldalpha", "bldy"};
    std::size_t at = 0;
    for (const char* key : order) {
        // Each search starts where the last key was found, so a key that comes too early in the
        // reply is not found and the test fails.
        const std::size_t found = reply.find(std::string("\"") + key + "\":", at);
        ASSERT_NE(found, std::string::npos) << key << " after " << at << " in " << reply;
        at = found;
    }
    // The 38 names above and "ok": an extra member would fail here.
    EXPECT_EQ(j.size(), 39u);
}

} // namespace
