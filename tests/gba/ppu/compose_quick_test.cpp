// The quick compositor against the reference one: every line of the shared
// scenes and of seeded random register, VRAM, OAM and palette states must come
// out byte for byte the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gba/ppu/compose.hpp"
#include "gba/ppu/render/layers.hpp"
#include "support/ppu_scene_host.hpp"

namespace {

using halvane::test::SceneMachine;

struct Frames {
    std::vector<std::uint8_t> quick = std::vector<std::uint8_t>(halvane::test::kFrameBytes, 0x5A);
    std::vector<std::uint8_t> general = std::vector<std::uint8_t>(halvane::test::kFrameBytes, 0xA5);
};

// Composes `line` both ways.
void compose_both(Frames& f, const SceneMachine& m, std::uint32_t line, std::uint16_t dispcnt) {
    gba::ppu_compose_line(f.quick.data(), line, dispcnt, m.io_bytes(), m.vram_bytes(),
                          m.oam_bytes(), m.palette_bytes());
    gba::ppu_compose_line_general(f.general.data(), line, dispcnt, m.io_bytes(), m.vram_bytes(),
                                  m.oam_bytes(), m.palette_bytes());
}

// Empty when line `line` agrees, else where and how it first differs.
std::string line_difference(const Frames& f, std::uint32_t line) {
    for (std::uint32_t x = 0; x < 240; ++x) {
        const std::uint8_t* q = &f.quick[(line * 240 + x) * 3];
        const std::uint8_t* g = &f.general[(line * 240 + x) * 3];
        if (q[0] != g[0] || q[1] != g[1] || q[2] != g[2]) {
            char buf[120];
            std::snprintf(buf, sizeof buf, "at (%u, %u): reference (%u,%u,%u), quick (%u,%u,%u)", x,
                          line, g[0], g[1], g[2], q[0], q[1], q[2]);
            return buf;
        }
    }
    return {};
}

std::string hex16(std::uint16_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%04X", v);
    return buf;
}

TEST(QuickCompose, SharedScenesMatchTheReference) {
    auto machine = std::make_unique<SceneMachine>();
    Frames f;
    for (std::uint32_t s = 0; s < ppu_scene_count; ++s) {
        const ppu_scene& scene = ppu_scenes[s];
        const ppu_scene_mem mem = machine->mem();
        ppu_scene_clear(&mem);
        scene.build(&mem);
        const std::uint32_t frames = scene.line_setup ? PPU_SCENE_HOLD_FRAMES : 1;
        for (std::uint32_t frame = 0; frame < frames; ++frame) {
            for (std::uint32_t line = 0; line < 160; ++line) {
                if (scene.line_setup)
                    scene.line_setup(&mem, frame, line);
                compose_both(f, *machine, line, machine->io[0]);
                const std::string diff = line_difference(f, line);
                ASSERT_TRUE(diff.empty()) << scene.name << " frame " << frame << " " << diff;
            }
        }
    }
}

enum class Matrix {
    random,
    identity,   // unrotated and unscaled
    horizontal, // PC 0: each line samples one row
};

// What a random state may hold: the bits of DISPCNT that may be set (mode and
// forced blank come from `modes`), and whether effects, the affine matrix and
// the memories are left random.
struct Recipe {
    const char* name;
    std::uint16_t dispcnt_bits; // among BG0-3, OBJ, windows, frame select, OBJ mapping
    std::uint8_t modes;         // bit n: mode n allowed
    bool effects;               // BLDCNT, BLDALPHA, BLDY random; else zero
    Matrix matrix;              // of BG2 and BG3
    bool sparse;                // VRAM mostly zero, so that layers show through
};

constexpr std::uint16_t kBgs = 0x0F00;
constexpr std::uint16_t kObj = 0x1000;
constexpr std::uint16_t kWindows = 0xE000;
constexpr std::uint16_t kPageAndMapping = 0x0050;

const Recipe kRecipes[] = {
    {"bitmap alone, unscaled", 0x0400 | kPageAndMapping, 0x38, false, Matrix::identity, false},
    {"bitmap alone, scaled across", 0x0400 | kPageAndMapping, 0x38, false, Matrix::horizontal,
     true},
    {"bitmap alone, affine", 0x0400 | kPageAndMapping, 0x38, false, Matrix::random, false},
    {"bitmap with blending", 0x0400 | kPageAndMapping, 0x38, true, Matrix::identity, true},
    {"bitmap with sprites and windows", 0x0400 | kObj | kWindows | kPageAndMapping, 0x38, true,
     Matrix::random, true},
    {"text, no effects", kBgs, 0x01, false, Matrix::identity, true},
    {"text and sprites, no effects", kBgs | kObj | kPageAndMapping, 0x01, false, Matrix::identity,
     true},
    {"text with windows", kBgs | kObj | kWindows | kPageAndMapping, 0x01, false, Matrix::identity,
     true},
    {"text with blending", kBgs | kObj | kPageAndMapping, 0x01, true, Matrix::identity, true},
    {"affine modes", kBgs | kObj | kWindows | kPageAndMapping, 0x06, true, Matrix::random, true},
    {"anything", 0xFFFF, 0xFF, true, Matrix::random, false},
};

constexpr std::uint32_t kSeedsPerRecipe = 24;

void randomise(SceneMachine& m, const Recipe& r, std::mt19937& rng) {
    const auto word = [&] { return static_cast<std::uint16_t>(rng()); };
    for (auto& v : m.vram) {
        v = word();
        // Sparse: three words in four cleared or half cleared.
        if (r.sparse && rng() % 4 != 0)
            v = rng() % 3 == 0 ? static_cast<std::uint16_t>(v & (rng() % 2 ? 0xF0F0 : 0x0F0F)) : 0;
    }
    for (auto& v : m.palette)
        v = word();
    for (auto& v : m.oam)
        v = word();
    for (std::uint32_t i = 0; i < 0x60 / 2; ++i)
        m.io[i] = word();
    // Sprites in a few visible sizes and places, so that many of them show.
    for (std::uint32_t i = 0; i < 128; ++i) {
        if (rng() % 3 == 0)
            continue;
        m.oam[i * 4] = static_cast<std::uint16_t>((m.oam[i * 4] & 0xFF00u & ~0x0C00u) |
                                                  (rng() % 4 == 0 ? 0x0400u : 0) | rng() % 170);
        m.oam[i * 4 + 1] = static_cast<std::uint16_t>((m.oam[i * 4 + 1] & 0xFE00u) | rng() % 260);
    }
    std::uint32_t mode;
    do {
        mode = rng() % 8;
    } while (!((r.modes >> mode) & 1));
    std::uint16_t dispcnt = static_cast<std::uint16_t>((word() & r.dispcnt_bits) | mode);
    // The bitmap recipes are about BG2.
    if (r.modes == 0x38)
        dispcnt |= 0x0400;
    if (r.modes != 0xFF)
        dispcnt &= static_cast<std::uint16_t>(~0x0080u);
    m.io[0] = dispcnt;
    if (!r.effects) {
        m.io[0x50 / 2] = 0;
        m.io[0x52 / 2] = 0;
        m.io[0x54 / 2] = 0;
    }
    if (r.matrix == Matrix::random)
        return;
    for (std::uint32_t base : {0x20u, 0x30u}) {
        std::uint16_t* p = &m.io[base / 2];
        if (r.matrix == Matrix::identity) {
            p[0] = 0x100;
            p[3] = 0x100;
        } else {
            // Small, zero and negative steps.
            const std::int32_t steps[] = {0, 0x100, 0x80, 0x180, -0x100, -0x40, 0x400, 1, -1};
            p[0] = static_cast<std::uint16_t>(steps[rng() % std::size(steps)]);
            p[3] = static_cast<std::uint16_t>(steps[rng() % std::size(steps)]);
        }
        p[1] = 0;
        p[2] = 0;
        // Reference points near the screen, partly off it.
        const auto near = [&](std::uint32_t span, std::uint32_t before) {
            return ((static_cast<std::uint32_t>(rng() % span) - before) << 8 | (rng() & 0xFF)) &
                   0x0FFFFFFF;
        };
        const std::uint32_t x = near(400, 100);
        const std::uint32_t y = near(180, 10);
        p[4] = static_cast<std::uint16_t>(x);
        p[5] = static_cast<std::uint16_t>(x >> 16);
        p[6] = static_cast<std::uint16_t>(y);
        p[7] = static_cast<std::uint16_t>(y >> 16);
    }
}

TEST(QuickCompose, RandomStatesMatchTheReference) {
    auto machine = std::make_unique<SceneMachine>();
    Frames f;
    for (const Recipe& r : kRecipes) {
        for (std::uint32_t seed = 1; seed <= kSeedsPerRecipe; ++seed) {
            std::mt19937 rng(seed * 7919u + static_cast<std::uint32_t>(&r - kRecipes));
            randomise(*machine, r, rng);
            const std::uint16_t dispcnt = machine->io[0];
            for (std::uint32_t line = 0; line < 160; ++line) {
                compose_both(f, *machine, line, dispcnt);
                const std::string diff = line_difference(f, line);
                ASSERT_TRUE(diff.empty())
                    << r.name << ", seed " << seed << ", DISPCNT " << hex16(dispcnt) << ", BLDCNT "
                    << hex16(machine->io[0x50 / 2]) << ": " << diff;
            }
        }
    }
}

} // namespace
