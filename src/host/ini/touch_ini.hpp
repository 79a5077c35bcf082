// The on-screen pad's saved state in the [Touch] section of "config.ini".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace halvane {

// What a [Touch] section says; a value the file does not give stays empty.
struct TouchIniValues {
    std::optional<bool> pad_visible;
    std::optional<float> toggle_x; // 0..1 across the usable width
    std::optional<float> toggle_y; // 0..1 down the usable height
};

// Reads every occurrence of `section` in the file at `path` into `out`, later
// values winning: "pad_visible" is on when its leading integer is not 0; the
// toggle positions are clamped to 0..1 and a NaN is ignored. A file that cannot
// be read leaves `out` alone.
void read_touch_ini(const std::string& path, std::string_view section, TouchIniValues& out);

// Rewrites "<config_dir>/config.ini" with every "[Touch]" section removed and a
// fresh one at the end holding the values that are set. Answers true once the
// file is replaced; false when `config_dir` is empty (nothing is written) or
// when the update failed (the old file stays and one line on standard error
// says why).
bool save_touch_ini(const std::string& config_dir, const TouchIniValues& values);

// The text save_touch_ini writes over `old_text`.
std::string compose_touch_ini(std::string_view old_text, const TouchIniValues& values);

} // namespace halvane
