// The function frame (resume switch and braces, hook lines, labels, comment
// lines, tail), the pre-pass (labels, idle back edges, BX returns, calls that
// are jumps), the callee walk and append_format.
#include "armv4t/arm_decoder.hpp"
#include "armv4t/disassembler.hpp"
#include "armv4t/emit/function.hpp"
#include "armv4t/emit/lower.hpp"
#include "armv4t/emit/prepass.hpp"
#include "armv4t/thumb_decoder.hpp"

#include <cstdio>
#include <gtest/gtest.h>
#include <vector>

namespace armv4t {
namespace {

std::vector<std::uint8_t> arm_image(const std::vector<std::uint32_t>& words) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    return bytes;
}

std::vector<std::uint8_t> thumb_image(const std::vector<std::uint16_t>& halves) {
    std::vector<std::uint8_t> bytes;
    for (std::uint16_t h : halves) {
        bytes.push_back(static_cast<std::uint8_t>(h));
        bytes.push_back(static_cast<std::uint8_t>(h >> 8));
    }
    return bytes;
}

FoundFunction function(std::uint32_t start, std::uint32_t end, std::uint8_t mode = 0) {
    FoundFunction fn;
    fn.start = start;
    fn.end = end;
    fn.mode = mode;
    return fn;
}

// BL at pc to target.
std::uint32_t arm_bl(std::uint32_t pc, std::uint32_t target) {
    return 0xEB000000u | (((target - pc - 8) >> 2) & 0x00FFFFFFu);
}

std::string show(const AddressSet& set) {
    std::string out;
    char buf[16];
    for (std::uint32_t a : set) {
        std::snprintf(buf, sizeof buf, " %08X", a);
        out += buf;
    }
    return out.empty() ? " (none)" : out;
}

constexpr std::uint32_t kMrsR0 = 0xE10F0000;
constexpr std::uint32_t kBase = 0x08000000;

// The lowered text of the MRS at pc, as the frame must carry it.
std::string mrs_text(std::uint32_t pc) {
    const LoweringContext ctx;
    return lower_instruction(decode_arm(kMrsR0, pc), ctx, nullptr);
}

std::string comment(std::uint32_t word, std::uint32_t pc) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "    /* %08X  ", pc);
    return buf + disassemble(decode_arm(word, pc)) + " */\n";
}

std::string tail(std::uint32_t end) {
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "    /* fall-through to 0x%08X */\n    g_cpu.R[15] = 0x%08Xu;\n"
                  "    runtime_dispatch(0x%08Xu);\n    return;\n",
                  end, end, end);
    return buf;
}

const std::string kEntryHook =
    "    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x08000000u);\n";

TEST(EmitFunction, FrameWithoutResumePoints) {
    const auto image = arm_image({kMrsR0, kMrsR0});
    const KnownFunctionMap known;
    EXPECT_EQ(emit_function(function(kBase, kBase + 8), image.data(), image.size(), kBase, &known,
                            nullptr, nullptr),
              kEntryHook + comment(kMrsR0, kBase) + mrs_text(kBase) + comment(kMrsR0, kBase + 4) +
                  mrs_text(kBase + 4) + tail(kBase + 8));
}

// A resume point listed twice gets one case: a repeated case value would not compile.
TEST(EmitFunction, FrameWithResumePointsAndHook) {
    const auto image = arm_image({kMrsR0, kMrsR0});
    const KnownFunctionMap known;
    FoundFunction fn = function(kBase, kBase + 8);
    fn.resume_points = {kBase + 4, kBase, kBase + 4};
    const KeySet hooks = {std::uint64_t{kBase} * 2};
    EXPECT_EQ(emit_function(fn, image.data(), image.size(), kBase, &known, nullptr, &hooks),
              "    if (g_runtime_resume_pc) {\n"
              "        uint32_t _resume = g_runtime_resume_pc; g_runtime_resume_pc = 0u;\n"
              "        switch (_resume) {\n"
              "        case 0x08000004u: goto L_08000004;\n"
              "        case 0x08000000u: goto L_08000000;\n"
              "        default: break;\n"
              "        }\n    }\n"
              "    if (gba_mod_function_entry(0x08000000u, 0u, &g_cpu)) return;\n" +
                  kEntryHook + "L_08000000:\n" + comment(kMrsR0, kBase) + "    {\n" +
                  mrs_text(kBase) + "    }\n" + "L_08000004:\n" + comment(kMrsR0, kBase + 4) +
                  "    {\n" + mrs_text(kBase + 4) + "    }\n" + tail(kBase + 8));
}

