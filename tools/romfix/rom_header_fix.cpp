/*
 * Rewrites the first 0xC0 bytes of an image in place as a cartridge header and appends marker
 * strings after the program. Options are checked before the first write, so a rejected call leaves
 * the image unchanged. The checksum is computed once the bytes it covers are final.
 */
#include "romfix/rom_header_fix.hpp"

#include <algorithm>
#include <cstring>

namespace halvane::romfix {
namespace {

// ARM "B 0x080000C0" from address 0: offset (0xC0 - 8) / 4.
constexpr std::uint32_t kEntryBranch = 0xEA00002Eu;

// The caller must ensure that text fits width and the field lies inside the image. Shorter text is
// zero padded.
void put_field(std::vector<std::uint8_t>& image, std::size_t at, std::size_t width,
               const std::string& text) {
    std::fill(image.begin() + at, image.begin() + at + width, 0);
    std::memcpy(image.data() + at, text.data(), text.size());
}

} // namespace

// The sum wraps at 8 bits. With an empty title and the default codes it is 0x77; adding 0x19 gives
// 0x90, and negating that gives 0x70.
std::uint8_t header_complement(const std::uint8_t* image) {
    std::uint8_t sum = 0;
    for (std::size_t i = 0xA0; i <= 0xBC; ++i)
        sum = static_cast<std::uint8_t>(sum + image[i]);
    return static_cast<std::uint8_t>(-(sum + 0x19));
}

bool fix_rom_image(std::vector<std::uint8_t>& image, const FixOptions& options,
                   std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (options.title.size() > 12)
        return fail("title longer than 12 bytes");
    if (options.game_code.size() > 4)
        return fail("game code longer than 4 bytes");
    if (options.maker_code.size() > 2)
        return fail("maker code longer than 2 bytes");
    for (const auto& m : options.markers)
        if (m.empty() || m.find('\0') != std::string::npos)
            return fail("marker strings must be non-empty and contain no NUL");

    // Only short images grow here. In longer ones the header overwrites the first 0xC0 bytes and
    // shifts nothing, so the program must keep that space free.
    if (image.size() < kHeaderSize)
        image.resize(kHeaderSize, 0);

    // Stored low byte first: 2E 00 00 EA.
    for (int i = 0; i < 4; ++i)
        image[i] = static_cast<std::uint8_t>(kEntryBranch >> (8 * i));
    // A recognisable, non-blank pattern for the logo area (0x04..0x9F).
    for (std::size_t i = 0x04; i < 0xA0; ++i)
        image[i] = static_cast<std::uint8_t>(0x5A ^ (i * 7));
    put_field(image, 0xA0, 12, options.title);
    put_field(image, 0xAC, 4, options.game_code);
    put_field(image, 0xB0, 2, options.maker_code);
    image[0xB2] = 0x96;
    image[0xB3] = 0;
    image[0xB4] = 0;
    std::fill(image.begin() + 0xB5, image.begin() + 0xBC, 0);
    image[0xBC] = 0;
    // Must follow every write to 0xA0..0xBC; the two bytes set after it lie outside the sum.
    image[0xBD] = header_complement(image.data());
    image[0xBE] = 0;
    image[0xBF] = 0;

    // Markers go after the program, word aligned, with a gap before the end so a
    // scan that stops short of the last bytes still sees them.
    for (const auto& m : options.markers) {
        // Rounds up to a multiple of 4: a 5-byte marker added at size 192 ends at 197 and is
        // padded to 200.
        image.resize((image.size() + 3) & ~std::size_t{3}, 0);
        image.insert(image.end(), m.begin(), m.end());
        image.resize((image.size() + 3) & ~std::size_t{3}, 0);
    }
    if (!options.markers.empty())
        image.resize(image.size() + kMarkerTailGap, 0);
    // Matters when there are no markers, for example 193 becomes 196; otherwise the size is
    // already aligned.
    image.resize((image.size() + 3) & ~std::size_t{3}, 0);
    return true;
}

} // namespace halvane::romfix
