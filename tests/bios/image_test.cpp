// Our own BIOS image as built: its size, vectors, call table, the instruction
// words games observe through the BIOS open bus, and its translation seeds.
#include "bios_symbols.hpp"
#include "runtime/bios_hle/exp2_steps.hpp"
#include "support/bios_files.hpp"
#include "support/test_files.hpp"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace sym = halvane::bios_symbols;

// A file that cannot be opened gives an empty vector, which the size check in SetUp then reports.
std::vector<std::uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A missing file gives an empty string rather than an error, so callers have to test for that
// themselves.
std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

// Returns a pointer into the generated symbol table, or nullptr when no entry has exactly this
// name.
const sym::Symbol* find_symbol(const std::string& name) {
    for (const auto& s : sym::kAll)
        if (name == s.name)
            return &s;
    return nullptr;
}

// Data symbols and labels with "_jump_" in their names are passed over, so that a call table entry
// resolves to a function's own name. The first remaining symbol at exactly this address wins, and
// an address inside a function gives nullptr.
const sym::Symbol* function_at(std::uint32_t address) {
    for (const auto& s : sym::kAll)
        if (!s.data && s.address == address &&
            std::string(s.name).find("_jump_") == std::string::npos)
            return &s;
    return nullptr;
}

class BiosImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        HALVANE_REQUIRE_BIOS_IMAGE();
        image = read_bytes(halvane::test::bios_image_path());
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // full 16 KiB image.
        ASSERT_EQ(image.size(), 16384u) << "size of " << halvane::test::bios_image_path();
    }

    // Reads a little-endian word. ASSERT cannot be used in a function that returns a value, so a
    // word outside the image records a failure and yields 0 instead of reading past the vector.
    std::uint32_t word(std::uint32_t address) const {
        EXPECT_LE(address + 4, image.size())
            << "word at " << hex(address) << " is outside the image";
        if (address + 4 > image.size())
            return 0;
        // The top byte is widened to unsigned before its shift, because as an int it could run
        // into the sign bit.
        return image[address] | image[address + 1] << 8 | image[address + 2] << 16 |
               static_cast<std::uint32_t>(image[address + 3]) << 24;
    }

    std::vector<std::uint8_t> image;
};

TEST_F(BiosImageTest, VectorsBranchToTheirHandlers) {
    // Vectors may share a handler: 0x14 goes to the reset entry, and 0x0C, 0x10 and 0x1C all go to
    // the abort entry.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0x00, sym::reset_entry}, {0x04, sym::undefined_entry}, {0x08, sym::swi_entry},
        {0x0C, sym::abort_entry}, {0x10, sym::abort_entry},     {0x14, sym::reset_entry},
        {0x18, sym::irq_entry},   {0x1C, sym::abort_entry},
    };
    for (auto [vector, handler] : cases) {
        std::uint32_t w = word(vector);
        ASSERT_EQ(w & 0xFF000000u, 0xEA000000u)
            << "vector " << hex(vector) << " holds " << hex(w) << ", not an always-taken B";
        // Shifting left by 8 drops the opcode, and the signed shift right by 6 leaves the 24-bit
        // word offset sign-extended and multiplied by 4. For example, 0xEA000010 gives 0x40, and
        // at vector 0x08 the target is 0x08 + 8 + 0x40 = 0x50. The 8 is there because R15 reads
        // two instructions ahead.
        std::int32_t offset = static_cast<std::int32_t>(w << 8) >> 6;
        EXPECT_EQ(vector + 8 + offset, handler) << "target of the vector at " << hex(vector);
    }
}

