// The finder's reads through remaps, its plausibility tests and probes, known
// functions, regions and diagnostics, over small hand-made images.
#include "armv4t/finder/function_finder.hpp"

#include <gtest/gtest.h>
#include <vector>

using namespace armv4t;

namespace {

constexpr std::uint32_t kArmNop = 0xE1A00000;   // mov r0, r0
constexpr std::uint32_t kArmUndef = 0xE7F000F0; // permanently undefined
constexpr std::uint16_t kThumbNop = 0x46C0;     // mov r8, r8
// Top bits 11101 form no ARMv4T Thumb instruction (ARMv5T puts the BLX suffix there), so decoding
// must fail on this halfword.
constexpr std::uint16_t kThumbUndef = 0xE800;

// Lays each word out lowest byte first, as the finder reads it: 0xE92D4010 becomes 10 40 2D E9.
std::vector<std::uint8_t> words(std::initializer_list<std::uint32_t> list) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t w : list)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    return out;
}

std::vector<std::uint8_t> halves(std::initializer_list<std::uint16_t> list) {
    std::vector<std::uint8_t> out;
    for (std::uint16_t h : list) {
        out.push_back(static_cast<std::uint8_t>(h));
        out.push_back(static_cast<std::uint8_t>(h >> 8));
    }
    return out;
}

// One image and the answers expected at one address in it. Mode is 0 for ARM and 1 for Thumb, and
// region_at_offset puts a 4-byte region over the tested address.
struct PlausibleCase {
    const char* what;
    std::vector<std::uint8_t> image;
    std::uint32_t offset; // from the base 0x08000000
    std::uint8_t mode;
    bool region_at_offset;
    bool expected;
    bool expected_one; // plausible_code_start_n(..., full = 0)
};

TEST(FinderContext, PlausibleCodeStart) {
    // The rows pin the decoding window at six instructions: a bad seventh ARM word (byte 24) is
    // ignored, while a bad sixth Thumb halfword (byte 10) rejects the address. With full 0 only
    // the first instruction counts, so the rows with a bad second or sixth one still pass there.
    // An image that ends early is no objection as long as the first instruction fits. In the bit 1
    // row the word at offset 2 lies wholly inside the 12 bytes, so alignment alone rejects it.
    const std::vector<PlausibleCase> cases = {
        {"ARM, 3 instructions up to the image end", words({kArmNop, kArmNop, kArmNop}), 0, 0, false,
         true, true},
        {"ARM, undefined first", words({kArmUndef, kArmNop, kArmNop}), 0, 0, false, false, false},
        {"ARM, undefined second", words({kArmNop, kArmUndef}), 0, 0, false, false, true},
        {"ARM, undefined seventh is not decoded",
         words({kArmNop, kArmNop, kArmNop, kArmNop, kArmNop, kArmNop, kArmUndef}), 0, 0, false,
         true, true},
        {"ARM, address with bit 1 set", words({kArmNop, kArmNop, kArmNop}), 2, 0, false, false,
         false},
        {"ARM, last word only half in the image", halves({0, 0, kThumbNop}), 4, 0, false, false,
         false},
        {"ARM, inside a region", words({kArmNop, kArmNop}), 0, 0, true, false, false},
        {"Thumb, odd address", halves({kThumbNop, kThumbNop}), 1, 1, false, false, false},
        {"Thumb, one halfword at the image end", halves({kThumbNop}), 0, 1, false, true, true},
        {"Thumb, undefined first", halves({kThumbUndef, kThumbNop}), 0, 1, false, false, false},
        {"Thumb, undefined sixth",
         halves({kThumbNop, kThumbNop, kThumbNop, kThumbNop, kThumbNop, kThumbUndef}), 0, 1, false,
         false, true},
    };
    for (const PlausibleCase& c : cases) {
        // A new finder for each row keeps one row's region from affecting the next.
        FunctionFinder f(c.image.data(), c.image.size(), 0x08000000);
        const std::uint32_t a = 0x08000000 + c.offset;
        if (c.region_at_offset)
            f.add_region(a, a + 4, "data");
        EXPECT_EQ(f.plausible_code_start(a, c.mode), c.expected)
            << c.what << ": plausible_code_start(0x" << std::hex << a << ")";
        EXPECT_EQ(f.plausible_code_start_n(a, c.mode, 0), c.expected_one)
            << c.what << ": plausible_code_start_n(0x" << std::hex << a << ", full 0)";
        // With full 1 the answer must match plausible_code_start, so both are held to the same
        // expected value.
        EXPECT_EQ(f.plausible_code_start_n(a, c.mode, 1), c.expected)
            << c.what << ": plausible_code_start_n(0x" << std::hex << a << ", full 1)";
    }
}

