/*
 * Builds colour lookup tables that imitate handheld screens and runs RGB888 pixels through them.
 * The physical profiles linearise each 5-bit channel with a gamma, convert from the panel's
 * primaries to the output's through XYZ, lift the black level and encode with the sRGB curve. The
 * classic profile instead mixes channels with fixed weights and its own power curves. All the
 * costly arithmetic happens at build time, leaving one table lookup per pixel; a raw or unknown
 * profile gets no table, and its pixels are copied.
 */
#include "host/backend/lcd_profile.hpp"

#include <cmath>
#include <cstring>
#include <string_view>

namespace halvane {
namespace {

constexpr Chromaticity kD65{0.3127, 0.329};

struct Primaries {
    Chromaticity red, green, blue;
};

constexpr Primaries kReflectivePrimaries{{0.4925, 0.31}, {0.315, 0.4825}, {0.1625, 0.1925}};
constexpr Primaries kBacklitPrimaries{{0.6191, 0.3454}, {0.3269, 0.6003}, {0.1436, 0.0893}};
constexpr Primaries kSrgbPrimaries{{0.64, 0.33}, {0.3, 0.6}, {0.15, 0.06}};
constexpr Primaries kDisplayP3Primaries{{0.68, 0.32}, {0.265, 0.69}, {0.15, 0.06}};

struct PhysicalModel {
    const Primaries* primaries;
    double gamma;
    double luminance;
    double black;
};

// Clamped to 0..1 first, so no NaN or out-of-range value reaches the conversion.
std::uint8_t to_byte(double v) {
    if (!(v > 0.0)) {
        return 0;
    }
    if (v > 1.0) {
        v = 1.0;
    }
    // Adding 0.5 before truncation rounds to nearest: 0.5 gives 128.0 and so 128.
    return static_cast<std::uint8_t>(v * 255.0 + 0.5);
}

double srgb_encode(double v) {
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

double clamp01(double v) {
    if (!(v > 0.0)) {
        return 0.0;
    }
    return v > 1.0 ? 1.0 : v;
}

// XYZ scaled to Y = 1, so c.y must not be zero. The D65 point gives about 0.950, 1, 1.089.
std::array<double, 3> xyz_of(Chromaticity c) {
    return {c.x / c.y, 1.0, (1.0 - c.x - c.y) / c.y};
}

Mat3 multiply(const Mat3& a, const Mat3& b) {
    Mat3 r{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < 3; ++k) {
                r[i][j] += a[i][k] * b[k][j];
            }
        }
    }
    return r;
}

void build_classic(std::uint8_t* out) {
    std::array<double, 32> lin{};
    for (int c = 0; c < 32; ++c) {
        lin[c] = std::pow(c / 31.0, 4.0);
    }
    // Full white sums to 305/255 in red, which the power turns into about 1.085. The scale brings
    // it under 1, so white comes out as 252, 238, 242 instead of clipping.
    constexpr double kScale = 255.0 / 280.0;
    for (std::size_t n = 0; n < kLcdTableEntries; ++n) {
        // The blue index needs no mask, because n stays below 32768 and n >> 10 is at most 31.
        const double lr = lin[n & 31], lg = lin[(n >> 5) & 31], lb = lin[n >> 10];
        const double r = std::pow((255 * lr + 50 * lg) / 255, 1 / 2.2) * kScale;
        const double g = std::pow((10 * lr + 230 * lg + 30 * lb) / 255, 1 / 2.2) * kScale;
        const double b = std::pow((50 * lr + 10 * lg + 220 * lb) / 255, 1 / 2.2) * kScale;
        out[n * 3] = to_byte(r);
        out[n * 3 + 1] = to_byte(g);
        out[n * 3 + 2] = to_byte(b);
    }
}

void build_physical(const PhysicalModel& model, int output_space, std::uint8_t* out) {
    const Primaries& dst =
        output_space == kLcdOutputDisplayP3 ? kDisplayP3Primaries : kSrgbPrimaries;
    const Mat3 src_xyz =
        primaries_to_xyz(model.primaries->red, model.primaries->green, model.primaries->blue, kD65);
    const Mat3 out_xyz = primaries_to_xyz(dst.red, dst.green, dst.blue, kD65);
    // Takes panel RGB to output RGB, both linear. Both matrices use the same white point, so equal
    // inputs give equal outputs and greys stay neutral.
    const Mat3 c = multiply(mat3_inverse(out_xyz), src_xyz);

    // The same gamma for every channel: 32 linear values serve all three.
    std::array<double, 32> lin{};
    for (int v = 0; v < 32; ++v) {
        lin[v] = std::fmin(1.0, std::pow(v / 31.0, model.gamma) * model.luminance);
    }
    for (std::size_t n = 0; n < kLcdTableEntries; ++n) {
        const double in[3] = {lin[n & 31], lin[(n >> 5) & 31], lin[n >> 10]};
        for (int ch = 0; ch < 3; ++ch) {
            const double o = c[ch][0] * in[0] + c[ch][1] * in[1] + c[ch][2] * in[2];
            // Colours beyond the output's gamut can give channels below 0 or above 1, hence the
            // clamp before the black lift. The lift maps 0 to the black level and keeps 1 at 1;
            // with the unlit 0.055, black encodes to byte 66.
            const double v = clamp01(o) * (1.0 - model.black) + model.black;
            out[n * 3 + ch] = to_byte(srgb_encode(v));
        }
    }
}

// A NaN strength counts as negative: the profile's default.
double reflective_gamma(double strength, double fallback) {
    const double s = strength >= 0.0 ? std::fmin(strength, 1.0) : fallback;
    // Strength runs from gamma 2.2 at 0 to 3.8 at 1. The unlit default of 0.7 gives 3.32, the
    // frontlit 0.15 gives 2.44.
    return 2.2 + 1.6 * s;
}

} // namespace