// The open-bus word is the one fetched two ARM instructions past the last BIOS
// instruction run: after start-up, while a game's interrupt handler runs, after
// that handler returns and after a SWI returns.
// The software BIOS takes the same power-of-two steps as the image, or the two
// would give different MIDI key frequencies.
TEST_F(BiosImageTest, PowerStepsMatchTheSoftwareBios) {
    const sym::Symbol* table = find_symbol("exp2_steps_q62");
    ASSERT_NE(table, nullptr) << "no exp2_steps_q62 in the image";
    constexpr std::size_t kSteps = std::size(halvane::bios_hle::detail::kExp2StepsQ62);
    // The expected length comes from the software BIOS table at 8 bytes per step, so a step added
    // on one side only fails here, before any values are compared.
    ASSERT_EQ(table->size, 8 * kSteps) << "size of exp2_steps_q62";
    for (std::size_t i = 0; i < kSteps; ++i) {
        const std::uint64_t want = halvane::bios_hle::detail::kExp2StepsQ62[i];
        const std::uint32_t at = table->address + static_cast<std::uint32_t>(8 * i);
        // Each 64-bit step is stored low word first. Step 3 has its low word at table + 24 and its
        // high word at table + 28.
        EXPECT_EQ(hex(word(at)), hex(static_cast<std::uint32_t>(want))) << "low word of step " << i;
        EXPECT_EQ(hex(word(at + 4)), hex(static_cast<std::uint32_t>(want >> 32)))
            << "high word of step " << i;
    }
}

TEST_F(BiosImageTest, OpenBusWordsFollowTheLastInstructionRun) {
    struct Case {
        const char* moment;
        std::uint32_t label;
        std::uint32_t instruction;
        std::uint32_t open_bus;
    };
    // The first two columns after the name locate and identify the last instruction run, and the
    // last column is the word 8 bytes further on. In the cartridge jumps, 0xE3A0F302 moves 2
    // rotated right by 6, or 0x08000000, into R15. The EWRAM form rotates by 8 and gives
    // 0x02000000.
    const Case cases[] = {
        {"start-up", sym::boot_jump_cart, 0xE3A0F302u, 0xE129F000u},
        {"soft reset to the cartridge", sym::soft_reset_jump_cart, 0xE3A0F302u, 0xE129F000u},
        {"soft reset to EWRAM", sym::soft_reset_jump_ewram, 0xE3A0F402u, 0xE129F000u},
        {"interrupt handler running", sym::irq_call, 0xE510F004u, 0xE25EF004u},
        {"interrupt handler returned", sym::irq_return, 0xE25EF004u, 0xE55EC002u},
        {"SWI returned", sym::swi_return, 0xE1B0F00Eu, 0xE3A02004u},
    };
    for (const auto& c : cases) {
        // Checking the instruction itself shows that the label still marks the intended place.
        // Otherwise a shifted label and a changed open-bus word would look alike.
        EXPECT_EQ(hex(word(c.label)), hex(c.instruction))
            << c.moment << ": instruction at " << hex(c.label);
        EXPECT_EQ(hex(word(c.label + 8)), hex(c.open_bus))
            << c.moment << ": word at " << hex(c.label + 8);
    }
}

TEST_F(BiosImageTest, CallTableMapsEveryNumberToItsHandler) {
    const sym::Symbol* table = find_symbol("swi_table");
    ASSERT_NE(table, nullptr);
    // Calls 0x00 to 0x2A make 0x2B entries of 4 bytes, 172 bytes in all. The size is fixed first
    // so that the loop below reads only table entries.
    ASSERT_EQ(table->size, 0x2Bu * 4) << "entries for calls 0x00-0x2A";
    const std::pair<std::uint32_t, const char*> named[] = {
        {0x00, "swi_soft_reset"},
        {0x01, "swi_register_ram_reset"},
        {0x02, "swi_halt"},
        {0x03, "swi_stop"},
        {0x04, "swi_intr_wait"},
        {0x05, "swi_vblank_intr_wait"},
        {0x06, "swi_div"},
        {0x07, "swi_div_arm"},
        {0x08, "swi_sqrt"},
        {0x09, "swi_arctan"},
        {0x0A, "swi_arctan2"},
        {0x0B, "swi_cpu_set"},
        {0x0C, "swi_cpu_fast_set"},
        {0x0D, "swi_get_bios_checksum"},
        {0x0E, "swi_bg_affine_set"},
        {0x0F, "swi_obj_affine_set"},
        {0x10, "swi_bit_unpack"},
        {0x11, "swi_lz77_uncomp_wram"},
        {0x12, "swi_lz77_uncomp_vram"},
        {0x13, "swi_huff_uncomp"},
        {0x14, "swi_rl_uncomp_wram"},
        {0x15, "swi_rl_uncomp_vram"},
        {0x16, "swi_diff8_unfilter_wram"},
        {0x17, "swi_diff8_unfilter_vram"},
        {0x18, "swi_diff16_unfilter"},
        {0x19, "swi_sound_bias"},
        {0x1F, "swi_midi_key_2_freq"},
    };
    for (std::uint32_t n = 0; n < 0x2B; ++n) {
        std::uint32_t entry = word(table->address + 4 * n);
        // Numbers absent from the list, 0x1A-0x1E and 0x20-0x2A, must still have a valid entry,
        // and it has to lead to swi_none.
        const char* expected = "swi_none";
        for (auto [number, name] : named)
            if (number == n)
                expected = name;
        // Bit 0 of an entry is the Thumb state bit and not part of the address. An entry of 0x1235
        // means the Thumb function at 0x1234, so the bit is masked for the lookup and compared
        // with the symbol's state afterwards.
        const sym::Symbol* target = function_at(entry & ~1u);
        ASSERT_NE(target, nullptr)
            << "call " << hex(n) << ": entry " << hex(entry) << " is not a function of the image";
        EXPECT_EQ(std::string(target->name), expected) << "handler of call " << hex(n);
        EXPECT_EQ((entry & 1) != 0, target->thumb)
            << "call " << hex(n) << ": state bit of " << hex(entry) << " for " << target->name;
    }
}

