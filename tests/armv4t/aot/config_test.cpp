// The translation configuration reader: what it takes from a per-game file
// that other readers share, and the checks that need the image's bytes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "armv4t/aot/config.hpp"

namespace {

using namespace armv4t::aot;

// The config is kept even when ok is false, so a test can check what a refused parse leaves
// behind.
struct Parsed {
    bool ok = false;
    TranslationConfig config;
    std::string error;
};

// Parses under the fixed file name t.toml, so expected messages open with "t.toml:" and a line
// number counted within the text given. Each call starts from an empty config and error, so
// nothing carries over between calls.
Parsed parse(const std::string& text, const ImageWindow& image) {
    Parsed p;
    p.ok = parse_translation_config(text, "t.toml", image, p.config, &p.error);
    return p;
}

// The third and fourth words are bad targets for the failure cases: 0x08000082 has bit 0 clear yet
// is no multiple of 4, and 0x09000001 lies past the image's end at 0x08000200.
const std::vector<std::uint8_t> kImage = [] {
    std::vector<std::uint8_t> v(0x200, 0);
    // A two-entry table at 0x08000100: Thumb 0x08000041, ARM 0x08000080.
    const std::uint32_t entries[] = {0x08000041, 0x08000080, 0x08000082, 0x09000001};
    // Stores each word low byte first, so 0x08000041 becomes 41 00 00 08.
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b)
            v[0x100 + 4 * i + b] = static_cast<std::uint8_t>(entries[i] >> (8 * b));
    return v;
}();
// Holds a pointer into kImage, so it must stay below it: globals in one file are initialized in
// order of definition.
const ImageWindow kRom{ImageKind::kRom, 0x08000000, kImage.size(), kImage.data()};

// The [save] table follows the function so that its addr shows a new header ends the entry; read
// as part of it, addr would be given twice. The [bios] hash of b's must not be taken for the
// ROM's.
TEST(TranslationConfig, TakesItsTablesAndSkipsWhatOtherReadersOwn) {
    const Parsed p = parse("[game]\nshort_name = \"X\"\n[bios]\nsha1 = \"" + std::string(40, 'b') +
                               "\"\n[rom]\npath = \"x.gba\"\nsha1 = \"" + std::string(40, 'A') +
                               "\"\n[[cheat]]\nwhatever = 1\n[[extra_func]] # main\naddr = "
                               "134217792\nmode = \"thumb\"\nname = \"main\"\nnote = \"# not a "
                               "comment\"\n[save]\naddr = 5\n",
                           kRom);
    ASSERT_TRUE(p.ok) << p.error;
    // The file gives the hash in capitals; the reader keeps it in lower case.
    EXPECT_EQ(p.config.sha1, std::string(40, 'a'));
    ASSERT_EQ(p.config.extra_funcs.size(), 1u);
    // Decimal 134217792 is 0x08000040, so addresses need not be written in hex.
    EXPECT_EQ(p.config.extra_funcs[0].addr, 0x08000040u);
    EXPECT_EQ(p.config.extra_funcs[0].mode, 1u);
    EXPECT_EQ(p.config.extra_funcs[0].name, "main");
    EXPECT_EQ(p.config.extra_funcs[0].note, "# not a comment");
}

TEST(TranslationConfig, ChecksJumpTableEntriesAgainstTheImage) {
    Parsed p = parse("[[jump_table]]\naddr = 0x08000100\nstride = 4\ncount = 2\nformat = "
                     "\"abs32\"\nentries_mode = \"auto\"\n",
                     kRom);
    ASSERT_TRUE(p.ok) << p.error;
    // Entry 1 is the word at 0x08000100 + 1 * 4.
    EXPECT_EQ(jump_table_entry(kRom, p.config.jump_tables[0], 1), 0x08000080u);

    // A bad value is reported on its key's line, a table that fails against the image on its
    // header's line. The third case starts inside, but 0x1FC + 2 * 4 = 0x204 passes the image's
    // 0x200 bytes.
    const struct {
        const char* text;
        const char* says;
    } bad[] = {
        {"[[jump_table]]\naddr = 0x08000100\ncount = 3\n",
         "t.toml:1: jump table entry 2 (0x08000082) is an unaligned ARM address"},
        {"[[jump_table]]\naddr = 0x0800010C\ncount = 1\n",
         "t.toml:1: jump table entry 0 (0x09000001) is outside the image"},
        {"[[jump_table]]\naddr = 0x080001FC\ncount = 2\n",
         "t.toml:1: jump table 0x080001FC is outside the image"},
        {"[[jump_table]]\naddr = 0x08000100\ncount = 2\nstride = 2\n",
         "t.toml:4: stride must be 4"},
        {"[[jump_table]]\naddr = 0x08000100\ncount = 0\n", "t.toml:3: count must be at least 1"},
    };
    for (const auto& c : bad) {
        p = parse(c.text, kRom);
        EXPECT_FALSE(p.ok) << c.text;
        EXPECT_EQ(p.error, c.says);
    }
}