TEST(EmitFunction, HookLineNeedsTheFunctionsOwnKey) {
    const auto image = arm_image({kMrsR0});
    const KnownFunctionMap known;
    const std::string hook = "gba_mod_function_entry(";
    // The Thumb key of the same address is another function.
    const KeySet other = {std::uint64_t{kBase} * 2 + 1};
    EXPECT_EQ(emit_function(function(kBase, kBase + 4), image.data(), image.size(), kBase, &known,
                            nullptr, &other)
                  .find(hook),
              std::string::npos);
    const auto thumb = thumb_image({0x4770});
    const std::string text = emit_function(function(kBase, kBase + 2, 1), thumb.data(),
                                           thumb.size(), kBase, &known, nullptr, &other);
    EXPECT_NE(text.find("    if (gba_mod_function_entry(0x08000000u, 1u, &g_cpu)) return;\n"),
              std::string::npos)
        << text;
}

TEST(EmitFunction, EmptyRangeAndEarlyImageEnd) {
    const auto image = arm_image({kMrsR0, kMrsR0});
    const KnownFunctionMap known;
    EXPECT_EQ(emit_function(function(kBase + 4, kBase + 4), image.data(), image.size(), kBase,
                            &known, nullptr, nullptr),
              "    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x08000004u);\n" +
                  tail(kBase + 4));
    EXPECT_EQ(emit_function(function(kBase + 4, kBase), image.data(), image.size(), kBase, &known,
                            nullptr, nullptr),
              "    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x08000004u);\n" +
                  tail(kBase));
    // Six bytes: the second word is cut off, the tail still names the end.
    const std::vector<std::uint8_t> cut(image.begin(), image.begin() + 6);
    EXPECT_EQ(emit_function(function(kBase, kBase + 0x100), cut.data(), cut.size(), kBase, &known,
                            nullptr, nullptr),
              kEntryHook + comment(kMrsR0, kBase) + mrs_text(kBase) + tail(kBase + 0x100));
    // No image at all, and a function before the image.
    EXPECT_EQ(
        emit_function(function(kBase, kBase + 8), nullptr, 0, kBase, &known, nullptr, nullptr),
        kEntryHook + tail(kBase + 8));
    EXPECT_EQ(emit_function(function(kBase - 4, kBase + 4), image.data(), image.size(), kBase,
                            &known, nullptr, nullptr),
              "    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x07FFFFFCu);\n" +
                  tail(kBase + 4));
}

TEST(EmitFunction, LoadAddressChoosesTheBytes) {
    // Code at 0x03000000 stored in the image at 0x08000004.
    const auto image = arm_image({0xFFFFFFFF, kMrsR0});
    const KnownFunctionMap known;
    FoundFunction fn = function(0x03000000, 0x03000004);
    fn.load_address = kBase + 4;
    EXPECT_EQ(emit_function(fn, image.data(), image.size(), kBase, &known, nullptr, nullptr),
              "    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x03000000u);\n" +
                  comment(kMrsR0, 0x03000000) + mrs_text(0x03000000) + tail(0x03000004));
    // A load address near the top of the address space must not wrap into the image.
    fn.start = 0x00000010;
    fn.end = 0x00000020;
    fn.load_address = 0xFFFFFFF0;
    EXPECT_EQ(emit_function(fn, image.data(), image.size(), 0, &known, nullptr, nullptr),
              "    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x00000010u);\n" +
                  tail(0x00000020));
}

// The last instructions of the address space: the walk ends instead of wrapping to 0.
TEST(EmitFunction, TopOfAddressSpace) {
    const auto image = arm_image({kMrsR0, kMrsR0, kMrsR0, kMrsR0});
    const KnownFunctionMap known;
    EXPECT_EQ(emit_function(function(0xFFFFFFF8, 0xFFFFFFFF), image.data(), image.size(),
                            0xFFFFFFF0, &known, nullptr, nullptr),
              "    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0xFFFFFFF8u);\n" +
                  comment(kMrsR0, 0xFFFFFFF8) + mrs_text(0xFFFFFFF8) + comment(kMrsR0, 0xFFFFFFFC) +
                  mrs_text(0xFFFFFFFC) + tail(0xFFFFFFFF));
}

TEST(EmitFunction, ToFileWritesTheSameText) {
    const auto image = arm_image({kMrsR0});
    const KnownFunctionMap known;
    const FoundFunction fn = function(kBase, kBase + 4);
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    emit_function_to_file(f, fn, image.data(), image.size(), kBase, &known, nullptr, nullptr);
    const long n = std::ftell(f);
    std::rewind(f);
    std::string got(static_cast<std::size_t>(n), '\0');
    ASSERT_EQ(std::fread(got.data(), 1, got.size(), f), got.size());
    std::fclose(f);
    EXPECT_EQ(got, emit_function(fn, image.data(), image.size(), kBase, &known, nullptr, nullptr));
}

