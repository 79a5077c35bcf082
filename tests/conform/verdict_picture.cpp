#include "conform/verdict_picture.hpp"

#include <cstdio>

namespace halvane::test {
namespace {

std::string hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

} // namespace

std::string picture_is_pass(const gba::GbaPpu& ppu) {
    if (ppu.frame_width() != 240 || ppu.frame_height() != 160)
        return "the picture has margins";
    const std::uint8_t* p = ppu.present_buffer.data();
    // Green whatever the colour conversion: a bright green channel, dark red and blue.
    if (p[1] < 0xC0 || p[0] > 0x40 || p[2] > 0x40) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "pixel (0, 0) is #%02X%02X%02X, not green", p[0], p[1],
                      p[2]);
        return buf;
    }
    for (std::uint32_t i = 1; i < 240 * 160; ++i) {
        const std::uint8_t* q = p + 3 * i;
        if (q[0] != p[0] || q[1] != p[1] || q[2] != p[2]) {
            char buf[96];
            std::snprintf(buf, sizeof buf,
                          "pixel (%u, %u) is #%02X%02X%02X, pixel (0, 0) #%02X%02X%02X", i % 240,
                          i / 240, q[0], q[1], q[2], p[0], p[1], p[2]);
            return buf;
        }
    }
    return "";
}

std::string picture_shows_failed_case(const gba::GbaPpu& ppu, std::uint32_t case_number) {
    if (ppu.frame_width() != 240 || ppu.frame_height() != 160)
        return "the picture has margins";
    auto pixel = [&](std::uint32_t x, std::uint32_t y) {
        return ppu.present_buffer.data() + 3 * (y * 240 + x);
    };
    const std::uint8_t* band = pixel(120, 20);
    if (band[0] < 0xC0 || band[1] > 0x40 || band[2] > 0x40)
        return "no red band on top";
    std::uint32_t shown = 0;
    for (std::uint32_t bit = 0; bit < 16; ++bit) {
        const std::uint8_t* p = pixel(15 * bit + 7, 100);
        const bool white = p[0] > 0xC0 && p[1] > 0xC0 && p[2] > 0xC0;
        const bool black = p[0] < 0x40 && p[1] < 0x40 && p[2] < 0x40;
        if (!white && !black)
            return "stripe " + std::to_string(bit) +
                   " is neither white nor black: " + hex(p[0] << 16 | p[1] << 8 | p[2]);
        shown = (shown << 1) | (white ? 1u : 0u);
    }
    if (shown != case_number)
        return "the stripes show case " + hex(shown) + ", not " + hex(case_number);
    return "";
}

} // namespace halvane::test
