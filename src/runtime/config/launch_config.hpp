// The settings of one run, filled in layers: built-in defaults, the game's run
// options, the per-game TOML file, then the command line. Each *_set flag
// records that the command line gave the value, so it beats the player's
// stored settings. Flags are one byte holding 0 or 1.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "gba/save_type.hpp"

namespace halvane {

struct LaunchConfig {
    std::string config_path = "game.toml";
    std::string title;
    std::string bios_path;
    // The run driver puts its built-in BIOS digest here before any layer is applied.
    std::string bios_sha1;
    std::uint32_t bios_crc32 = 0;
    std::string rom_path;
    std::string rom_sha1;
    std::uint32_t rom_crc32 = 0;
    std::string save_path;
    std::string state_dir;
    gba::SaveType save_type = gba::kSaveUnknown;
    std::uint8_t save_type_set = 0;
    std::uint64_t save_size = 0;
    std::int32_t steps = 16;
    std::int32_t frames = -1;
    std::int32_t scale = 3;
    std::int32_t tcp_port = 0;
    std::uint8_t steps_set = 0;
    std::uint8_t frames_set = 0;
    std::uint8_t window_explicit = 0;
    std::uint8_t quiet = 0;
    std::uint8_t window = 0;
    std::string dump_bmp;
    std::string dump_png;
    std::string load_state;
    std::string screen;
    std::int32_t fullscreen = 0;
    std::uint32_t volume = 100;
    std::uint8_t linear_filter = 0;
    std::uint8_t sharp_filter = 0;
    std::uint8_t affine_filter = 0;
    std::uint8_t frame_blend = 0;
    std::uint8_t frame_interp = 0;
    std::uint8_t lcd_shader = 0;
    std::uint8_t lcd_shader_set = 0;
    float lcd_boost = 1.0f;
    std::uint8_t lcd_boost_set = 0;
    float lcd_dither = 1.0f;
    std::uint8_t lcd_dither_set = 0;
    float lcd_deband = 0.0f;
    std::uint8_t lcd_deband_set = 0;
    std::uint8_t sharp_filter_set = 0;
    std::uint8_t scale_set = 0;
    std::uint8_t fullscreen_set = 0;
    std::uint8_t volume_set = 0;
    std::uint8_t linear_filter_set = 0;
    std::uint8_t frame_blend_set = 0;
    std::uint8_t frame_interp_set = 0;
    std::uint8_t view_width_set = 0;
    float gyro_sensitivity = 0.25f;
    std::uint8_t audio_shadow = 0;
    std::uint8_t bios_hle = 0;
    std::uint8_t bios_hle_keep_intro = 0;
    std::int32_t bios_skip_intro = -1; // -1 unset, 0 or 1
    std::int32_t view_width = 240;
    std::uint8_t resize_view = 0;
    std::uint8_t touch_emulation = 0;
    float touch_pad_scale = 1.0f;
    std::uint8_t view_density = 0;
    float view_zoom = 1.0f;
    std::int32_t observe_port = 0;
};

// The options that take the next argument as their value. The argument
// pre-scan for the configuration path skips each of them with its value.
struct CliValueFlag {
    std::size_t length;
    const char* name;
};

namespace detail {
consteval CliValueFlag value_flag(const char* name) {
    std::size_t n = 0;
    while (name[n] != '\0')
        ++n;
    return {n, name};
}
} // namespace detail

inline constexpr std::array<CliValueFlag, 32> kCliValueFlags = {
    detail::value_flag("--frame-blend"),
    detail::value_flag("--frame-interp"),
    detail::value_flag("--lcd-shader"),
    detail::value_flag("--lcd-boost"),
    detail::value_flag("--lcd-dither"),
    detail::value_flag("--lcd-deband"),
    detail::value_flag("--config"),
    detail::value_flag("--bios"),
    detail::value_flag("--rom"),
    detail::value_flag("--bios-sha1"),
    detail::value_flag("--rom-sha1"),
    detail::value_flag("--rom-crc32"),
    detail::value_flag("--steps"),
    detail::value_flag("--frames"),
    detail::value_flag("--scale"),
    detail::value_flag("--tcp"),
    detail::value_flag("--tcp-observe"),
    detail::value_flag("--dump-bmp"),
    detail::value_flag("--dump-png"),
    detail::value_flag("--load-state"),
    detail::value_flag("--view-width"),
    detail::value_flag("--widescreen"),
    detail::value_flag("--save"),
    detail::value_flag("--save-path"),
    detail::value_flag("--state-dir"),
    detail::value_flag("--gyro-sensitivity"),
    detail::value_flag("--touch-pad-scale"),
    detail::value_flag("--sharp-filter"),
    detail::value_flag("--linear-filter"),
    detail::value_flag("--affine-filter"),
    detail::value_flag("--screen"),
    detail::value_flag("--volume"),
};

bool is_cli_value_flag(std::string_view option);

// The text with ASCII A-Z lower-cased.
std::string config_lowercase(std::string_view text);

// Rules shared by the command line and the per-game file.
inline constexpr std::int32_t kNativeViewWidth = 240;
// Largest widescreen margin n for which 240 + 2n still fits in an i32.
inline constexpr std::int32_t kMaxWidescreenMargin = 1073741703;

// view_width = 240 + 2n for n in 0..kMaxWidescreenMargin; false leaves it alone.
bool apply_widescreen(std::int32_t n, std::int32_t& view_width);
// Reads the longest leading decimal number of `text` (none reads as 0) and
// stores it when it lies in 0.5..1.5; false leaves `scale` alone.
bool apply_touch_pad_scale(std::string_view text, float& scale);

} // namespace halvane
