// BGR555 to packed RGB888 (R in the low byte), and whole lines of packed
// colours written out as RGB triples.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gba {

// Each channel widened as ppu_expand5 does (c << 3 | c >> 2); bit 15 is ignored.
// Plain shifts and masks, so that loops over a line vectorise.
inline std::uint32_t ppu_rgb(std::uint32_t color) {
    const std::uint32_t spread = (color & 0x1F) << 3 | (color & 0x3E0) << 6 | (color & 0x7C00) << 9;
    return spread | ((spread >> 5) & 0x070707);
}

#if defined(__SSE2__)
// ppu_rgb of four colours in 32-bit lanes.
inline __m128i ppu_rgb4(__m128i c) {
    const __m128i r = _mm_slli_epi32(_mm_and_si128(c, _mm_set1_epi32(0x1F)), 3);
    const __m128i g = _mm_slli_epi32(_mm_and_si128(c, _mm_set1_epi32(0x3E0)), 6);
    const __m128i b = _mm_slli_epi32(_mm_and_si128(c, _mm_set1_epi32(0x7C00)), 9);
    const __m128i spread = _mm_or_si128(_mm_or_si128(r, g), b);
    return _mm_or_si128(spread, _mm_and_si128(_mm_srli_epi32(spread, 5), _mm_set1_epi32(0x070707)));
}

// Writes four packed RGB values as 12 bytes, two in the low six bytes of each
// 64-bit half. The second store runs two bytes past the twelve: the caller
// keeps at least four more pixels behind them, whose store overwrites the two.
inline void ppu_store_rgb4(__m128i v, std::uint8_t* out) {
    const __m128i low = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
    const __m128i high = _mm_set_epi32(0x0000FFFF, static_cast<int>(0xFF000000u), 0x0000FFFF,
                                       static_cast<int>(0xFF000000u));
    const __m128i p =
        _mm_or_si128(_mm_and_si128(v, low), _mm_and_si128(_mm_srli_epi64(v, 8), high));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), p);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 6), _mm_unpackhi_epi64(p, p));
}
#endif

// Writes n packed RGB values (R in the low byte) as 3n bytes.
inline void ppu_store_rgb_line(const std::uint32_t* rgb, std::uint32_t n, std::uint8_t* out) {
    std::uint32_t x = 0;
#if defined(__SSE2__)
    for (; x + 8 <= n; x += 4, out += 12)
        ppu_store_rgb4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + x)), out);
#endif
    for (; x + 4 <= n; x += 4, out += 12) {
        const std::uint32_t a = rgb[x], b = rgb[x + 1], c = rgb[x + 2], d = rgb[x + 3];
        const std::uint32_t w0 = a | b << 24, w1 = b >> 8 | c << 16, w2 = c >> 16 | d << 8;
        std::memcpy(out, &w0, 4);
        std::memcpy(out + 4, &w1, 4);
        std::memcpy(out + 8, &w2, 4);
    }
    for (; x < n; ++x, out += 3) {
        out[0] = static_cast<std::uint8_t>(rgb[x]);
        out[1] = static_cast<std::uint8_t>(rgb[x] >> 8);
        out[2] = static_cast<std::uint8_t>(rgb[x] >> 16);
    }
}

// The same from BGR555 colours.
inline void ppu_store_color_line(const std::uint16_t* color, std::uint32_t n, std::uint8_t* out) {
    std::uint32_t x = 0;
#if defined(__SSE2__)
    for (; x + 8 <= n; x += 4, out += 12) {
        const __m128i four = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(color + x));
        ppu_store_rgb4(ppu_rgb4(_mm_unpacklo_epi16(four, _mm_setzero_si128())), out);
    }
#endif
    std::uint32_t rgb[8];
    while (x < n) {
        const std::uint32_t chunk = n - x < 8 ? n - x : 8;
        for (std::uint32_t i = 0; i < chunk; ++i)
            rgb[i] = ppu_rgb(color[x + i]);
        ppu_store_rgb_line(rgb, chunk, out);
        x += chunk;
        out += chunk * 3;
    }
}

// Lines compared and rewritten in groups of eight colours (16 bytes).
inline constexpr std::uint32_t kPpuColorGroup = 8;

// Whether two groups of little-endian BGR555 colours are equal.
inline bool ppu_same_color_group(const std::uint8_t* a, const std::uint8_t* b) {
#if defined(__SSE2__)
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(x, y)) == 0xFFFF;
#else
    return std::memcmp(a, b, 2 * kPpuColorGroup) == 0;
#endif
}

// ppu_store_color_line of `groups` whole groups, writing exactly their bytes.
inline void ppu_store_color_groups(const std::uint16_t* color, std::uint32_t groups,
                                   std::uint8_t* out) {
#if defined(__SSE2__)
    const std::uint32_t n = groups * kPpuColorGroup;
    std::uint32_t x = 0;
    for (; x + 4 < n; x += 4, out += 12) {
        const __m128i four = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(color + x));
        ppu_store_rgb4(ppu_rgb4(_mm_unpacklo_epi16(four, _mm_setzero_si128())), out);
    }
    // The last four without running past: bytes 0-7, then 8-11.
    const __m128i four = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(color + x));
    const __m128i v = ppu_rgb4(_mm_unpacklo_epi16(four, _mm_setzero_si128()));
    const __m128i low = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
    const __m128i high = _mm_set_epi32(0x0000FFFF, static_cast<int>(0xFF000000u), 0x0000FFFF,
                                       static_cast<int>(0xFF000000u));
    const __m128i p =
        _mm_or_si128(_mm_and_si128(v, low), _mm_and_si128(_mm_srli_epi64(v, 8), high));
    const __m128i upper = _mm_srli_si128(p, 8);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_or_si128(p, _mm_slli_epi64(upper, 48)));
    const auto tail = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_epi64(upper, 16)));
    std::memcpy(out + 8, &tail, 4);
#else
    ppu_store_color_line(color, groups * kPpuColorGroup, out);
#endif
}

} // namespace gba