TEST(EmitFunction, AppendFormatLongLine) {
    std::string out = "x";
    const std::string long_arg(590, 'a');
    append_format(out, "[%s]%08X", long_arg.c_str(), 0xABCDu);
    EXPECT_EQ(out, "x[" + long_arg + "]0000ABCD");
    EXPECT_EQ(out.size(), 1u + 600u);
    append_format(out, "%s", "");
    EXPECT_EQ(out.size(), 601u);
    std::string exact;
    const std::string edge(511, 'b');
    append_format(exact, "%s", edge.c_str());
    append_format(exact, "%s!", edge.c_str());
    EXPECT_EQ(exact, edge + edge + "!");
}

// Pre-pass.

PrepassResult prepass(const std::vector<std::uint8_t>& image, const FoundFunction& fn,
                      std::uint32_t base = kBase) {
    return run_prepass(fn, EmitImage(fn, image.data(), image.size(), base));
}

constexpr std::uint32_t kMovR4Lr = 0xE1A0400E;
constexpr std::uint32_t kBxR4 = 0xE12FFF14;
constexpr std::uint32_t kBxR3 = 0xE12FFF13;
constexpr std::uint32_t kPopR3 = 0xE8BD0008;
constexpr std::uint32_t kNop = 0xE1A00000;

TEST(EmitPrepass, BxReturnsThroughLinkCopies) {
    // The BL targets leave the image: never a jump.
    const auto keeps = arm_image({kMovR4Lr, arm_bl(kBase + 4, 0x08100000), kBxR4});
    EXPECT_EQ(prepass(keeps, function(kBase, kBase + 12)).bx_returns, AddressSet{kBase + 8});
    const auto lost = arm_image({arm_bl(kBase, 0x08100000), kMovR4Lr, kBxR4});
    EXPECT_EQ(show(prepass(lost, function(kBase, kBase + 12)).bx_returns), " (none)");
    // A conditional or shifted copy is not a copy.
    const auto cond = arm_image({0x01A0400E, kBxR4});
    EXPECT_EQ(show(prepass(cond, function(kBase, kBase + 8)).bx_returns), " (none)");
    const auto shifted = arm_image({0xE1A0408E, kBxR4});
    EXPECT_EQ(show(prepass(shifted, function(kBase, kBase + 8)).bx_returns), " (none)");
    // BX LR itself returns; a copy of a copy does too.
    const auto chain = arm_image({kMovR4Lr, 0xE1A05004, 0xE12FFF15, 0xE12FFF1E});
    EXPECT_EQ(prepass(chain, function(kBase, kBase + 16)).bx_returns,
              (AddressSet{kBase + 8, kBase + 12}));
}

TEST(EmitPrepass, BxAfterPopReturns) {
    const auto image = arm_image({kPopR3, kBxR3, 0xE8BD0010, kBxR3});
    EXPECT_EQ(prepass(image, function(kBase, kBase + 16)).bx_returns, AddressSet{kBase + 4});
    // The POP just before the entry counts as the previous instruction.
    EXPECT_EQ(prepass(image, function(kBase + 4, kBase + 8)).bx_returns, AddressSet{kBase + 4});
    // Thumb: pop {r3}; bx r3.
    const auto thumb = thumb_image({0xBC08, 0x4718});
    EXPECT_EQ(prepass(thumb, function(kBase, kBase + 4, 1)).bx_returns, AddressSet{kBase + 2});
    EXPECT_EQ(prepass(thumb, function(kBase + 2, kBase + 4, 1)).bx_returns, AddressSet{kBase + 2});
}

TEST(EmitPrepass, BackwardBranchesLabelsAndIdleEdges) {
    // loop: ldr r0,[r1]; cmp r0,#0; beq loop   (idle candidate)
    // loop2: str r0,[r1]; b loop2               (a store: not idle)
    // b self                                    (a loop only where asked for)
    const auto image =
        arm_image({0xE5910000, 0xE3500000, 0x0AFFFFFC, 0xE5810000, 0xEAFFFFFD, 0xEAFFFFFE});
    const PrepassResult r = prepass(image, function(kBase, kBase + 24));
    EXPECT_EQ(r.labels, (AddressSet{kBase, kBase + 12})) << show(r.labels);
    EXPECT_EQ(r.idle_backedges, AddressSet{kBase + 8}) << show(r.idle_backedges);
    const FoundFunction fn = function(kBase, kBase + 24);
    const PrepassResult s = run_prepass(fn, EmitImage(fn, image.data(), image.size(), kBase), true);
    EXPECT_EQ(s.labels, (AddressSet{kBase, kBase + 12, kBase + 20})) << show(s.labels);
    EXPECT_EQ(s.idle_backedges, (AddressSet{kBase + 8, kBase + 20})) << show(s.idle_backedges);
}

