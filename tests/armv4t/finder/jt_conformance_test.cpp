// The finder over the conformance program, seeded as a translator would seed
// it: the cartridge entry, every global function of the program, the two RAM
// copies as remaps, and the targets of the ARM LDR PC table (which the finder
// leaves to its caller). Every instruction the bare machine executes must
// lie inside a found function of its instruction set.
#include "armv4t/finder/function_finder.hpp"
#include "results.h"
#include "support/bare_machine.hpp"
#include "support/temp_dir.hpp"
#include "support/test_files.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <set>
#include <sstream>

using namespace armv4t;

namespace {

// Runs the finder over a complete program image and checks its records against the symbol listing
// and against real execution. SetUp turns the listing into seeds and remaps, runs discovery to the
// end and leaves the records for the tests, which just read them. Addresses come from the symbols
// by name, with bit 0 of a function's value standing for Thumb, so it is split off as the mode or
// masked away before a lookup. The last test steps a bare machine and asks for a record around
// each address it visits.
constexpr std::uint32_t kRom = 0x08000000;

struct Symbol {
    std::uint32_t value = 0;
    bool function = false;
    bool global = false;
};

// readelf -sW lines: "Num: Value Size Type Bind Vis Ndx Name".
std::map<std::string, Symbol> read_symbols() {
    std::map<std::string, Symbol> out;
    // If the file cannot be opened the loop does not run and the map stays empty, which SetUp
    // turns into a failure.
    std::ifstream in(HALVANE_CONFORMANCE_SYMBOLS);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string num, value, size, type, bind, vis, ndx, name;
        // Drops lines with fewer than eight fields, such as nameless symbols, then the header,
        // whose Num: ends in a colon but does not start with a digit, and undefined symbols, which
        // have no address here.
        if (!(fields >> num >> value >> size >> type >> bind >> vis >> ndx >> name) ||
            num.back() != ':' || !std::isdigit(static_cast<unsigned char>(num[0])) || ndx == "UND")
            continue;
        out[name] = {static_cast<std::uint32_t>(std::stoul(value, nullptr, 16)), type == "FUNC",
                     bind == "GLOBAL"};
    }
    return out;
}

std::string hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

// gtest builds a new object for each test, so the whole discovery runs again per test. A failed
// ASSERT in SetUp keeps the test body from running.
class ConformanceFinder : public testing::Test {
protected:
    void SetUp() override {
        rom_ = halvane::test::read_file(halvane::test::gba_program("cpu_conformance.gba"));
        symbols_ = read_symbols();
        ASSERT_GT(rom_.size(), 0x200u);
        ASSERT_FALSE(symbols_.empty()) << "no symbols in " << HALVANE_CONFORMANCE_SYMBOLS;
        finder_ = std::make_unique<FunctionFinder>(rom_.data(), rom_.size(), kRom);
        FunctionFinder& f = *finder_;
        // Run address, load address, size: code linked for RAM is read from its copy in the ROM
        // image. Both remaps are needed before find_functions, or addresses in RAM could not be
        // traced back to the image.
        f.add_remap(at("__iwram_start"), at("__iwram_lma"), at("__iwram_end") - at("__iwram_start"),
                    "iwram");
        f.add_remap(at("__ewram_data_start"), at("__ewram_data_lma"),
                    at("__ewram_data_end") - at("__ewram_data_start"), "ewram");
        f.add_seed({kRom, 0, "", 0, 0, 0});
        // The switch cases are left to the jump-table recovery.
        const std::set<std::string> cases = {"tsw0", "tsw1", "tsw2", "tsw3"};
        for (const auto& [name, s] : symbols_)
            if (s.function && s.global && !cases.count(name))
                f.add_seed({s.value & ~1u, std::uint8_t(s.value & 1), name, 0, 0, 0});
        // cmp; ldrls pc, [pc, r0, lsl #2]; b; then the four targets.
        for (std::uint32_t i = 0; i < 4; ++i)
            f.add_seed({f.read32_or_zero(at("arm_jt") + 12 + 4 * i), 0, "", 0, 0, 0});
        f.resume_at_every_instruction = 1;
        f.find_functions(std::numeric_limits<std::size_t>::max());
    }

    // Returns the raw value, Thumb bit included. A missing name is reported without stopping, and
    // 0 is returned, because a fatal ASSERT cannot be used in a function that returns a value.
    std::uint32_t at(const std::string& name) {
        auto it = symbols_.find(name);
        if (it == symbols_.end()) {
            ADD_FAILURE() << "no symbol " << name;
            return 0;
        }
        return it->second.value;
    }
    // "name+0x10" for the nearest symbol at or below a.
    std::string describe(std::uint32_t a) {
        std::string best;
        std::uint32_t best_at = 0;
        for (const auto& [name, s] : symbols_) {
            const std::uint32_t v = s.value & ~1u;
            // Names starting with $ are mapping symbols, which mark ARM, Thumb and data stretches.
            // A symbol 0x1000 or more below is not used, and with no nearer one the bare address
            // is printed.
            if (v <= a && v >= best_at && (a - v) < 0x1000 && name[0] != '$') {
                best = name;
                best_at = v;
            }
        }
        char off[16];
        std::snprintf(off, sizeof off, "+0x%X", a - best_at);
        return hex(a) + (best.empty() ? "" : " (" + best + off + ")");
    }
    const FoundFunction* record_at(std::uint32_t start, std::uint8_t mode) {
        for (const FoundFunction& fn : finder_->functions)
            if (fn.start == start && fn.mode == mode)
                return &fn;
        return nullptr;
    }

