// Arguments picked out of raw request lines, and the reply pieces.
#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "gba/ppu/ppu.hpp"
#include "remote/tcp_request.hpp"

namespace {

using halvane::tcp_arg_string;
using halvane::tcp_arg_u64;

// The key is passed with its quotes, so "n" cannot match inside "nn". The value is read after the
// next colon, by a scan of the raw text and not by a JSON parser, which is why unquoted hex and
// broken JSON are accepted.
TEST(TcpRequest, IntegerArguments) {
    // Spaces before the value are skipped but a tab is not. Digits are read up to the first
    // character that does not fit, so 1.9 gives 1, and at least one is needed, so 0x alone fails.
    // Overflow keeps the low 64 bits: 2^64 + 1 gives 1.
    struct Case {
        const char* line;
        const char* key;
        bool found;
        std::uint64_t value;
    } cases[] = {
        {R"({"n":5})", "\"n\"", true, 5},
        {R"({"n": "5"})", "\"n\"", true, 5},
        {R"({"n":0x5})", "\"n\"", true, 5},
        {R"({"n": "0x1F"})", "\"n\"", true, 31},
        {R"({"n":0X1f})", "\"n\"", true, 31},
        {R"({"n":1.9})", "\"n\"", true, 1},
        {R"({"addr":"0x06000000"})", "\"addr\"", true, 0x06000000},
        {R"({"n":18446744073709551615})", "\"n\"", true, 18446744073709551615ull},
        {R"({"n":18446744073709551617})", "\"n\"", true, 1}, // wraps
        {R"({"n":0x1ffffffffffffffff})", "\"n\"", true, 0xffffffffffffffffull},
        {R"({"nn":1,"n":2})", "\"n\"", true, 2},
        {R"({"n" : 7})", "\"n\"", true, 7},
        {R"({"cmd":"x","n"x:9})", "\"n\"", true, 9}, // the first colon after the key
        {"{\"n\":\t5}", "\"n\"", false, 0},
        {R"({"n":-1})", "\"n\"", false, 0},
        {R"({"n":true})", "\"n\"", false, 0},
        {R"({"n":"abc"})", "\"n\"", false, 0},
        {R"({"n":0x})", "\"n\"", false, 0},
        {R"({"n":0xg})", "\"n\"", false, 0},
        {R"({"n":)", "\"n\"", false, 0},
        {R"({"n": "")", "\"n\"", false, 0},
        {R"({"n"})", "\"n\"", false, 0},
        {R"({"m":5})", "\"n\"", false, 0},
        {R"({n:5})", "\"n\"", false, 0},
    };
    for (const Case& c : cases) {
        // A marker value, to show that a failed lookup leaves the caller's variable, and so its
        // default, alone.
        std::uint64_t out = 0xDEAD;
        EXPECT_EQ(tcp_arg_u64(c.line, c.key, out), c.found) << c.line;
        EXPECT_EQ(out, c.found ? c.value : 0xDEAD) << c.line;
    }
}

TEST(TcpRequest, PathArgument) {
    // A backslash is dropped and the character after it is taken as it stands, so an escaped n
    // gives the letter n and no line feed. A line that ends before the closing quote fails, also
    // when its last character is a backslash.
    struct Case {
        const char* line;
        bool found;
        const char* path;
    } cases[] = {
        {R"({"path":"/tmp/a.state"})", true, "/tmp/a.state"},
        {R"({"path":  "x"})", true, "x"},
        {R"({"path":"C:\\dir\\f"})", true, R"(C:\dir\f)"},
        {R"({"path":"a\"b"})", true, "a\"b"},
        {R"({"path":"a\nb"})", true, "anb"},
        {R"({"path":""})", true, ""},
        {R"({"x":"path","path":"y"})", true, "y"}, // from the value "path", the next colon
        {R"({"path":"unclosed})", false, ""},
        {R"({"path":"ends in \)", false, ""},
        {R"({"path":x"})", false, ""},
        {"{\"path\":\t\"x\"}", false, ""},
        {R"({"path"})", false, ""},
        {R"({"file":"x"})", false, ""},
    };
    for (const Case& c : cases) {
        std::string out = "untouched";
        EXPECT_EQ(tcp_arg_string(c.line, out), c.found) << c.line;
        // What is left in out after a failure is not checked, so callers should rely on the return
        // value.
        if (c.found) {
            EXPECT_EQ(out, c.path) << c.line;
        }
    }
}

TEST(TcpRequest, ReplyPieces) {
    std::string reply = "old text";
    // Replaces the old text instead of adding to it, and escapes quotes, backslashes and control
    // characters. Parsing the result must give back the same message.
    halvane::tcp_error_reply(reply, "bad \"C:\\x\"\n\x01");
    EXPECT_EQ(reply, R"({"ok":false,"error":"bad \"C:\\x\"\n\u0001"})");
    EXPECT_EQ(nlohmann::json::parse(reply).value("error", ""), "bad \"C:\\x\"\n\x01");

    reply = "{";
    const std::uint8_t bytes[] = {0x00, 0x0F, 0xA5, 0xFF};
    // Appends after what is already there and adds the quotes itself, in lower case with two
    // digits a byte. Zero bytes still give a valid empty string.
    halvane::tcp_append_hex(reply, bytes, 4);
    EXPECT_EQ(reply, "{\"000fa5ff\"");
    reply.clear();
    halvane::tcp_append_hex(reply, bytes, 0);
    EXPECT_EQ(reply, "\"\"");

    // The sources have a precedence: with neither pointer the frame is 0, with a PPU it is that
    // PPU's count, and sync_frames wins over both, giving 4 while the PPU still says 9.
    halvane::TcpDebugCallbacks cb;
    EXPECT_EQ(halvane::tcp_current_frame(cb), 0u);
    gba::GbaPpu ppu;
    ppu.frame_count = 9;
    cb.ppu = &ppu;
    EXPECT_EQ(halvane::tcp_current_frame(cb), 9u);
    std::uint64_t synced = 4;
    cb.sync_frames = &synced;
    EXPECT_EQ(halvane::tcp_current_frame(cb), 4u);
}

} // namespace