TEST(FinderContext, RemapReadsTheStoredBytes) {
    // Each byte holds the low 8 bits of its offset, so the pattern repeats after 0x100 bytes. Both
    // remaps below therefore lead to equal bytes, and it is the address from translate, not the
    // data, that shows which one was used.
    std::vector<std::uint8_t> image(0x200);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i);
    // T + 0x100 is exactly the image end, 0x08000200, so the last bytes of the remap are also the
    // last bytes of the image.
    const std::uint32_t S = 0x03000000, T = 0x08000100;
    FunctionFinder f(image.data(), image.size(), 0x08000000);
    f.add_remap(S, T, 0x100, "iwram copy");
    f.add_remap(S, 0x08000000, 0x100, "never used: the first remap wins");

    EXPECT_TRUE(f.readable32(S + 0xFC)) << "S + 0xFC is T + 0xFC, inside the image";
    EXPECT_FALSE(f.readable32(S + 0x100)) << "S + 0x100 is not covered and not in the image";
    EXPECT_FALSE(f.readable(S + 0xFE, 4)) << "T + 0xFE + 4 passes the image end";
    std::uint32_t out = 0;
    EXPECT_TRUE(f.translate(S + 0x10, out));
    EXPECT_EQ(out, T + 0x10u) << "translate(S + 0x10)";
    EXPECT_EQ(f.read32(S + 0x10), 0x13121110u) << "read32(S + 0x10) reads at T + 0x10";
    EXPECT_EQ(f.read16(S + 0xFE), 0xFFFEu) << "read16(S + 0xFE) reads the last two bytes";
    EXPECT_EQ(f.read32_or_zero(S + 0x100), 0u);
    EXPECT_FALSE(f.translate(S + 0x100, out));
}

// Nothing wraps at the top of the address space, and nothing is read outside
// the image even by a caller that skipped the readability test.
TEST(FinderContext, ReadsStayInsideTheImage) {
    // Six bytes leave a partial word at offset 4: a halfword there is 05 06, read as 0x0605, but a
    // word would need two bytes more. The read at 0x07FFFFFE starts outside although its last two
    // bytes would fall on the image, and it too must give 0.
    const std::vector<std::uint8_t> six = {1, 2, 3, 4, 5, 6};
    FunctionFinder f(six.data(), six.size(), 0x08000000);
    EXPECT_EQ(f.read32(0x08000004), 0u) << "only 2 of 4 bytes in the image";
    EXPECT_EQ(f.read16(0x08000005), 0u) << "only 1 of 2 bytes in the image";
    EXPECT_EQ(f.read16(0x08000004), 0x0605u);
    EXPECT_EQ(f.read32(0x07FFFFFE), 0u) << "below the image";
    EXPECT_FALSE(f.readable(0x08000005, 2));
    EXPECT_TRUE(f.readable(0x08000005, 1));

    // A remap whose target plus offset passes 0xFFFFFFFF must not wrap to 0x10.
    std::vector<std::uint8_t> low(0x200, 0xAA);
    // Both 0x108 and 0x120 lie inside this 0x200-byte image, so they would be readable without the
    // remap. Once a remap covers an address, its target decides, with no falling back to the
    // address itself. A sum wrapped to 0x10 would also land in the image and go unnoticed as a
    // valid read.
    FunctionFinder g(low.data(), low.size(), 0);
    g.add_remap(0x100, 0xFFFFFFF0, 0x100, "wraps");
    std::uint32_t out = 0;
    EXPECT_FALSE(g.translate(0x120, out)) << "0xFFFFFFF0 + 0x20 is past the address space";
    EXPECT_FALSE(g.readable32(0x120));
    EXPECT_FALSE(g.readable32(0x108)) << "0xFFFFFFF8 is not in an image based at 0";

    // An image at the top of the address space.
    std::vector<std::uint8_t> top(0x100, 0);
    // Base plus size is 0x100000000 here, which is 0 in 32 bits. An end computed in 32 bits would
    // make the last word look unreadable.
    FunctionFinder h(top.data(), top.size(), 0xFFFFFF00);
    EXPECT_TRUE(h.readable32(0xFFFFFFFC));
    EXPECT_FALSE(h.readable(0xFFFFFFFD, 4));
    EXPECT_TRUE(h.readable(0xFFFFFFFF, 1));
    EXPECT_FALSE(h.readable32(0x00000000)) << "address 0 is not behind 0xFFFFFFFF";

    FunctionFinder empty(nullptr, 0, 0x08000000);
    EXPECT_FALSE(empty.readable(0x08000000, 0)) << "an empty image holds no address";
    EXPECT_EQ(empty.read32(0x08000000), 0u);
}

