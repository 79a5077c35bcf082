// LCD colour profiles: a 32,768-entry table that maps every 15-bit colour to
// the RGB888 value imitating one kind of handheld screen on an sRGB display,
// built once when the window opens and applied to every presented frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace halvane {

// Profile numbers, as parse_lcd_profile answers them.
inline constexpr int kLcdRaw = 0;
inline constexpr int kLcdUnlit = 1;
inline constexpr int kLcdFrontlit = 2;
inline constexpr int kLcdBacklit = 3;
inline constexpr int kLcdClassic = 4;

inline constexpr int kLcdOutputSrgb = 0;
inline constexpr int kLcdOutputDisplayP3 = 1;

struct LcdConfig {
    int profile = kLcdRaw;
    double strength = -1.0; // negative (or NaN): the profile's default
    int output_space = kLcdOutputSrgb;
};

inline constexpr std::size_t kLcdTableEntries = 32768;
inline constexpr std::size_t kLcdTableBytes = kLcdTableEntries * 3;

// Entry n holds R, G, B for the BGR555 colour n (red in bits 0-4).
struct LcdTable {
    std::unique_ptr<std::uint8_t[]> table; // kLcdTableBytes, or null
    bool identity = false;                 // true only for "raw"
};

// Exactly "raw", "unlit", "frontlit", "backlit" or "classic"; otherwise false
// and `out` untouched.
bool parse_lcd_profile(const char* name, std::size_t length, int* out);

LcdTable build_lcd_table(const LcdConfig& config);

// Converts width x height RGB888 pixels through the table (the low 3 bits of
// each channel are ignored); without a table copies them. Source and
// destination may be one buffer.
void apply_lcd_table(const LcdTable& table, const std::uint8_t* src, std::uint8_t* dst, int width,
                     int height);

using Mat3 = std::array<std::array<double, 3>, 3>;

struct Chromaticity {
    double x, y;
};

// The RGB-to-XYZ matrix of three primaries and a white point.
Mat3 primaries_to_xyz(Chromaticity red, Chromaticity green, Chromaticity blue, Chromaticity white);
// By the adjugate over the determinant.
Mat3 mat3_inverse(const Mat3& m);

} // namespace halvane
