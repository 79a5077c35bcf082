// Display-effect accessors: a setter rewrites one field of the backend's
// settings; only frame interpolation and blending take effect at once.
#include "runtime/window/host_window.hpp"
#include "runtime/window/live_backend.hpp"

namespace halvane {
namespace {

Fx* fx_of(HostWindow& w) {
    WindowBackend* b = live_backend(w);
    return b ? b->fx() : nullptr;
}

// Shared by all the setters: the member pointer picks the field, and commit tells whether the
// change is applied now or waits for host_window_fx_commit. On a closed window the value is lost.
template <typename T> void set_field(HostWindow& w, T FxSettings::*field, T value, bool commit) {
    Fx* fx = fx_of(w);
    if (!fx)
        return;
    // Works on a copy of the whole settings and writes it back, so the other fields keep their
    // values.
    FxSettings s = fx->settings();
    s.*field = value;
    fx->set_settings(s);
    if (commit)
        fx->commit();
}

// The value passed as closed is the answer without an open backend; each getter below chooses its
// own.
template <typename T> T get_field(HostWindow& w, T FxSettings::*field, T closed) {
    Fx* fx = fx_of(w);
    return fx ? fx->settings().*field : closed;
}

} // namespace

void host_window_set_frame_interp(HostWindow& w, bool on) {
    set_field(w, &FxSettings::frame_interp, on, true);
}
bool host_window_frame_interp(HostWindow& w) {
    return get_field(w, &FxSettings::frame_interp, false);
}

void host_window_set_frame_blend(HostWindow& w, bool on) {
    // The switch is stored as a strength, full or none, so turning it on overwrites a strength in
    // between.
    set_field(w, &FxSettings::ghosting, on ? 1.0f : 0.0f, true);
}
bool host_window_frame_blend(HostWindow& w) {
    // Any strength other than zero counts as on, so 0.3 reads as true.
    return get_field(w, &FxSettings::ghosting, 0.0f) != 0.0f;
}

void host_window_set_lcd_shader(HostWindow& w, bool on) {
    // Stored but not committed, so several display settings can be changed in a row and applied by
    // one host_window_fx_commit.
    set_field(w, &FxSettings::lcd, on, false);
}
bool host_window_lcd_shader(HostWindow& w) {
    return get_field(w, &FxSettings::lcd, false);
}

void host_window_set_lcd_boost(HostWindow& w, float value) {
    set_field(w, &FxSettings::boost, value, false);
}
float host_window_lcd_boost(HostWindow& w) {
    // Closed default 1.0, the same as for dither; deband answers 0.0 and the grid's alpha 0.4.
    return get_field(w, &FxSettings::boost, 1.0f);
}

void host_window_set_lcd_dither(HostWindow& w, float value) {
    set_field(w, &FxSettings::dither, value, false);
}
float host_window_lcd_dither(HostWindow& w) {
    return get_field(w, &FxSettings::dither, 1.0f);
}

void host_window_set_lcd_deband(HostWindow& w, float value) {
    set_field(w, &FxSettings::deband, value, false);
}
float host_window_lcd_deband(HostWindow& w) {
    return get_field(w, &FxSettings::deband, 0.0f);
}

void host_window_set_pixel_grid(HostWindow& w, bool on) {
    set_field(w, &FxSettings::pixel_grid, on, false);
}
bool host_window_pixel_grid(HostWindow& w) {
    return get_field(w, &FxSettings::pixel_grid, false);
}

void host_window_set_grid_alpha(HostWindow& w, float value) {
    set_field(w, &FxSettings::grid_alpha, value, false);
}
float host_window_grid_alpha(HostWindow& w) {
    return get_field(w, &FxSettings::grid_alpha, 0.4f);
}

void host_window_set_sharp_scaling(HostWindow& w, bool on) {
    set_field(w, &FxSettings::sharp_scaling, on, false);
}
bool host_window_sharp_scaling(HostWindow& w) {
    return get_field(w, &FxSettings::sharp_scaling, false);
}

void host_window_set_edge_smoothing(HostWindow& w, bool on) {
    set_field(w, &FxSettings::edge_smoothing, on, false);
}
bool host_window_edge_smoothing(HostWindow& w) {
    return get_field(w, &FxSettings::edge_smoothing, false);
}

// Applies what the setters above stored without committing. Commits made by frame interpolation
// and blending go through the same call on the backend.
void host_window_fx_commit(HostWindow& w) {
    if (Fx* fx = fx_of(w))
        fx->commit();
}

} // namespace halvane