TEST(FinderContext, PrologueProbes) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> image;
        bool arm_prologue;
    };
    // Each rejected STM differs from the accepted encoding in one property: bit 14 (LR in the
    // list), the direction, bit 21 (writeback) or the base register. The accepted rows show that
    // the probe looks at the given word and the one after it, but no further.
    const std::vector<Case> cases = {
        {"STMDB SP!, {R4, LR} first", words({0xE92D4010, kArmNop}), true},
        {"STMDB SP!, {R4, LR} second", words({kArmNop, 0xE92D4010}), true},
        {"STMDB SP!, {R4, LR} third", words({kArmNop, kArmNop, 0xE92D4010}), false},
        {"STMDB SP!, {R4} without LR", words({0xE92D0010, kArmNop}), false},
        {"STMIA SP!, {R4, LR}", words({0xE8AD4010, kArmNop}), false},
        {"STMDB SP, {R4, LR} without writeback", words({0xE90D4010, kArmNop}), false},
        {"STMDB R0!, {R4, LR}", words({0xE9204010, kArmNop}), false},
        {"half a word", {0x10, 0x40}, false},
    };
    for (const Case& c : cases) {
        FunctionFinder f(c.image.data(), c.image.size(), 0x08000000);
        EXPECT_EQ(f.arm_prologue_at(0x08000000), c.arm_prologue) << c.what;
    }
    // Bit 8 of a Thumb PUSH adds LR to the list: it is set in 0xB510 and clear in 0xB410, and the
    // probe requires it.
    const std::vector<std::uint8_t> thumb = halves({0xB510, 0xB410});
    FunctionFinder f(thumb.data(), thumb.size(), 0x08000000);
    EXPECT_TRUE(f.thumb_push_at(0x08000000)) << "PUSH {R4, LR}";
    EXPECT_FALSE(f.thumb_push_at(0x08000002)) << "PUSH {R4}";
    EXPECT_FALSE(f.thumb_push_at(0x08000004)) << "past the end";
}

// The last field of a seed is the mark_known switch. A seed is stored either way, but only the
// switch makes is_known answer for it, and then for that address and mode together.
TEST(FinderContext, MarkKnownForOneModeOnly) {
    FunctionFinder f(nullptr, 0, 0);
    EXPECT_FALSE(f.is_known(0x08000100, 1)) << "no known functions yet";
    f.add_seed({0x08000100, 1, "known", 0, 0, 1});
    f.add_seed({0x08000200, 1, "seed only", 0, 0, 0});
    EXPECT_TRUE(f.is_known(0x08000100, 1));
    EXPECT_FALSE(f.is_known(0x08000100, 0)) << "same address, ARM";
    EXPECT_FALSE(f.is_known(0x08000102, 1));
    EXPECT_FALSE(f.is_known(0x08000200, 1)) << "seed without mark_known";
    ASSERT_EQ(f.seeds.size(), 2u) << "both seeds are kept";
    // The key is address * 2 + mode, here 0x10000201; the ARM key for the same address would be
    // 0x10000200. It is formed in 64 bits because doubling an address from 0x80000000 up overflows
    // 32.
    EXPECT_EQ(f.known_keys.count(0x08000100ull * 2 + 1), 1u);
}

