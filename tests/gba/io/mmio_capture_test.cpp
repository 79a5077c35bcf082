// The MMIO write capture. Its switches are read once per process, so each
// case runs in a process with its own environment (see io.cmake) and skips
// elsewhere.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gba/bus/bus.hpp"
#include "gba/cpu_context.hpp"
#include "gba/io/mmio_capture.hpp"
#include "support/temp_dir.hpp"

namespace gba {
namespace {

// `value` null: the variable must be unset.
bool env_is(const char* name, const char* value) {
    const char* v = std::getenv(name);
    // A variable that is set to nothing still counts as set here, because getenv then returns a
    // pointer and not null.
    if (value == nullptr)
        return v == nullptr;
    return v != nullptr && std::strcmp(v, value) == 0;
}

// GTEST_SKIP returns from the function it stands in, so this has to be a macro: inside a helper
// function it would leave the helper and the test would run on. The do/while makes it one
// statement that takes a semicolon.
#define REQUIRE_ENV(cond, what)                                                                    \
    do {                                                                                           \
        if (!(cond))                                                                               \
            GTEST_SKIP() << "runs in the process with " << what;                                   \
    } while (0)

class MmioCapture : public ::testing::Test {
protected:
    void SetUp() override {
        mmio_capture_reset_for_tests();
        // The context holds the addresses of these members, not their values, so a test that
        // assigns pc or clock changes the stamp of the writes that follow.
        set_cpu_context(&pc, &clock);
    }
    void TearDown() override {
        // The context is cleared while pc and clock still exist, before the fixture that owns them
        // is destroyed.
        set_cpu_context(nullptr, nullptr);
        mmio_capture_reset_for_tests();
    }
    // Takes at most 64 entries, ample for the small cases; the vector is then cut to the number
    // copied, so its size can be compared directly.
    std::vector<MmioCaptureEntry> copy_all(std::uint64_t first = 0) {
        std::vector<MmioCaptureEntry> out(64);
        std::uint64_t from = 0;
        out.resize(mmio_capture_copy(first, out.size(), out.data(), &from));
        return out;
    }

