// The [video] keys of the settings file that switch and tune display effects.
#pragma once

namespace halvane {

// The effect fields a settings source fills.
struct FxTargets {
    bool* lcd;
    float* boost;
    float* dither;
    float* deband;
    bool* pixel_grid;
    float* grid_alpha;
    bool* edge_smoothing;
};

// Applies one key (compared ignoring case) with its value; unknown keys, words
// that are no switch and numbers that do not read whole change nothing.
void apply_fx_setting(const FxTargets& targets, const char* key, const char* value);

} // namespace halvane
