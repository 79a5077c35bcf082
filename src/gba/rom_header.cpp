/*
 * Decodes a cartridge header, judges it, and looks for the marker text that tells the save type.
 * parse_rom_header turns away a null or short image at once; otherwise it fills in the fields,
 * runs the marker scan and sets the verdict last, so a refused image still carries its decoded
 * fields. The logo and complement results are reported but do not affect the verdict.
 */
#include "gba/rom_header.hpp"

#include <cstring>

namespace gba {
namespace {

// The length leaves out the terminating NUL and must match the text, since it is what memcmp
// compares.
struct SaveMarker {
    const char* text;
    std::uint64_t length;
    SaveType type;
};

// Tested in this order at each position: the first match wins.
constexpr SaveMarker kMarkers[] = {
    {"EEPROM_V", 8, kSaveEeprom},     {"SRAM_V", 6, kSaveSram},     {"FLASH1M_V", 9, kSaveFlash128},
    {"FLASH512_V", 10, kSaveFlash64}, {"FLASH_V", 7, kSaveFlash64},
};

constexpr std::uint64_t kHeaderSize = 0xC0;
constexpr std::uint64_t kLogoBegin = 0x04, kLogoEnd = 0xA0;

std::string raw_bytes(const std::uint8_t* at, std::size_t n) {
    return std::string(reinterpret_cast<const char*>(at), n);
}

} // namespace

SaveType detect_save_type(const std::uint8_t* image, std::uint64_t size,
                          std::uint32_t* marker_offset, std::string* marker) {
    if (size <= 16)
        return kSaveUnknown;
    // Written as a sum so that nothing can underflow; a size of 32 tests offsets 0, 4, 8 and 12.
    for (std::uint64_t off = 0; off + 16 < size; off += 4) {
        for (const SaveMarker& m : kMarkers) {
            // The loop bound already leaves room for markers of up to 16 characters; this test
            // matters only for a longer one.
            if (off + m.length >= size || std::memcmp(image + off, m.text, m.length) != 0)
                continue;
            if (marker_offset)
                *marker_offset = static_cast<std::uint32_t>(off);
            if (marker)
                *marker = m.text;
            return m.type;
        }
    }
    return kSaveUnknown;
}

// The null test belongs here because detect_save_type reads the image without one.
SaveType detect_save_type_checked(const std::uint8_t* image, std::uint64_t size,
                                  std::uint32_t* marker_offset, std::string* marker) {
    if (!image || size < 16)
        return kSaveUnknown;
    return detect_save_type(image, size, marker_offset, marker);
}

RomHeaderInfo parse_rom_header(const std::uint8_t* image, std::uint64_t size) {
    RomHeaderInfo info;
    if (!image || size < kHeaderSize) {
        info.error = "rom smaller than header (need at least 0xC0 bytes)";
        return info;
    }

    info.entry_word = std::uint32_t(image[0]) | (std::uint32_t(image[1]) << 8) |
                      (std::uint32_t(image[2]) << 16) | (std::uint32_t(image[3]) << 24);
    // Condition 0xE means always. The mask leaves out bit 24, the link bit, so both B and BL pass.
    info.entry_is_branch =
        (info.entry_word >> 28) == 0xE && (info.entry_word & 0x0E000000) == 0x0A000000;
    if (info.entry_is_branch) {
        // Sign-extend the 24-bit word offset and scale it to bytes.
        auto words = static_cast<std::int32_t>(info.entry_word << 8) >> 8;
        // ROM starts at 0x08000000 and an ARM branch counts from 8 bytes past itself: 0xEA00002E
        // holds 0x2E words, or 0xB8 bytes, giving 0x080000C0.
        info.entry_target = 0x08000008u + static_cast<std::uint32_t>(words) * 4u;
    }

    int zeros = 0, ones = 0;
    for (std::uint64_t i = kLogoBegin; i < kLogoEnd; ++i) {
        zeros += image[i] == 0x00;
        ones += image[i] == 0xFF;
    }
    // Not a comparison with the real logo: it fails only when more than 140 of the 156 bytes are
    // 0x00, or more than 140 are 0xFF, as in a blank area.
    info.logo_ok = zeros <= 140 && ones <= 140;

    std::size_t title_len = 12;
    while (title_len > 0 &&
           (image[0xA0 + title_len - 1] == 0x00 || image[0xA0 + title_len - 1] == 0x20))
        --title_len;
    info.title = raw_bytes(image + 0xA0, title_len);
    info.game_code = raw_bytes(image + 0xAC, 4);
    info.maker_code = raw_bytes(image + 0xB0, 2);

    info.fixed_byte = image[0xB2];
    info.unit_code = image[0xB3];
    info.version = image[0xBC];
    info.complement = image[0xBD];
    unsigned sum = 0;
    for (std::size_t i = 0xA0; i <= 0xBC; ++i)
        sum += image[i];
    // Chosen so that sum + complement + 0x19 is 0 modulo 256: a sum of 0x200 gives 0xE7.
    info.computed_complement = static_cast<std::uint8_t>(0u - sum - 0x19u);
    info.complement_ok = info.complement == info.computed_complement;

    info.save_type = detect_save_type(image, size, &info.save_marker_offset, &info.save_marker);

    // The first failed test names the error, so later ones go unreported.
    if (!info.entry_is_branch)
        info.error = "entry word is not an ARM B/BL";
    else if (info.fixed_byte != 0x96)
        info.error = "fixed byte 0xB2 != 0x96";
    else if (info.unit_code != 0)
        info.error = "main unit code != 0";
    else
        info.ok = true;
    return info;
}

} // namespace gba
