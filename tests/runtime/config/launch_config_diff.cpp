/*
 * Compares two LaunchConfig records field by field and writes a line for each difference, such as
 * "volume: expected 100, got 50". launch_config_diff passes each listed field to compare, which
 * stays silent on equal values and otherwise prints both through show.
 */
#include "launch_config_diff.hpp"

#include <sstream>
#include <type_traits>

namespace halvane::test {

namespace {

// A std::uint8_t would stream as a character, so 1 would print as a control code; the cast makes
// it a number. Quotes make an empty string visible.
template <typename T> void show(std::ostream& out, const T& v) {
    if constexpr (std::is_same_v<T, std::string>)
        out << '"' << v << '"';
    else if constexpr (std::is_same_v<T, std::uint8_t> || std::is_enum_v<T>)
        out << static_cast<unsigned>(v);
    else
        out << v;
}

template <typename T>
void compare(std::ostream& out, const char* field, const T& expected, const T& got) {
    // Floats are compared exactly, with no tolerance, and a NaN would be reported even against
    // another NaN.
    if (expected == got)
        return;
    out << field << ": expected ";
    show(out, expected);
    out << ", got ";
    show(out, got);
    out << '\n';
}

} // namespace

std::string launch_config_diff(const LaunchConfig& e, const LaunchConfig& g) {
    std::ostringstream out;
// #f turns the member's name into the printed label, so the two cannot disagree. A member without
// a FIELD line is not compared, so a new one needs its line here.
#define FIELD(f) compare(out, #f, e.f, g.f)
    FIELD(config_path);
    FIELD(title);
    FIELD(bios_path);
    FIELD(bios_sha1);
    FIELD(bios_crc32);
    FIELD(rom_path);
    FIELD(rom_sha1);
    FIELD(rom_crc32);
    FIELD(save_path);
    FIELD(state_dir);
    FIELD(save_type);
    FIELD(save_type_set);
    FIELD(save_size);
    FIELD(steps);
    FIELD(frames);
    FIELD(scale);
    FIELD(tcp_port);
    FIELD(steps_set);
    FIELD(frames_set);
    FIELD(window_explicit);
    FIELD(quiet);
    FIELD(window);
    FIELD(dump_bmp);
    FIELD(dump_png);
    FIELD(load_state);
    FIELD(screen);
    FIELD(fullscreen);
    FIELD(volume);
    FIELD(linear_filter);
    FIELD(sharp_filter);
    FIELD(affine_filter);
    FIELD(frame_blend);
    FIELD(frame_interp);
    FIELD(lcd_shader);
    FIELD(lcd_shader_set);
    FIELD(lcd_boost);
    FIELD(lcd_boost_set);
    FIELD(lcd_dither);
    FIELD(lcd_dither_set);
    FIELD(lcd_deband);
    FIELD(lcd_deband_set);
    FIELD(sharp_filter_set);
    FIELD(scale_set);
    FIELD(fullscreen_set);
    FIELD(volume_set);
    FIELD(linear_filter_set);
    FIELD(frame_blend_set);
    FIELD(frame_interp_set);
    FIELD(view_width_set);
    FIELD(gyro_sensitivity);
    FIELD(audio_shadow);
    FIELD(bios_hle);
    FIELD(bios_hle_keep_intro);
    FIELD(bios_skip_intro);
    FIELD(view_width);
    FIELD(resize_view);
    FIELD(touch_emulation);
    FIELD(touch_pad_scale);
    FIELD(view_density);
    FIELD(view_zoom);
    FIELD(observe_port);
#undef FIELD
    return out.str();
}

} // namespace halvane::test
