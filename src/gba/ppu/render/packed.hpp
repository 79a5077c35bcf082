// The quick compositor's layer records: one 64-bit word a pixel, the priority
// key in the high half (so comparing words compares keys: no two layers of a
// line share a key) and the colour with the effect flags in the low half. A
// line whose colour effects cannot change any pixel keeps only the top record.
#pragma once

#include <cstdint>

#include "gba/ppu/render/layers.hpp"

namespace gba {

using PackedPixel = std::uint64_t;

inline constexpr std::uint32_t kPackedFirst = 1u << 16;
inline constexpr std::uint32_t kPackedSecond = 1u << 17;
inline constexpr std::uint32_t kPackedSemi = 1u << 18;
inline constexpr std::uint32_t kPackedObj = 1u << 19;

inline constexpr PackedPixel ppu_packed(std::int32_t key, std::uint32_t low) {
    return static_cast<PackedPixel>(static_cast<std::uint32_t>(key)) << 32 | low;
}

inline constexpr PackedPixel kPackedEmpty = ppu_packed(kPpuKeyEmpty, 0);

// The effect flags of a pixel, without and with the window's effects bit.
struct PackedFlags {
    std::uint32_t low[2];
};

inline std::uint32_t ppu_packed_flags(LayerFlags f) {
    return (f.first_target ? kPackedFirst : 0) | (f.second_target ? kPackedSecond : 0);
}

inline PackedFlags ppu_packed_bg_flags(std::uint16_t bldcnt, unsigned layer) {
    return PackedFlags{{ppu_packed_flags(ppu_bg_flags(bldcnt, layer, 0)),
                        ppu_packed_flags(ppu_bg_flags(bldcnt, layer, kPpuControlEffects))}};
}

inline std::uint32_t ppu_packed_effects(std::uint8_t control) {
    return (control & kPpuControlEffects) ? 1 : 0;
}

// One line of the quick compositor; lives on the caller's stack.
struct PackedLine : LineSources {
    bool two; // `below` is kept: colour effects may apply
    std::uint8_t control[kPpuLineWidth];
    PackedPixel top[kPpuLineWidth];
    PackedPixel below[kPpuLineWidth];
};

// Inserts by key; with kTwo false only the top record is kept.
template <bool kTwo> inline void ppu_packed_insert(PackedLine& c, std::uint32_t x, PackedPixel p) {
    const PackedPixel t = c.top[x];
    if (p < t) {
        if constexpr (kTwo)
            c.below[x] = t;
        c.top[x] = p;
    } else if constexpr (kTwo) {
        if (p < c.below[x])
            c.below[x] = p;
    }
}

void ppu_packed_text_bg(PackedLine& c, unsigned bg, std::uint32_t cnt_offset,
                        std::uint32_t scroll_offset);
void ppu_packed_affine_bg(PackedLine& c, unsigned bg, std::uint32_t cnt_offset,
                          std::uint32_t param_offset);
void ppu_packed_bitmap_bg(PackedLine& c);
void ppu_packed_sprites(PackedLine& c);

// The colour-effect stage over packed records; `plain`: every pixel keeps its
// top colour (below is not read).
void ppu_effect_line_packed(const PackedPixel* top, const PackedPixel* below, std::uint32_t n,
                            const EffectParams& e, bool plain, std::uint8_t* out);

// The 240 colours (little-endian BGR555) of a line that is BG2 of a bitmap mode
// alone over the backdrop, without windows, sprites, effects or forced blank;
// null when the line is not such. They stand straight in `vram` when the line
// is one whole unrotated row of a direct-colour bitmap, else in `scratch`.
// Without mod hooks the line's row is ppu_store_color_line of them.
const std::uint8_t* ppu_direct_line_colors(std::uint16_t* scratch, std::uint32_t line,
                                           std::uint16_t dispcnt, const std::uint8_t* io,
                                           const std::uint8_t* vram, const std::uint8_t* palette);

// The whole quick line, for ppu_compose_line (mod hooks are handled there).
void ppu_compose_line_packed(std::uint8_t* row, std::uint32_t line, std::uint16_t dispcnt,
                             const std::uint8_t* io, const std::uint8_t* vram,
                             const std::uint8_t* oam, const std::uint8_t* palette);

} // namespace gba