TEST(EmitPrepass, CallsThatAreJumps) {
    // 0: bl far (its callee begins with a BL: a jump); 4: bl 0 (backward: label)
    // 8: bl 12 (next instruction: never walked although 12 holds a BL)
    // 12: bl 0x08000100 (outside the image: a call)
    const auto image = arm_image({arm_bl(kBase, kBase + 12), arm_bl(kBase + 4, kBase),
                                  arm_bl(kBase + 8, kBase + 12), arm_bl(kBase + 12, 0x08000100)});
    const PrepassResult r = prepass(image, function(kBase, kBase + 16));
    EXPECT_EQ(r.jump_calls, (JumpCallMap{{kBase, kBase + 12}, {kBase + 4, kBase}}));
    EXPECT_EQ(r.labels, AddressSet{kBase}) << show(r.labels);
    // Run elsewhere than stored: no jump analysis.
    FoundFunction moved = function(0x08000200, 0x08000210);
    moved.load_address = kBase;
    const PrepassResult m = prepass(image, moved);
    EXPECT_TRUE(m.jump_calls.empty());
    EXPECT_EQ(show(m.labels), " (none)");
}

TEST(EmitPrepass, ThumbBlPairThatIsAJump) {
    // 0/2: bl 0x08000008 (its callee returns at once: a call); 4/6: bl 0x08000004
    // (the target is its own first half, a bl.hi: a jump); 8: bx lr
    const auto image = thumb_image({0xF000, 0xF802, 0xF7FF, 0xFFFE, 0x4770});
    const PrepassResult r = prepass(image, function(kBase, kBase + 10, 1));
    EXPECT_EQ(r.jump_calls, (JumpCallMap{{kBase + 6, kBase + 4}}));
    EXPECT_EQ(r.labels, AddressSet{kBase + 4}) << show(r.labels);
    // The BL cleared the link copy: BX LR after it is no return.
    EXPECT_EQ(show(r.bx_returns), " (none)");
}

TEST(EmitCalleeWalk, Answers) {
    const std::uint32_t t = kBase;
    struct Row {
        const char* name;
        std::vector<std::uint32_t> words;
        bool want;
    };
    std::vector<std::uint32_t> long_run(300, kNop);
    long_run.push_back(0xE590E000);
    std::vector<std::uint32_t> short_run(200, kNop);
    short_run.push_back(0xE590E000);
    const std::vector<Row> rows = {
        {"leading bl", {arm_bl(t, 0x08100000)}, true},
        {"conditional bl", {0x0B000010, 0xE12FFF1E}, false},
        {"push lr", {0xE92D4000, 0xE590E000}, false},
        {"bx lr", {0xE12FFF1E}, false},
        {"both paths load lr", {0x0A000001, 0xE590E000, kNop, 0xE591E000}, true},
        {"one path returns", {0x0A000001, 0xE590E000, kNop, 0xE12FFF1E}, false},
        {"mov lr, #0", {kNop, 0xE3A0E000}, true},
        {"add r0, lr, #1 reads lr", {0xE28E0001, 0xE3A0E000}, false},
        {"cmp lr, #0 reads lr", {0xE35E0000, 0xE3A0E000}, false},
        {"conditional load of lr", {0x0590E000, 0xE12FFF1E}, false},
        {"str lr", {0xE58DE000, 0xE3A0E000}, false},
        {"pop {lr}", {0xE8BD4000}, true},
        {"mrs lr", {0xE10FE000}, true},
        {"mul by lr", {0xE0000E91, 0xE3A0E000}, false},
        {"swi", {0xEF000000}, false},
        {"loop back to itself", {kNop, 0xEAFFFFFD}, true},
        {"budget spent", long_run, false},
        {"within budget", short_run, true},
        {"undefined", {0xE7F000F0}, false},
        {"runs off the image", {kNop}, false},
    };
    for (const Row& r : rows) {
        const auto image = arm_image(r.words);
        EXPECT_EQ(call_is_jump(image.data(), image.size(), kBase, t, false), r.want) << r.name;
    }
    const auto image = arm_image({arm_bl(t, 0x08100000)});
    EXPECT_FALSE(call_is_jump(nullptr, 0, kBase, t, false));
    // Targets outside the game pak and the BIOS are never walked.
    EXPECT_FALSE(call_is_jump(image.data(), image.size(), 0x03000000, 0x03000000, false));
    const auto bios = arm_image({arm_bl(0, 0x100)});
    EXPECT_TRUE(call_is_jump(bios.data(), bios.size(), 0, 0, false));
    // Thumb: the target's bit 0 is dropped; a leading bl.hi answers true.
    const auto thumb = thumb_image({0xF000, 0xF800});
    EXPECT_TRUE(call_is_jump(thumb.data(), thumb.size(), kBase, kBase | 1, true));
    const auto thumb_ret = thumb_image({0x4770});
    EXPECT_FALSE(call_is_jump(thumb_ret.data(), thumb_ret.size(), kBase, kBase, true));
}

} // namespace
} // namespace armv4t
