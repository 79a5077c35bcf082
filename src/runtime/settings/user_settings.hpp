// The player's stored settings as a run starts with them: the defaults, which
// the player's settings file may change.
#pragma once

#include <cstdint>

namespace halvane {

struct UserSettings {
    std::int32_t fullscreen = 0;
    std::int32_t scale = 3;
    std::uint8_t linear_filter = 0;
    std::uint8_t show_fps = 0;
    std::int32_t view_mode = 0; // 0 native, 1 adaptive, 2 fixed
    std::int32_t view_width = 0;
    std::uint8_t audio_enabled = 1;
    std::int32_t volume = 100;
    std::int32_t state_slot = 1;
    std::int32_t fast_forward_multiplier = 0;
    std::uint8_t frame_interp = 0;
    float frame_blend = 0.0f;
    std::uint8_t lcd_shader = 0;
    float lcd_boost = 1.0f;
    float lcd_dither = 1.0f;
    float lcd_deband = 0.0f;
    std::uint8_t lcd_border = 0;
    float lcd_grid_alpha = 0.4f;
    std::uint8_t edge_smoothing = 0;
    std::uint8_t sharp_filter = 0;
};

} // namespace halvane