// The function comes before the copy that covers it, so its address can be judged only once the
// whole text is read.
TEST(TranslationConfig, CodeCopiesMakeTheirRunRangeCode) {
    const std::string copy = "[[code_copy]]\nrun = 0x03000000\nsource = 0x08000100\nsize = "
                             "0x40\nname = \"iwram_code\"\n";
    Parsed p =
        parse("[[extra_func]]\naddr = 0x03000020\nmode = \"arm\"\nname = \"irq\"\n" + copy, kRom);
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(p.config.code_copies.size(), 1u);
    EXPECT_EQ(p.config.code_copies[0].source, 0x08000100u);

    // The run range is 0x03000000 up to but not including 0x03000040, so this is the first address
    // outside it.
    p = parse("[[extra_func]]\naddr = 0x03000040\nmode = \"arm\"\n" + copy, kRom);
    EXPECT_EQ(p.error, "t.toml:1: function 0x03000040 is outside the image");
    // The source starts inside the image, but 0x1F0 + 0x40 = 0x230 runs past 0x200.
    p = parse("[[code_copy]]\nrun = 0x03000000\nsource = 0x080001F0\nsize = 0x40\nname = \"c\"\n",
              kRom);
    EXPECT_EQ(p.error, "t.toml:1: code copy source 0x080001F0 is outside the image");
}

TEST(TranslationConfig, RefusesRepeatsAndWhatTheBiosCannotHave) {
    Parsed p = parse("[[extra_func]]\naddr = 0x08000040\nmode = \"thumb\"\n[[extra_func]]\naddr = "
                     "0x08000040\nmode = \"thumb\"\n",
                     kRom);
    EXPECT_EQ(p.error, "t.toml:4: a function at this address and mode is already given on line 1");
    p = parse("[[hook]]\naddr = 0x08000040\naddr = 0x08000042\nmode = \"thumb\"\n", kRom);
    EXPECT_EQ(p.error, "t.toml:3: \"addr\" given twice");
    // The data pointer can be null because neither text parsed with this window has a jump table
    // to read.
    const ImageWindow bios{ImageKind::kBios, 0, 16384, nullptr};
    p = parse("[[data_symbol]]\naddr = 0x03000000\nname = \"x\"\n", bios);
    EXPECT_EQ(p.error, "t.toml:1: [[data_symbol]] names game data; the BIOS has none");
    // One more than 32 bits hold; cut to 32 bits it would become 0, an address inside the BIOS
    // window.
    p = parse("[[extra_func]]\naddr = 0x100000000\nmode = \"arm\"\n", bios);
    EXPECT_EQ(p.error, "t.toml:2: addr must be a 32-bit number, got \"0x100000000\"");
    EXPECT_TRUE(p.config.extra_funcs.empty()) << "a failed parse kept entries";
}

TEST(TranslationConfig, NamesArePlainIdentifiers) {
    for (const char* good : {"a", "_x9", "main", "A_b_C"})
        EXPECT_TRUE(valid_config_name(good)) << good;
    // 64 characters is the longest name taken; 65 is refused below.
    EXPECT_TRUE(valid_config_name(std::string(64, 'n')));
    for (const char* bad : {"", "9a", "a-b", "a b", "a*/", "x\"y", "\xC3\xA9"})
        EXPECT_FALSE(valid_config_name(bad)) << bad;
    EXPECT_FALSE(valid_config_name(std::string(65, 'n')));
}

} // namespace
