// Arbitrary files through the line reader and both writers' composition; a
// rewrite of a rewrite must give the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "host/ini/ini_reader.hpp"
#include "host/ini/settings_ini.hpp"
#include "host/ini/touch_ini.hpp"
#include "runtime/settings/apply_user_setting.hpp"

namespace {

// Takes the low three bits of `byte`. The table mixes ordinary values with negative, tiny and
// large ones, so number formatting in both small and large exponents is exercised.
float pick_float(std::uint8_t byte) {
    static const float kValues[] = {0.0f, 0.4f, 1.0f, 2.5f, 16.0f, -1.0f, 1e-7f, 123456789.0f};
    return kValues[byte % 8];
}

} // namespace

// The first eight bytes choose the values to write and the rest is the file text. A shorter input
// leaves the remaining knobs zero and the text empty.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint8_t knobs[8] = {};
    const std::size_t taken = size < sizeof knobs ? size : sizeof knobs;
    std::memcpy(knobs, data, taken);
    const std::string_view text(reinterpret_cast<const char*>(data) + taken, size - taken);

    halvane::UserSettings read;
    for (const char* section : {"Menu", "video", "Touch", ""})
        halvane::for_each_ini_key(text, section, [&read](const char* key, const char* value) {
            // A line splits at its first equals sign, so a key cannot hold one, and a value is cut
            // where a `#` comment starts. Either character here means the split went wrong.
            if (std::strchr(key, '=') || std::strchr(value, '#'))
                std::abort();
            halvane::apply_user_setting(read, key, value);
        });
    // Whatever the file says, the record stays inside the limits start-up relies on.
    const auto within = [](float v, float lo, float hi) { return v >= lo && v <= hi; };
    // Zero is accepted apart from the range where it is a legal setting of its own, as for
    // `view_width`. NaN fails both comparisons in `within` and so aborts too.
    if (!within(read.fullscreen, 0, 2) || !within(read.scale, 1, 8) ||
        !within(read.view_mode, 0, 2) ||
        (read.view_width != 0 && !within(read.view_width, 240, 1024)) ||
        !within(read.volume, 0, 100) || !within(read.state_slot, 1, 9) ||
        (read.fast_forward_multiplier != 0 && !within(read.fast_forward_multiplier, 2, 10)) ||
        !within(read.lcd_boost, 1, 3) || !within(read.lcd_dither, 0, 2) ||
        !within(read.lcd_deband, 0, 16) || !within(read.lcd_grid_alpha, 0, 1) ||
        (read.frame_blend != 0.0f && read.frame_blend != 1.0f))
        std::abort();

    halvane::UserSettings s;
    // Some choices lie outside the limits above, such as a view mode of 3 or a multiplier of 11,
    // because composing must be stable for those records as well.
    s.fullscreen = knobs[0] % 3;
    s.view_mode = knobs[1] % 4;
    s.view_width = knobs[2] * 4;
    s.fast_forward_multiplier = knobs[3] % 12;
    s.lcd_shader = knobs[4] & 1;
    s.frame_blend = pick_float(knobs[4] >> 1);
    s.lcd_boost = pick_float(knobs[5]);
    // `pick_float` uses three bits, so shifting by three draws a second, independent value from
    // the same byte.
    s.lcd_grid_alpha = pick_float(knobs[5] >> 3);
    const std::string once = halvane::compose_settings_ini(text, s);
    if (halvane::compose_settings_ini(once, s) != once)
        std::abort();

    halvane::TouchIniValues touch;
    // One bit decides whether a value is present and, for the pad, the next gives its value: 1
    // means present and false, 3 present and true, 0 absent.
    if (knobs[6] & 1)
        touch.pad_visible = (knobs[6] & 2) != 0;
    if (knobs[6] & 4)
        touch.toggle_x = pick_float(knobs[7]);
    if (knobs[6] & 8)
        touch.toggle_y = pick_float(knobs[7] >> 3);
    const std::string touched = halvane::compose_touch_ini(text, touch);
    if (halvane::compose_touch_ini(touched, touch) != touched)
        std::abort();
    // The two writers take turns, as the pause menu and the pad do.
    const std::string both = halvane::compose_settings_ini(touched, s);
    // An extra settings pass before the touch pass must make no difference: touch then settings
    // has to equal settings, touch, settings.
    if (halvane::compose_settings_ini(halvane::compose_touch_ini(both, touch), s) !=
        halvane::compose_settings_ini(
            halvane::compose_touch_ini(halvane::compose_settings_ini(both, s), touch), s))
        std::abort();
    return 0;
}