struct Seed {
    std::uint32_t addr;
    std::string mode;
    // std::set needs this ordering. Comparing the mode as well keeps an ARM and a Thumb seed at
    // the same address as two separate entries.
    bool operator<(const Seed& o) const { return std::tie(addr, mode) < std::tie(o.addr, o.mode); }
};

// (addr, mode) of every [[extra_func]] table, read line by line.
std::set<Seed> seeds_of(const std::string& toml) {
    std::set<Seed> seeds;
    std::istringstream in(toml);
    std::string line;
    bool in_func = false;
    Seed seed{};
    while (std::getline(in, line)) {
        // Any line starting with "[[" ends the current table and clears the seed, so no address
        // carries over into the next one. Keys under other table names are ignored.
        if (line.rfind("[[", 0) == 0) {
            in_func = line == "[[extra_func]]";
            seed = {};
        } else if (in_func && line.rfind("addr = 0x", 0) == 0) {
            // The prefix is 9 characters long, so "addr = 0x00000008" leaves "00000008", parsed as
            // hexadecimal.
            seed.addr = static_cast<std::uint32_t>(std::stoul(line.substr(9), nullptr, 16));
        } else if (in_func && line.rfind("mode = ", 0) == 0) {
            seed.mode = line.substr(7);
            // The mode line completes a seed, so addr has to come before mode within its table.
            // The quotes stay in the text, which is why the lookups below compare with quoted
            // names.
            seeds.insert(seed);
        }
    }
    return seeds;
}

TEST_F(BiosImageTest, TranslationSeedsMatchTheImage) {
    std::string committed = read_text(HALVANE_BIOS_TOML_SOURCE);
    std::string built = read_text(HALVANE_BIOS_TOML_BUILT);
    // Without this check, two unreadable files would compare as equal empty strings.
    ASSERT_FALSE(built.empty()) << HALVANE_BIOS_TOML_BUILT;
    EXPECT_TRUE(committed == built)
        << HALVANE_BIOS_TOML_SOURCE << " is stale: copy " << HALVANE_BIOS_TOML_BUILT << " over it";

    std::set<Seed> seeds = seeds_of(committed);
    // Reset, SWI and IRQ are the vectors that must have seeds of their own, and they are entered
    // in ARM state.
    for (std::uint32_t vector : {0x00u, 0x08u, 0x18u})
        EXPECT_EQ(seeds.count({vector, "\"arm\""}), 1u) << "seed for the vector at " << hex(vector);
    const sym::Symbol* table = find_symbol("swi_table");
    ASSERT_NE(table, nullptr);
    // Every call handler needs a seed with the right state. Unused numbers that share swi_none
    // look up the same seed again, which is fine because the set holds it once.
    for (std::uint32_t n = 0; n < table->size / 4; ++n) {
        std::uint32_t entry = word(table->address + 4 * n);
        Seed want{entry & ~1u, (entry & 1) ? "\"thumb\"" : "\"arm\""};
        EXPECT_EQ(seeds.count(want), 1u) << "seed for the handler of call " << hex(n) << " at "
                                         << hex(want.addr) << " (" << want.mode << ")";
    }
}

} // namespace