TEST(FinderContext, DiagnosticsAndRegions) {
    FunctionFinder f(nullptr, 0, 0);
    // The regions overlap from 0x150 to 0x1FF, so a lookup there shows that the region added first
    // wins.
    f.add_region(0x100, 0x200, "first");
    f.add_region(0x150, 0x250, "second");

    f.frozen = 1;
    f.add_diagnostic(0x180, 0x40, "probe", "branch");
    EXPECT_TRUE(f.diagnostics.empty()) << "a frozen finder stores no diagnostic";
    EXPECT_EQ(f.dropped, 1) << "but notes that one was dropped";

    f.frozen = 0;
    // Cleared so that the later check proves that storing diagnostics does not count as dropping
    // them.
    f.dropped = 0;
    f.add_diagnostic(0x180, 0x40, "fn", "branch");
    f.add_diagnostic(0x220, 0x40, "fn", "branch");
    f.add_diagnostic(0x250, 0, "seed", "seed");
    // Stops the test here on a wrong count, since the loop below indexes three entries.
    ASSERT_EQ(f.diagnostics.size(), 3u);
    EXPECT_EQ(f.dropped, 0);
    // 0x180 is in both regions, 0x220 only in the second, and 0x250 is the second's exclusive end,
    // so it belongs to neither.
    const char* expected[] = {"first", "second", ""};
    for (int i = 0; i < 3; ++i) {
        const FinderDiagnostic& d = f.diagnostics[i];
        EXPECT_EQ(d.region.name, expected[i]) << "diagnostic at 0x" << std::hex << d.address;
    }
    EXPECT_EQ(f.diagnostics[0].region.start, 0x100u);
    EXPECT_EQ(f.diagnostics[0].region.end, 0x200u);
    EXPECT_EQ(f.diagnostics[0].function_start, 0x40u);
    EXPECT_EQ(f.diagnostics[2].kind, "seed");
    EXPECT_EQ(f.diagnostics[2].region.end, 0u) << "no region: an empty record";

    EXPECT_TRUE(f.in_region(0x100));
    EXPECT_FALSE(f.in_region(0x250)) << "the end is exclusive";
    EXPECT_FALSE(f.in_region(0xFF));
    // Must be fatal, because the next line dereferences the result. 0x1FF is the last address of
    // the first region and also lies in the second.
    ASSERT_NE(f.find_region(0x1FF), nullptr);
    EXPECT_EQ(f.find_region(0x1FF)->name, "first");
}

TEST(FinderContext, LabelsAndRemapsAreKeptInOrder) {
    FunctionFinder f(nullptr, 0, 0);
    f.add_label(0x100, "old");
    f.add_label(0x100, "new");
    f.add_label(0x200, "other");
    // Three calls leave two addresses: naming 0x100 again adds no second entry.
    EXPECT_EQ(f.label_addresses.size(), 2u);
    EXPECT_EQ(f.label_names.at(0x100), "new") << "a later name replaces the earlier one";
    f.add_remap(1, 2, 3, "a");
    f.add_remap(4, 5, 6, "b");
    ASSERT_EQ(f.remaps.size(), 2u);
    // Checks the second remap field by field, which fixes both the argument order (start, target,
    // size, name) and the insertion order that the first-match rule depends on.
    EXPECT_EQ(f.remaps[1].start, 4u);
    EXPECT_EQ(f.remaps[1].target, 5u);
    EXPECT_EQ(f.remaps[1].size, 6u);
    EXPECT_EQ(f.remaps[1].name, "b");
}

} // namespace
