// The generated tables' order and coverage, from the discovery of a
// many-function image.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "armv4t/aot/translate.hpp"
#include "support/synthetic_rom.hpp"

namespace {

using namespace armv4t::aot;

// Ties are broken field by field. Four of the five rows share pc 0x100: the ARM row comes first,
// then the Thumb entry row (resume 0), then the two Thumb resume rows with function 0 ahead of
// function 1.
TEST(DispatchRows, SortByPcThenArmFirstThenEntryRowFirst) {
    std::vector<DispatchRow> rows = {
        {0x100, 1, 1, 0}, {0x100, 1, 0, 2}, {0x100, 0, 1, 1}, {0x0FE, 1, 1, 3}, {0x100, 1, 1, 1},
    };
    sort_dispatch_rows(rows);
    const std::vector<std::tuple<unsigned, unsigned, unsigned, unsigned>> want = {
        {0x0FE, 1, 1, 3}, {0x100, 0, 1, 1}, {0x100, 1, 0, 2}, {0x100, 1, 1, 0}, {0x100, 1, 1, 1},
    };
    ASSERT_EQ(rows.size(), want.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(std::make_tuple(unsigned{rows[i].pc}, unsigned{rows[i].thumb},
                                  unsigned{rows[i].resume}, unsigned{rows[i].function}),
                  want[i])
            << "row " << i;
}

TEST(DispatchRows, OneEntryPerFunctionAndAResumeRowPerLaterInstruction) {
    const halvane::test::SyntheticRom rom = halvane::test::make_synthetic_rom(300);
    Discovery d;
    std::string error;
    ASSERT_TRUE(discover(rom.bytes.data(), rom.bytes.size(), ImageKind::kRom, {}, d, &error))
        << error;
    // Discovery may find more functions than the generator lists, so this is a lower bound.
    ASSERT_GE(d.functions.size(), rom.functions.size());
    // The set drops duplicates, so equal sizes on both sides prove that no row repeats. Two
    // functions sharing an instruction still give two rows, because the function index is part of
    // the key.
    std::set<std::tuple<std::uint32_t, unsigned, unsigned, std::uint32_t>> rows;
    for (const DispatchRow& r : d.rows)
        rows.insert({r.pc, r.thumb, r.resume, r.function});
    EXPECT_EQ(rows.size(), d.rows.size()) << "a row appears twice";
    std::uint64_t want_rows = 0;
    for (std::uint32_t i = 0; i < d.functions.size(); ++i) {
        const armv4t::FoundFunction& f = d.functions[i].found;
        const unsigned w = f.mode == 1 ? 2 : 4;
        EXPECT_EQ(rows.count({f.start, f.mode, 0, i}), 1u) << d.functions[i].c_name;
        // The walk starts one instruction past the entry, which has resume 0 instead. The end is
        // exclusive: a Thumb function from 0x100 to 0x106 needs an entry row at 0x100 and resume
        // rows at 0x102 and 0x104.
        for (std::uint32_t pc = f.start + w; pc < f.end; pc += w) {
            EXPECT_EQ(rows.count({pc, f.mode, 1, i}), 1u)
                << d.functions[i].c_name << " has no resume row at " << pc;
        }
        want_rows += (f.end - f.start) / w;
        // Strictly less, so no two functions may share both start and mode, though an ARM and a
        // Thumb function may start at one address.
        if (i > 0) {
            EXPECT_LT(
                std::make_tuple(d.functions[i - 1].found.start, d.functions[i - 1].found.mode),
                std::make_tuple(f.start, f.mode));
        }
    }
    // Each expected row was found above and none repeats, so an equal total also rules out stray
    // rows.
    EXPECT_EQ(d.rows.size(), want_rows);
    EXPECT_EQ(d.instructions, want_rows);
    for (std::uint32_t f : rom.functions) {
        // Counts across functions, whatever their index, so a second function entered at the same
        // Thumb address would show up as 2.
        const auto entries = std::count_if(d.rows.begin(), d.rows.end(), [&](const DispatchRow& r) {
            return r.pc == f && r.thumb == 1 && r.resume == 0;
        });
        EXPECT_EQ(entries, 1) << "entry rows for the Thumb function at " << f;
    }
}

// Keeps each file's text by name.
class StringSink : public OutputSink {
public:
    bool begin(const std::string& name, std::string*) override {
        // Pointers to map values stay valid when other names are inserted. append() writes through
        // this one, so begin() has to come first.
        current = &files[name];
        return true;
    }
    bool append(const std::string& text, std::string*) override {
        *current += text;
        return true;
    }
    bool end(std::string*) override { return true; }
    std::map<std::string, std::string> files;
    std::string* current = nullptr;
};

// Low byte first, as the guest reads it; v must already reach at + 1.
void put16(std::vector<std::uint8_t>& v, std::size_t at, std::uint16_t h) {
    v[at] = static_cast<std::uint8_t>(h);
    v[at + 1] = static_cast<std::uint8_t>(h >> 8);
}

TEST(BiosTranslation, ThumbReturnsBecomeTheRuntimesReturnsAndTablesAreTheBiosOnes) {
    std::vector<std::uint8_t> bios(16384, 0);
    for (std::size_t at : {0x00, 0x08, 0x18}) { // bx lr at each vector
        // The ARM word 0xE12FFF1E goes in as two halfwords, the low one first.
        put16(bios, at, 0xFF1E);
        put16(bios, at + 2, 0xE12F);
    }
    put16(bios, 0x100, 0xB500); // push {lr}
    put16(bios, 0x102, 0xBD00); // pop {pc}
    put16(bios, 0x104, 0x4770); // bx lr
    put16(bios, 0x106, 0xBDF0); // pop {r4-r7, pc}
    TranslationConfig config;
    // The vectors return at once and call nothing, so these Thumb functions have to be named by
    // hand to be discovered. The push at 0x100 and the pop at 0x102 form one function.
    for (std::uint32_t a : {0x100u, 0x104u, 0x106u})
        config.extra_funcs.push_back({a, 1, "", ""});
    Discovery d;
    std::string error;
    ASSERT_TRUE(discover(bios.data(), bios.size(), ImageKind::kBios, config, d, &error)) << error;
    StringSink sink;
    ASSERT_TRUE(emit_translation(d, bios.data(), bios.size(), 1, sink, nullptr, &error)) << error;
    ASSERT_EQ(sink.files.count("bios_functions_000.c"), 1u);
    const std::string& code = sink.files["bios_functions_000.c"];
    for (const char* call :
         {"runtime_return_pop_pc();", "runtime_return_bx_lr();", "runtime_return_pop_r4_r7_pc();",
          "if (runtime_break()) return;", "if (runtime_break_traced()) return;"})
        EXPECT_NE(code.find(call), std::string::npos) << "no " << call << " in\n" << code;
    EXPECT_EQ(code.find("runtime_should_yield"), std::string::npos) << "overlay form in the BIOS";
    const std::string& tables = sink.files["bios_tables.c"];
    for (const char* name : {"g_bios_dispatch_table", "g_bios_dispatch_count",
                             "runtime_set_bios_symbols", "register_bios_code_symbols"})
        EXPECT_NE(tables.find(name), std::string::npos) << "no " << name << " in\n" << tables;
    // A game name in the BIOS's tables would mean the emitter had mixed up the two image kinds.
    EXPECT_EQ(tables.find("g_game_"), std::string::npos);
    EXPECT_EQ(tables.find("data_symbols"), std::string::npos);
}

} // namespace