bool parse_lcd_profile(const char* name, std::size_t length, int* out) {
    if (name == nullptr) {
        return false;
    }
    // The position of a name is the profile number returned, so this order must match the kLcd
    // constants.
    static constexpr std::string_view kNames[] = {"raw", "unlit", "frontlit", "backlit", "classic"};
    const std::string_view given(name, length);
    for (int i = 0; i < 5; ++i) {
        if (given == kNames[i]) {
            *out = i;
            return true;
        }
    }
    return false;
}

LcdTable build_lcd_table(const LcdConfig& config) {
    LcdTable result;
    PhysicalModel model{};
    switch (config.profile) {
    case kLcdUnlit:
        model = {&kReflectivePrimaries, reflective_gamma(config.strength, 0.7), 0.91, 0.055};
        break;
    case kLcdFrontlit:
        model = {&kReflectivePrimaries, reflective_gamma(config.strength, 0.15), 0.91, 0.03};
        break;
    case kLcdBacklit:
        model = {&kBacklitPrimaries, 2.2, 0.935, 0.002};
        break;
    case kLcdClassic:
        break;
    default: // "raw" and numbers that name no profile
        result.identity = true;
        return result;
    }
    result.table = std::make_unique<std::uint8_t[]>(kLcdTableBytes);
    if (config.profile == kLcdClassic) {
        build_classic(result.table.get());
    } else {
        build_physical(model, config.output_space, result.table.get());
    }
    return result;
}

void apply_lcd_table(const LcdTable& table, const std::uint8_t* src, std::uint8_t* dst, int width,
                     int height) {
    if (width <= 0 || height <= 0 || src == nullptr || dst == nullptr) {
        return;
    }
    const std::int64_t pixels = std::int64_t{width} * std::int64_t{height};
    const std::uint8_t* lut = table.table.get();
    if (lut == nullptr) {
        if (src != dst) {
            std::memmove(dst, src, static_cast<std::size_t>(pixels) * 3);
        }
        return;
    }
    for (std::int64_t i = 0; i < pixels; ++i) {
        const std::uint8_t* s = src + i * 3;
        // Packs the top five bits of each channel with red lowest, as the table is laid out: 255,
        // 128, 8 becomes 31 + (16 << 5) + (1 << 10) = 1567. The index is complete before any byte
        // is written, which lets src and dst be the same buffer.
        const unsigned index =
            (s[0] >> 3) | (unsigned(s[1] >> 3) << 5) | (unsigned(s[2] >> 3) << 10);
        const std::uint8_t* e = lut + index * 3;
        std::uint8_t* d = dst + i * 3;
        d[0] = e[0];
        d[1] = e[1];
        d[2] = e[2];
    }
}

Mat3 primaries_to_xyz(Chromaticity red, Chromaticity green, Chromaticity blue, Chromaticity white) {
    const std::array<double, 3> cols[3] = {xyz_of(red), xyz_of(green), xyz_of(blue)};
    Mat3 p{};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            p[row][col] = cols[col][row];
        }
    }
    const Mat3 inv = mat3_inverse(p);
    const std::array<double, 3> w = xyz_of(white);
    for (int col = 0; col < 3; ++col) {
        // Scales each primary's column so that the three add up to the white point, making RGB 1,
        // 1, 1 map to white exactly up to rounding.
        const double s = inv[col][0] * w[0] + inv[col][1] * w[1] + inv[col][2] * w[2];
        for (int row = 0; row < 3; ++row) {
            p[row][col] *= s;
        }
    }
    return p;
}

Mat3 mat3_inverse(const Mat3& m) {
    Mat3 adj{};
    // adj[j][i] is the cofactor of m[i][j].
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Taking the other rows and columns cyclically builds the cofactor's sign into the
            // index order, so no separate alternating sign is needed.
            const int r0 = (i + 1) % 3, r1 = (i + 2) % 3;
            const int c0 = (j + 1) % 3, c1 = (j + 2) % 3;
            adj[j][i] = m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0];
        }
    }
    // Expansion along the first row reuses the cofactors. The determinant must not be zero, so the
    // three primaries may not lie on one line.
    const double det = m[0][0] * adj[0][0] + m[0][1] * adj[1][0] + m[0][2] * adj[2][0];
    for (auto& row : adj) {
        for (double& v : row) {
            v /= det;
        }
    }
    return adj;
}

} // namespace halvane