    std::vector<std::uint8_t> rom_;
    std::map<std::string, Symbol> symbols_;
    std::unique_ptr<FunctionFinder> finder_;
};

TEST_F(ConformanceFinder, SwitchAndBxTableCasesAreJumpTableFunctions) {
    const FunctionFinder& f = *finder_;
    struct Table {
        const char* base;
        std::uint8_t exchange;
        std::vector<std::pair<const char*, std::uint8_t>> cases;
    };
    const Table tables[] = {
        {"tsw_table", 0, {{"tsw0", 1}, {"tsw1", 1}, {"tsw2", 1}, {"tsw3", 1}}},
        {"bx_targets", 1, {{"bx_target_arm", 0}, {"bx_target_thumb1", 1}, {"bx_target_thumb2", 1}}},
    };
    for (const Table& t : tables) {
        SCOPED_TRACE(t.base);
        const std::uint32_t base = at(t.base);
        auto jt = std::find_if(f.jump_tables.begin(), f.jump_tables.end(),
                               [&](const FinderJumpTable& j) { return j.base == base; });
        ASSERT_NE(jt, f.jump_tables.end()) << "no jump table at " << describe(base);
        EXPECT_EQ(jt->count, t.cases.size());
        EXPECT_EQ(int(jt->exchange), int(t.exchange));
        EXPECT_EQ(int(jt->bounded), 1);
        for (std::size_t i = 0; i < t.cases.size(); ++i) {
            const std::uint32_t pc = at(t.cases[i].first) & ~1u;
            const FoundFunction* fn = record_at(pc, t.cases[i].second);
            ASSERT_TRUE(fn) << "no record at " << describe(pc);
            char name[48];
            // The generated name shows that the record came from entry i of the table, not from a
            // symbol seed.
            std::snprintf(name, sizeof name, "autojt_%08X_%02zu", base, i);
            EXPECT_EQ(fn->name, name) << describe(pc);
        }
    }
    // The LDR sits at arm_jt + 4 and ARM reads PC as the instruction's address + 8, hence + 12.
    const std::uint32_t arm_table = at("arm_jt") + 12;
    EXPECT_TRUE(std::none_of(f.jump_tables.begin(), f.jump_tables.end(),
                             [&](const FinderJumpTable& j) { return j.base == arm_table; }))
        << "the ARM LDR PC table is not recovered";
    // gtest evaluates the streamed part just on failure, when diagnostics[0] exists.
    EXPECT_TRUE(f.diagnostics.empty()) << f.diagnostics.size() << " diagnostics, the first at "
                                       << describe(f.diagnostics[0].address);
}

TEST_F(ConformanceFinder, EveryInstructionAfterAStartIsAResumePoint) {
    for (const FoundFunction& fn : finder_->functions) {
        std::vector<std::uint32_t> want;
        const std::uint32_t w = fn.mode == 1 ? 2 : 4;
        // The counter is 64 bits wide so that it cannot wrap before reaching an end near the top
        // of the address space.
        for (std::uint64_t a = std::uint64_t{fn.start} + w; a < fn.end; a += w)
            want.push_back(static_cast<std::uint32_t>(a));
        ASSERT_EQ(fn.resume_points, want) << "record at " << describe(fn.start);
    }
}

TEST_F(ConformanceFinder, EveryExecutedInstructionIsInsideAFunction) {
    auto machine = std::make_unique<halvane::test::BareMachine>();
    machine->load_rom(rom_);
    std::set<std::pair<std::uint32_t, std::uint8_t>> executed;
    bool done = false;
    for (std::uint64_t steps = 0; steps < 5'000'000 && !done; ++steps) {
        executed.insert({machine->cpu.r[15], machine->cpu.thumb});
        const StepResult r = machine->step();
        ASSERT_TRUE(r != StepResult::Undefined && r != StepResult::NotImplemented)
            << "stopped at " << describe(machine->cpu.r[15]);
        done = machine->bus().read32(RESULTS_ADDR + 4) == RESULTS_DONE;
    }
    ASSERT_TRUE(done) << "the program did not finish";

    // Records of one mode by start; a record's range is [start, end).
    std::map<std::pair<std::uint8_t, std::uint32_t>, std::uint32_t> ranges;
    // Mode comes first in the key, so the records of one mode are neighbours; max keeps the
    // longest of records that share a start.
    for (const FoundFunction& fn : finder_->functions)
        ranges[{fn.mode, fn.start}] = std::max(ranges[{fn.mode, fn.start}], fn.end);
    std::vector<std::string> outside;
    for (const auto& [pc, thumb] : executed) {
        bool inside = false;
        // Walks back from the nearest start at or below pc. One step is not enough, since records
        // may overlap: with [0x100, 0x200) and [0x140, 0x150), pc 0x180 is inside the first but
        // not the second.
        for (auto it = ranges.upper_bound({thumb, pc}); it != ranges.begin();) {
            --it;
            if (it->first.first != thumb)
                break;
            if (pc < it->second) {
                inside = true;
                break;
            }
            // Far more than one scan covers, 4,096 instructions or 0x4000 bytes of ARM code, so
            // earlier records need no look.
            if (pc - it->first.second > 0x10000)
                break;
        }
        if (!inside)
            outside.push_back(std::string(thumb ? "T:" : "A:") + describe(pc));
    }
    std::string list;
    for (std::size_t i = 0; i < outside.size() && i < 20; ++i)
        list += "\n  " + outside[i];
    EXPECT_TRUE(outside.empty()) << outside.size() << " of " << executed.size()
                                 << " executed instructions outside every found function:" << list;
}

} // namespace
