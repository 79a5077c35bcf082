// Calls by name where the plain form dispatches a PC known at lowering time:
// the fall-through at a function's end and a BX PC, to a known function in
// game pak ROM, in the ahead-of-time form only, and always before the
// dispatch that stays for the guard's failure.
#include "armv4t/emit/function.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace armv4t {
namespace {

constexpr std::uint32_t kMovR0 = 0xE3A00001; // mov r0, #1
constexpr std::uint16_t kThumbMovs = 0x2001; // movs r0, #1
constexpr std::uint16_t kThumbBxPc = 0x4778; // bx pc
constexpr std::uint16_t kThumbNop = 0x46C0;  // mov r8, r8
constexpr std::uint32_t kRom = 0x08000000;
constexpr std::uint32_t kIwram = 0x03000000;

struct Case {
    const char* name;
    bool thumb;
    std::vector<std::uint32_t> units; // words (ARM) or halfwords (Thumb)
    std::uint32_t base;
    bool static_form;
    KnownFunctionMap known;
    const char* call;   // the guarded call expected, or null
    const char* absent; // text that must not be there
};

std::string emit(const Case& c) {
    std::vector<std::uint8_t> bytes;
    const int width = c.thumb ? 2 : 4;
    for (std::uint32_t u : c.units)
        for (int i = 0; i < width; ++i)
            bytes.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
    FoundFunction fn;
    fn.start = c.base;
    fn.end = c.base + static_cast<std::uint32_t>(bytes.size());
    fn.mode = c.thumb ? 1 : 0;
    EmitOptions options;
    options.static_form = c.static_form;
    return emit_function(fn, bytes.data(), bytes.size(), c.base, &c.known, nullptr, nullptr,
                         options);
}

std::uint64_t key(std::uint32_t pc, bool thumb) {
    return std::uint64_t{pc} * 2 + (thumb ? 1u : 0u);
}

TEST(DirectEntry, KnownGamePakTargetsAreCalledByNameBehindTheGuard) {
    const std::vector<Case> cases = {
        {"ARM fall-through to a known function",
         false,
         {kMovR0},
         kRom,
         true,
         {{key(kRom + 4, false), "gf_next"}},
         "if (runtime_direct_entry_ok(0u)) HALVANE_TAIL_CALL(gf_next);\n"
         "    runtime_dispatch(0x08000004u);",
         nullptr},
        {"Thumb fall-through to a known function",
         true,
         {kThumbMovs},
         kRom,
         true,
         {{key(kRom + 2, true), "gf_next"}},
         "if (runtime_direct_entry_ok(1u)) HALVANE_TAIL_CALL(gf_next);\n"
         "    runtime_dispatch(0x08000002u);",
         nullptr},
        {"the known function of the other state is not the target",
         true,
         {kThumbMovs},
         kRom,
         true,
         {{key(kRom + 2, false), "gf_arm"}},
         nullptr,
         "runtime_direct_entry_ok"},
        {"overlay form keeps the dispatch",
         false,
         {kMovR0},
         kRom,
         false,
         {{key(kRom + 4, false), "gf_next"}},
         nullptr,
         "runtime_direct_entry_ok"},
        {"an unknown target keeps the dispatch",
         false,
         {kMovR0},
         kRom,
         true,
         {},
         nullptr,
         "runtime_direct_entry_ok"},
        {"code in RAM is looked up every time",
         false,
         {kMovR0},
         kIwram,
         true,
         {{key(kIwram + 4, false), "gf_next"}},
         nullptr,
         "runtime_direct_entry_ok"},
        {"BX PC from Thumb enters the ARM function after it",
         true,
         {kThumbBxPc, kThumbNop},
         kRom,
         true,
         {{key(kRom + 4, false), "gf_veneer_arm"}},
         "if (runtime_direct_entry_ok(0u)) HALVANE_TAIL_CALL(gf_veneer_arm);\n"
         "    HALVANE_TAIL_DISPATCH_WITH_EXCHANGE(_bxt_08000000);",
         nullptr},
        {"BX PC to a Thumb-only name stays a dispatch",
         true,
         {kThumbBxPc, kThumbNop},
         kRom,
         true,
         {{key(kRom + 4, true), "gf_thumb"}},
         nullptr,
         "HALVANE_TAIL_CALL(gf_thumb);\n    HALVANE_TAIL_DISPATCH_WITH_EXCHANGE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = emit(c);
        if (c.call != nullptr) {
            EXPECT_NE(text.find(c.call), std::string::npos) << text;
        }
        if (c.absent != nullptr) {
            EXPECT_EQ(text.find(c.absent), std::string::npos) << text;
        }
    }
}

} // namespace
} // namespace armv4t