    std::uint32_t pc = 0x08000200;
    std::uint64_t clock = 1000;
    std::unique_ptr<GbaBus> bus = std::make_unique<GbaBus>();
};

TEST_F(MmioCapture, OffWithNeitherVariable) {
    REQUIRE_ENV(env_is("HALVANE_MMIO_CAP", nullptr) && env_is("HALVANE_MMIO_DUMP", nullptr),
                "neither HALVANE_MMIO_CAP nor HALVANE_MMIO_DUMP set");
    EXPECT_FALSE(mmio_capture_enabled());
    // These writes would be captured with the switch on; here they must neither make a ring nor
    // move the total.
    bus->write16(0x04000000, 0x0403);
    bus->write32(0x04000200, 0x1);
    EXPECT_FALSE(mmio_capture_has_ring()) << "no ring without the switch";
    EXPECT_EQ(mmio_capture_total(), 0u);
    EXPECT_EQ(mmio_capture_oldest(), 0u);
    MmioCaptureEntry e{};
    // 99 is a marker: reading 5 afterwards shows that the call stores out_first even when it
    // copies nothing.
    std::uint64_t first = 99;
    EXPECT_EQ(mmio_capture_copy(5, 1, &e, &first), 0u);
    EXPECT_EQ(first, 5u) << "out_first receives the first asked for";
}

TEST_F(MmioCapture, DumpVariableSwitchesItOn) {
    REQUIRE_ENV(env_is("HALVANE_MMIO_CAP", "0") && !env_is("HALVANE_MMIO_DUMP", nullptr),
                "HALVANE_MMIO_CAP=0 and HALVANE_MMIO_DUMP set");
    EXPECT_TRUE(mmio_capture_enabled());
    // CAP is "0" in this process, so the entry counted below is owed to the dump variable alone.
    bus->write16(0x04000000, 0x0403);
    EXPECT_EQ(mmio_capture_total(), 1u);
    EXPECT_TRUE(mmio_capture_has_ring());
}

TEST_F(MmioCapture, WhatIsCaptured) {
    REQUIRE_ENV(env_is("HALVANE_MMIO_CAP", "1"), "HALVANE_MMIO_CAP=1");
    struct Case {
        const char* what;
        // A plain function pointer is enough, since the lambdas in the table capture nothing and
        // get their bus as an argument.
        void (*write)(GbaBus&);
        std::vector<MmioCaptureEntry> want;
    };
    // Copies of the fixture's starting clock and pc, kept short for the table. Entries are written
    // as cycle, address, value, width, pc.
    const std::uint64_t c = 1000;
    const std::uint32_t p = 0x08000200;
    const Case cases[] = {
        {"a word at IE: one entry, the whole value",
         [](GbaBus& b) { b.write32(0x04000200, 0xFFFF2001); },
         {{c, 0x04000200, 0xFFFF2001, 4, p}}},
        {"a halfword",
         [](GbaBus& b) { b.write16(0x04000008, 0x1F83); },
         {{c, 0x04000008, 0x1F83, 2, p}}},
        {"a byte", [](GbaBus& b) { b.write8(0x04000301, 0x00); }, {{c, 0x04000301, 0x00, 1, p}}},
        {"a byte to the sound chip",
         [](GbaBus& b) { b.write8(0x04000084, 0x80); },
         {{c, 0x04000084, 0x80, 1, p}}},
        {"a word to FIFO A",
         [](GbaBus& b) { b.write32(0x040000A0, 0x01020304); },
         {{c, 0x040000A0, 0x01020304, 4, p}}},
        {"the byte at 0x410",
         [](GbaBus& b) { b.write8(0x04000410, 0x5A); },
         {{c, 0x04000410, 0x5A, 1, p}}},
        {"WAITCNT 0xC000: the write and the bus's rewrite",
         [](GbaBus& b) { b.write16(0x04000204, 0xC000); },
         {{c, 0x04000204, 0xC000, 2, p}, {c, 0x04000204, 0x4000, 2, p}}},
        {"a halfword without capture", [](GbaBus& b) { b.io.write16(0x008, 1, false); }, {}},
        {"unhandled writes (the bus aligns wide ones: straddling the end takes the block itself)",
         [](GbaBus& b) {
             // The first byte past the block, at offset 0x400, leaves no entry, while the byte at
             // 0x410 above does.
             b.write8(0x04000400, 1);
             // Offset 0x3FF plus two bytes reaches 0x400, and 0x3FE plus four reaches 0x401, so
             // both cross the end. Through the bus, 0x3FF would be aligned down to 0x3FE and would
             // fit.
             b.io.write16(0x3FF, 1, true);
             b.io.write32(0x3FE, 1);
         },
         {}},
        {"memory control", [](GbaBus& b) { b.write32(0x04000800, 0x0D000020); }, {}},
    };
    for (const Case& k : cases) {
        // A cleared capture and a new bus for each row: the total counts from zero and no register
        // value is left over from the row before.
        mmio_capture_reset_for_tests();
        auto b = std::make_unique<GbaBus>();
        k.write(*b);
        const std::vector<MmioCaptureEntry> got = copy_all();
        // Must stop the test on a mismatch, because the loop below indexes want by got's size.
        ASSERT_EQ(got.size(), k.want.size()) << k.what;
        EXPECT_EQ(mmio_capture_total(), k.want.size()) << k.what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            const MmioCaptureEntry& g = got[i];
            const MmioCaptureEntry& w = k.want[i];
            EXPECT_TRUE(g.cycle == w.cycle && g.address == w.address && g.value == w.value &&
                        g.width == w.width && g.pc == w.pc)
                << k.what << ", entry " << i << std::hex << ": got cycle " << g.cycle << " addr "
                << g.address << " value " << g.value << " width " << g.width << " pc " << g.pc
                << "; want cycle " << w.cycle << " addr " << w.address << " value " << w.value
                << " width " << w.width << " pc " << w.pc;
        }
    }
}

TEST_F(MmioCapture, RingKeepsTheNewest) {
    REQUIRE_ENV(env_is("HALVANE_MMIO_CAP", "1"), "HALVANE_MMIO_CAP=1");
    // Each value equals its entry's index, so a copied entry tells its own position. 300,000
    // writes overrun the 262,144 slots.
    for (std::uint32_t i = 0; i < 300000; ++i) {
        // Set before the write, which reads the clock as it is captured: entry i is stamped 3 * i.
        clock = i * 3ull;
        bus->write32(0x04000010, i);
    }
    EXPECT_EQ(mmio_capture_total(), 300000u);
    // 300,000 - 262,144 = 37,856 entries have been overwritten, which makes 37,856 the oldest
    // index still held.
    EXPECT_EQ(mmio_capture_oldest(), 37856u);

    std::vector<MmioCaptureEntry> out(4);
    std::uint64_t first = 0;
    ASSERT_EQ(mmio_capture_copy(0, 4, out.data(), &first), 4u);
    EXPECT_EQ(first, 37856u) << "a copy from 0 starts at the oldest held";
    for (std::uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(out[k].value, 37856u + k) << "entry " << k;
    EXPECT_EQ(out[0].cycle, 37856u * 3) << "cycle stamp";

    // Across the ring's end: entries 262,142 to 262,145 sit in the last and first slots.
    ASSERT_EQ(mmio_capture_copy(262142, 4, out.data(), &first), 4u);
    // Indices 262,142 and 262,143 fill the last two slots, and 262,144 and 262,145 wrap to slots 0
    // and 1; the copy must still come out in order.
    EXPECT_EQ(first, 262142u);
    for (std::uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(out[k].value, 262142u + k) << "entry " << 262142 + k;

    // Entries 299,998 and 299,999 remain, so a request for four is cut to two.
    EXPECT_EQ(mmio_capture_copy(299998, 4, out.data(), &first), 2u) << "only two left";
    EXPECT_EQ(out[1].value, 299999u);
    EXPECT_EQ(mmio_capture_copy(300000, 4, out.data(), &first), 0u) << "nothing past the total";
    // A start equal to the total is reported back unchanged and not pulled back to an entry that
    // is held.
    EXPECT_EQ(first, 300000u);
    EXPECT_EQ(mmio_capture_copy(0, 0, out.data(), &first), 0u) << "max 0";
    EXPECT_EQ(mmio_capture_copy(0, 4, nullptr, &first), 0u) << "no output";
    // out_first is optional. The start is still moved from 0 to the oldest entry, so four are
    // copied.
    EXPECT_EQ(mmio_capture_copy(0, 4, out.data(), nullptr), 4u) << "no out_first";
}

std::string read_text(const std::string& path) {
    const std::vector<std::uint8_t> bytes = halvane::test::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(MmioCapture, DumpLines) {
    REQUIRE_ENV(env_is("HALVANE_MMIO_CAP", "1"), "HALVANE_MMIO_CAP=1");
    halvane::test::TempDir dir;
    // The largest 64-bit count shows that cycles are printed unsigned and in full; as a signed
    // number it would read -1.
    clock = 18446744073709551615ull;
    pc = 0xFFFFFFFE;
    bus->write8(0x04000301, 0x80);
    clock = 7;
    pc = 0x00000128;
    bus->write32(0x04000200, 0x00012001);
    const std::string path = dir.file("mmio.csv");
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(mmio_capture_dump(path));
    // The range is half open: 0..2 stands for entries 0 and 1.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[mmio-dump] wrote 0..2 -> " + path + "\n");
    // pc and addr are padded to eight hex digits and value is not, so 0x00012001 appears as
    // 0x12001.
    EXPECT_EQ(read_text(path), "idx,cycle,pc,addr,value,size\n"
                               "0,18446744073709551615,0xfffffffe,0x04000301,0x80,1\n"
                               "1,7,0x00000128,0x04000200,0x12001,4\n");
    EXPECT_TRUE(halvane::test::temporaries_of(path).empty()) << "no temporary left";

    // After the ring wrapped the dump starts at the oldest entry held.
    for (std::uint32_t i = 0; i < 262144; ++i)
        bus->write16(0x04000008, static_cast<std::uint16_t>(i));
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(mmio_capture_dump(path));
    // Two earlier writes plus 262,144 make a total of 262,146, and the first two have been
    // overwritten. The idx column keeps counting from the start of the capture, not from the start
    // of the file.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[mmio-dump] wrote 2..262146 -> " + path + "\n");
    const std::string text = read_text(path);
    std::size_t lines = 0;
    for (char ch : text)
        lines += ch == '\n';
    EXPECT_EQ(lines, 262145u) << "header and 262,144 entries";
    // Skips the header to reach the first entry line. Its value is 0x0 because the loop began at i
    // = 0, and clock and pc are unchanged since the second write.
    const std::size_t second = text.find('\n') + 1;
    EXPECT_EQ(text.substr(second, text.find('\n', second) - second),
              "2,7,0x00000128,0x04000008,0x0,2");
}

TEST_F(MmioCapture, EmptyDump) {
    // The null check has to come first: building a std::string from a null pointer is undefined,
    // and && stops before it.
    REQUIRE_ENV(!env_is("HALVANE_MMIO_DUMP", nullptr) &&
                    std::string(std::getenv("HALVANE_MMIO_DUMP")).find("empty") !=
                        std::string::npos,
                "HALVANE_MMIO_DUMP naming the empty dump");
    const std::string path = std::getenv("HALVANE_MMIO_DUMP");
    // A file left by an earlier run could pass for this dump, so it is removed first.
    std::remove(path.c_str());
    ::testing::internal::CaptureStderr();
    mmio_capture_dump_if_requested();
    // Nothing was written since SetUp cleared the capture, yet a requested dump still creates the
    // file, with an empty range.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[mmio-dump] wrote 0..0 -> " + path + "\n");
    EXPECT_EQ(read_text(path), "idx,cycle,pc,addr,value,size\n") << "header alone";
    std::remove(path.c_str());
}

TEST_F(MmioCapture, DumpIntoMissingDirectory) {
    REQUIRE_ENV(!env_is("HALVANE_MMIO_DUMP", nullptr) &&
                    std::string(std::getenv("HALVANE_MMIO_DUMP")).find("no-such-dir") !=
                        std::string::npos,
                "HALVANE_MMIO_DUMP in a missing directory");
    const std::string path = std::getenv("HALVANE_MMIO_DUMP");
    // One captured entry gives the dump something to write, so this is not the empty case.
    bus->write16(0x04000000, 0x0403);
    ::testing::internal::CaptureStderr();
    // Takes no path: the message below shows that it went to the one in the variable.
    mmio_capture_dump_if_requested();
    const std::string got = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, "[mmio-dump] cannot write " + path + "\n");
    EXPECT_EQ(got.find("wrote"), std::string::npos) << got;
    EXPECT_FALSE(halvane::test::file_exists(path));

    // An explicit dump reports failure the same way and answers false.
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(mmio_capture_dump(path));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[mmio-dump] cannot write " + path + "\n");
}

} // namespace
} // namespace gba
