/*
 * Judges a picture by its pixels and answers in text, where an empty string means that the picture
 * is the one asked for. The pass check compares every pixel, while the failure check samples one
 * point of the red band and one point in each stripe. The overloads that take the picture chip
 * wrap its present buffer and forward to the RGB ones, so both sources meet the same rules.
 * verdict_shown tries the pass check first, then the stripes, and joins both reasons when neither
 * fits.
 */
#include "conform/verdict_picture.hpp"

#include <cstdio>

namespace halvane::test {
namespace {

std::string hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

// Borrows the present buffer without copying it, so the result is good only while the chip keeps
// that buffer in place.
RgbPicture published(const gba::GbaPpu& ppu) {
    return {ppu.present_buffer.data(), ppu.frame_width(), ppu.frame_height()};
}

// The case number the stripes show, or why there is none.
bool read_failed_case(const RgbPicture& picture, std::uint32_t& shown, std::string& why) {
    // Must come before any pixel is read, since the offsets below assume rows of 240 pixels.
    if (picture.width != 240 || picture.height != 160) {
        why = "the picture has margins";
        return false;
    }
    // Byte offset of a pixel: (120, 20) is 3 * (20 * 240 + 120) = 14760.
    auto pixel = [&](std::uint32_t x, std::uint32_t y) { return picture.rgb + 3 * (y * 240 + x); };
    const std::uint8_t* band = pixel(120, 20);
    if (band[0] < 0xC0 || band[1] > 0x40 || band[2] > 0x40) {
        why = "no red band on top";
        return false;
    }
    shown = 0;
    for (std::uint32_t bit = 0; bit < 16; ++bit) {
        // Sixteen stripes over 240 pixels are 15 wide, and adding 7 hits the middle of each: x is
        // 7 for the first and 232 for the last.
        const std::uint8_t* p = pixel(15 * bit + 7, 100);
        // The limits are strict, so a channel of exactly 0xC0 is not white and one of exactly 0x40
        // is not black.
        const bool white = p[0] > 0xC0 && p[1] > 0xC0 && p[2] > 0xC0;
        const bool black = p[0] < 0x40 && p[1] < 0x40 && p[2] < 0x40;
        if (!white && !black) {
            why = "stripe " + std::to_string(bit) +
                  " is neither white nor black: " + hex(p[0] << 16 | p[1] << 8 | p[2]);
            return false;
        }
        // The leftmost stripe ends up as the highest bit: white in stripes 13 and 15 alone gives
        // 5. After an early return the value is only partly built, so callers use it only on true.
        shown = (shown << 1) | (white ? 1u : 0u);
    }
    return true;
}

} // namespace

std::string picture_is_pass(const RgbPicture& picture) {
    if (picture.width != 240 || picture.height != 160)
        return "the picture has margins";
    const std::uint8_t* p = picture.rgb;
    // Green whatever the colour conversion: a bright green channel, dark red and blue.
    if (p[1] < 0xC0 || p[0] > 0x40 || p[2] > 0x40) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "pixel (0, 0) is #%02X%02X%02X, not green", p[0], p[1],
                      p[2]);
        return buf;
    }
    // Only pixel 0 is tested for green; the others must equal it exactly, so one stray pixel fails
    // the picture. Index 241 is reported as (1, 1).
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

std::string picture_is_pass(const gba::GbaPpu& ppu) {
    return picture_is_pass(published(ppu));
}

std::string picture_shows_failed_case(const RgbPicture& picture, std::uint32_t case_number) {
    std::uint32_t shown = 0;
    std::string why;
    if (!read_failed_case(picture, shown, why))
        return why;
    // Sixteen stripes hold at most 0xFFFF, so a larger case number cannot match.
    if (shown != case_number)
        return "the stripes show case " + hex(shown) + ", not " + hex(case_number);
    return "";
}

std::string picture_shows_failed_case(const gba::GbaPpu& ppu, std::uint32_t case_number) {
    return picture_shows_failed_case(published(ppu), case_number);
}

std::string verdict_shown(const RgbPicture& picture) {
    const std::string not_pass = picture_is_pass(picture);
    if (not_pass.empty())
        return "pass";
    std::uint32_t shown = 0;
    std::string why;
    if (read_failed_case(picture, shown, why))
        return "failed case " + hex(shown);
    return "neither verdict: " + not_pass + "; " + why;
}

} // namespace halvane::test
