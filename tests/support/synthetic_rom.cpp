/*
 * Builds a Thumb program image in one forward pass, then fills in what that pass could not know.
 * Code goes out with zero placeholders. Branches inside a function, its literal loads and its
 * veneer call are patched once its layout is settled, while calls and pointers to other functions
 * wait in two lists until the last function has an address. The emitter appends to the same byte
 * vector the result returns, so the current address is the load base plus the vector's size.
 */
#include "support/synthetic_rom.hpp"

#include <random>
#include <stdexcept>

namespace halvane::test {
namespace {

// Emits little-endian halfwords and words and patches branches afterwards.
class Emitter {
public:
    explicit Emitter(std::vector<std::uint8_t>& out) : out_(out) {}
    std::uint32_t here() const { return SyntheticRom::kBase + std::uint32_t(out_.size()); }
    void h(std::uint16_t v) {
        out_.push_back(std::uint8_t(v));
        out_.push_back(std::uint8_t(v >> 8));
    }
    void w(std::uint32_t v) {
        h(std::uint16_t(v));
        h(std::uint16_t(v >> 16));
    }
    // Code grows in halfwords, so the size is 0 or 2 modulo 4 here and one nop is enough.
    void align4() {
        if (out_.size() & 2)
            h(0x46C0); // nop
    }
    void patch_h(std::uint32_t at, std::uint16_t v) {
        const std::size_t o = at - SyntheticRom::kBase;
        out_[o] = std::uint8_t(v);
        out_[o + 1] = std::uint8_t(v >> 8);
    }
    void patch_w(std::uint32_t at, std::uint32_t v) {
        patch_h(at, std::uint16_t(v));
        patch_h(at + 2, std::uint16_t(v >> 16));
    }
    // BL pair at `at` to `target`.
    void patch_bl(std::uint32_t at, std::uint32_t target) {
        // Thumb reads PC as the instruction's address plus 4. A call at 0x080000D4 to the veneer
        // at 0x080000CC gives -12, encoded as 0xF7FF, 0xFFFA.
        const std::int32_t off = std::int32_t(target - (at + 4));
        if (off < -(1 << 22) || off >= (1 << 22))
            throw std::length_error("synthetic ROM: BL out of range");
        patch_h(at, std::uint16_t(0xF000 | ((off >> 12) & 0x7FF)));
        patch_h(at + 2, std::uint16_t(0xF800 | ((off >> 1) & 0x7FF)));
    }
    // The target must lie within about 2 KB of `at`, because the mask drops higher offset bits;
    // patch_bhi reaches only about 256 bytes.
    void patch_b(std::uint32_t at, std::uint32_t target) {
        const std::int32_t off = std::int32_t(target - (at + 4));
        patch_h(at, std::uint16_t(0xE000 | ((off >> 1) & 0x7FF)));
    }
    void patch_bhi(std::uint32_t at, std::uint32_t target) {
        const std::int32_t off = std::int32_t(target - (at + 4));
        patch_h(at, std::uint16_t(0xD800 | ((off >> 1) & 0xFF)));
    }
    // LDR rd, [pc, #...] at `at` loading the word at `literal`.
    void patch_ldr_literal(std::uint32_t at, int rd, std::uint32_t literal) {
        // The load rounds PC down to a word, so `literal` must be aligned and lie ahead by at most
        // 255 words. From 0x080000D2 to 0x080000E0 the base is 0x080000D4 and imm is 3.
        const std::uint32_t imm = (literal - ((at + 4) & ~3u)) / 4;
        patch_h(at, std::uint16_t(0x4800 | rd << 8 | imm));
    }

private:
    std::vector<std::uint8_t>& out_;
};

// A BL placeholder to patch later; the callee is an index into `functions` because its address may
// not exist yet.
struct Call {
    std::uint32_t at;
    std::size_t callee;
};

} // namespace

SyntheticRom make_synthetic_rom(std::size_t count, std::uint32_t seed) {
    SyntheticRom rom;
    Emitter e(rom.bytes);
    std::mt19937 rng(seed);

    // ARM entry and header, then ldr r0, =first | 1; bx r0.
    e.w(0xEA00002E); // b 0x080000C0
    while (rom.bytes.size() < 0xA0)
        e.w(0);
    const char title[12] = {'S', 'Y', 'N', 'T', 'H', 'E', 'T', 'I', 'C'};
    for (char c : title)
        rom.bytes.push_back(std::uint8_t(c));
    while (rom.bytes.size() < 0xC0)
        rom.bytes.push_back(rom.bytes.size() == 0xB2 ? 0x96 : 0);
    // ARM reads PC 8 bytes ahead, so offset 0 loads the word right after the bx, which is
    // entry_literal.
    e.w(0xE59F0000); // ldr r0, [pc, #0]
    e.w(0xE12FFF10); // bx r0
    const std::uint32_t entry_literal = e.here();
    e.w(0);
    rom.instructions += 3;

    rom.veneer = e.here();
    e.h(0x4718); // bx r3
    e.h(0x46C0);
    rom.instructions += 2;

    std::vector<Call> calls;
    std::vector<std::pair<std::uint32_t, std::size_t>> pointers; // literal, function
    for (std::size_t i = 0; i < count; ++i) {
        e.align4();
        rom.functions.push_back(e.here());
        const std::size_t next = i + 1;
        // Function 0 has no predecessor and names itself, which also avoids a modulo by zero. The
        // order of the generator draws determines the image, so moving one changes the output for
        // a given seed.
        const std::size_t earlier = i ? rng() % i : 0;
        const int kind = rng() % 4;
        e.h(0xB510); // push {r4, lr}
        if (kind == 0) {
            // cmp r0, #3; bhi end; lsls r0, r0, #2; ldr r1, =table; adds r0, r0, r1;
            // ldr r0, [r0]; mov pc, r0; then four cases and the shared end.
            ++rom.switches;
            // Values 0 to 3 index the table and larger ones leave through bhi. The shift scales
            // the index to words: 2 becomes byte offset 8, the third entry.
            e.h(0x2803);
            const std::uint32_t bhi = e.here();
            e.h(0);
            e.h(0x0080);
            const std::uint32_t ldr = e.here();
            e.h(0);
            e.h(0x1840);
            e.h(0x6800);
            e.h(0x4687);
            std::uint32_t cases[4], to_end[3];
            cases[0] = e.here();
            if (next < count) {
                calls.push_back({e.here(), next});
                e.w(0);
            } else {
                // The last function has no successor to call, so this case only sets r0 to 0.
                e.h(0x2000);
            }
            to_end[0] = e.here();
            e.h(0);
            cases[1] = e.here();
            e.h(0x2001); // movs r0, #1
            to_end[1] = e.here();
            e.h(0);
            cases[2] = e.here();
            calls.push_back({e.here(), earlier});
            e.w(0);
            to_end[2] = e.here();
            e.h(0);
            cases[3] = e.here();
            e.h(0x2003);
            const std::uint32_t end = e.here();
            e.h(0xBD10); // pop {r4, pc}
            e.patch_bhi(bhi, end);
            for (std::uint32_t b : to_end)
                e.patch_b(b, end);
            e.align4();
            const std::uint32_t literal = e.here();
            // The literal holds the address of the table that starts right behind it. Entries keep
            // bit 0 clear, since mov pc stays in Thumb state.
            e.w(literal + 4);
            for (std::uint32_t c : cases)
                e.w(c);
            e.patch_ldr_literal(ldr, 1, literal);
            // A BL counts as two halfwords, which is why the last function is one shorter here: a
            // single movs replaces its call. Alignment nops and table words are not counted.
            rom.instructions += next < count ? 18 : 17;
        } else if (kind == 1) {
            // ldr r3, =earlier | 1; bl veneer (bx r3); bl next; pop {r4, pc}
            ++rom.pointer_calls;
            const std::uint32_t ldr = e.here();
            e.h(0);
            const std::uint32_t call = e.here();
            e.w(0);
            e.patch_bl(call, rom.veneer);
            if (next < count) {
                calls.push_back({e.here(), next});
                e.w(0);
            }
            e.h(0xBD10);
            e.align4();
            pointers.push_back({e.here(), earlier});
            // This must come before the placeholder is written, while here() is still the
            // literal's own address.
            e.patch_ldr_literal(ldr, 3, e.here());
            e.w(0);
            rom.instructions += next < count ? 7 : 5;
        } else {
            // movs r0, #k; bl earlier (now and then); bl next; pop {r4, pc}
            e.h(std::uint16_t(0x2000 | (rng() & 0xFF)));
            if (kind == 3) {
                calls.push_back({e.here(), earlier});
                e.w(0);
            }
            if (next < count) {
                calls.push_back({e.here(), next});
                e.w(0);
            }
            e.h(0xBD10);
            rom.instructions += (kind == 3 ? 5 : 3) + (next < count ? 2 : 0);
        }
    }
    for (const Call& c : calls)
        e.patch_bl(c.at, rom.functions[c.callee]);
    // Bit 0 makes the veneer's bx stay in Thumb state.
    for (const auto& [literal, f] : pointers)
        e.patch_w(literal, rom.functions[f] | 1);
    e.patch_w(entry_literal, (count ? rom.functions[0] : rom.veneer) | 1);

    // Header complement over 0xA0-0xBC.
    std::uint8_t sum = 0;
    // Subtracting each byte leaves the negated sum modulo 256. This header's bytes add up to
    // 0x351, so the stored byte is -(0x51 + 0x19), which is 0x96.
    for (std::size_t i = 0xA0; i < 0xBD; ++i)
        sum = std::uint8_t(sum - rom.bytes[i]);
    rom.bytes[0xBD] = std::uint8_t(sum - 0x19);
    return rom;
}

} // namespace halvane::test
