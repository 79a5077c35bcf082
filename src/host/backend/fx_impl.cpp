/*
 * Moves display effect options between the settings file, the FxSettings record and the backend's
 * live state, loading shader programs and dropping render targets as effects switch. Values from
 * both sources pass the same clamps, so the state holds numbers in range. Loading reads the file
 * into local copies, stores the plain numbers directly, then sends each changed switch through
 * set_settings, which compares the record with the state and acts on differences. That comparison
 * is why a switch must not be written to the state beforehand.
 */
#include "host/backend/fx_settings.hpp"
#include "host/backend/raylib_backend_state.hpp"
#include "host/ini/ini_reader.hpp"
#include "host/ini/ini_text.hpp"

#include <cstdio>
#include <string>

namespace halvane {
namespace {

constexpr int kFilterPoint = 0;

// NaN fails every comparison, so it lands on the low end of each range.
float clamp_boost(float v) {
    if (!(v > 1.0f))
        return 1.0f;
    return v > 3.0f ? 3.0f : v;
}

float cap_positive(float v, float cap) {
    if (!(v > 0.0f))
        return 0.0f;
    return v > cap ? cap : v;
}

void read_switch(const char* value, bool* out) {
    bool v = false;
    if (parse_bool_text(value, &v))
        *out = v;
}

// The %n conversion stores how many characters were read and is not counted in the result, so
// success is 1. With "1.5x" used is 3 and value[3] is 'x', so the text is refused and out keeps
// its value. The text "nan" does read whole; the clamps then turn it into the low end.
bool read_number(const char* value, float* out) {
    float v = 0.0f;
    int used = 0;
    if (std::sscanf(value, "%f%n", &v, &used) != 1 || value[used] != '\0')
        return false;
    *out = v;
    return true;
}

} // namespace

void apply_fx_setting(const FxTargets& t, const char* key, const char* value) {
    if (!key || !value)
        return;
    float v = 0.0f;
    if (equals_ignore_case(key, "lcd_shader")) {
        read_switch(value, t.lcd);
    } else if (equals_ignore_case(key, "lcd_boost")) {
        if (read_number(value, &v))
            *t.boost = clamp_boost(v);
    } else if (equals_ignore_case(key, "lcd_dither")) {
        if (read_number(value, &v))
            *t.dither = cap_positive(v, 2.0f);
    } else if (equals_ignore_case(key, "lcd_deband")) {
        if (read_number(value, &v))
            *t.deband = cap_positive(v, 16.0f);
    } else if (equals_ignore_case(key, "lcd_border")) {
        read_switch(value, t.pixel_grid);
    } else if (equals_ignore_case(key, "lcd_grid_alpha")) {
        if (read_number(value, &v))
            *t.grid_alpha = cap_positive(v, 1.0f);
    } else if (equals_ignore_case(key, "edge_smoothing")) {
        read_switch(value, t.edge_smoothing);
    }
}

FxSettings RaylibBackend::FxImpl::settings() {
    const State& s = *s_;
    FxSettings out;
    out.frame_interp = s.frame_interp;
    // Ghosting is held as a switch, so a strength of 0.3 given to set_settings reads back as 1.0.
    out.ghosting = s.ghosting ? 1.0f : 0.0f;
    out.lcd = s.lcd;
    out.boost = s.boost;
    out.dither = s.dither;
    out.deband = s.deband;
    out.pixel_grid = s.pixel_grid;
    out.grid_alpha = s.grid_alpha;
    out.sharp_scaling = s.sharp_scaling;
    out.edge_smoothing = s.edge_smoothing;
    return out;
}

void RaylibBackend::FxImpl::set_settings(const FxSettings& in) {
    State& s = *s_;
    RaylibApi& api = *s.api;
    // Without a ready window the choices are still stored, but nothing is loaded and no texture is
    // touched.
    const bool live = s.open && api.IsWindowReady();

    s.frame_interp = in.frame_interp;
    s.ghosting = in.ghosting != 0.0f;

    // When the environment forced the LCD choice, a differing request is ignored and the state
    // keeps the forced value.
    if (in.lcd != s.lcd && !s.lcd_env_forced) {
        s.lcd = in.lcd;
        // Turning it off leaves the program loaded: the pass just stops.
        if (s.lcd && live)
            load_fx_program(s, FxProgram::kLcd);
    }

    s.boost = clamp_boost(in.boost);
    const float dither = cap_positive(in.dither, 2.0f);
    const float deband = cap_positive(in.deband, 16.0f);
    // True only when a pass goes from on to off: dither 0.5 to 0 frees the offscreen targets,
    // while 0 to 0 leaves them alone.
    const bool pass_dropped =
        (dither == 0.0f && s.dither != 0.0f) || (deband == 0.0f && s.deband != 0.0f);
    s.dither = dither;
    s.deband = deband;
    if (pass_dropped) {
        unload_render_target(s, s.offscreen_a);
        unload_render_target(s, s.offscreen_b);
    }

    if (in.pixel_grid != s.pixel_grid) {
        s.pixel_grid = in.pixel_grid;
        // The grid is drawn by the LCD program too, so either switch needs it; a repeated request
        // returns early once it is loaded.
        if ((s.pixel_grid || s.lcd) && live)
            load_fx_program(s, FxProgram::kLcd);
    }

    s.grid_alpha = cap_positive(in.grid_alpha, 1.0f);

    if (in.edge_smoothing != s.edge_smoothing) {
        s.edge_smoothing = in.edge_smoothing;
        if (s.edge_smoothing) {
            if (live)
                load_fx_program(s, FxProgram::kMmpx);
        } else {
            unload_render_target(s, s.mmpx_target);
        }
    }

    if (in.sharp_scaling != s.sharp_scaling) {
        s.sharp_scaling = in.sharp_scaling;
        // Sharp scaling and linear filtering exclude each other. Turning sharp on clears the
        // linear flag and sets an existing texture back to point sampling; turning it off only
        // frees the sharp target and leaves the linear flag as it is.
        if (s.sharp_scaling && s.linear_filter) {
            s.linear_filter = false;
            unload_render_target(s, s.sharp_target);
            if (live && s.texture_valid)
                api.SetTextureFilter(s.texture, kFilterPoint);
        } else if (!s.sharp_scaling) {
            unload_render_target(s, s.sharp_target);
        }
    }
}

void RaylibBackend::FxImpl::load_settings(const char* config_dir) {
    State& s = *s_;
    if (!config_dir || s.lcd_env_forced)
        return;
    const std::string path = std::string(config_dir) + "/" + "config.ini";
    bool lcd = s.lcd;
    float boost = s.boost;
    float dither = s.dither;
    float deband = s.deband;
    bool pixel_grid = s.pixel_grid;
    float grid_alpha = s.grid_alpha;
    bool edge_smoothing = s.edge_smoothing;
    // The targets point at locals that start from the current state, so a key absent from the file
    // or with an unreadable value keeps its present setting.
    const FxTargets targets{&lcd,        &boost,      &dither,        &deband,
                            &pixel_grid, &grid_alpha, &edge_smoothing};
    read_ini_section(path, "video", [&](const char* key, const char* value) {
        apply_fx_setting(targets, key, value);
    });

    s.boost = boost;
    s.dither = dither;
    s.deband = deband;
    s.grid_alpha = grid_alpha;
    if (pixel_grid != s.pixel_grid) {
        // A fresh snapshot is taken for each switch, after the numbers are stored, so set_settings
        // sees one difference at a time and carries earlier changes along.
        FxSettings next = settings();
        next.pixel_grid = pixel_grid;
        set_settings(next);
    }
    if (edge_smoothing != s.edge_smoothing) {
        FxSettings next = settings();
        next.edge_smoothing = edge_smoothing;
        set_settings(next);
    }
    if (lcd != s.lcd) {
        FxSettings next = settings();
        next.lcd = lcd;
        set_settings(next);
    }
}

} // namespace halvane
