// The host-window facade: the shell's only way to the window backend. A
// `HostWindow` owns the run's one backend; every call below is safe at any time
// and, while no backend is open, does nothing or answers a fixed default, so
// headless, control-mode and windowed runs share one code path. The C-linkage
// calls for game code (host_calls.hpp) reach the facade opened last.
#pragma once

#include "host/backend/window_backend.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace halvane {

class HostOverlay;
struct HostWindow;

// Makes a backend for a facade about to open (scale, width, height of the open).
using WindowBackendFactory =
    std::function<std::unique_ptr<WindowBackend>(HostWindow& facade, int scale, int w, int h)>;

struct HostWindow {
    bool open = false;
    std::unique_ptr<WindowBackend> backend;
    WindowBackendFactory factory; // empty: create_window_backend
    float pad_scale = 1.0f;

    HostWindow() = default;
    explicit HostWindow(WindowBackendFactory make) : factory(std::move(make)) {}
    // Closes and deletes the backend.
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;
};

// True when this desktop has a display to open a window on (DISPLAY non-empty).
bool host_window_available();
// The default factory: a RaylibBackend on the default table and clock.
std::unique_ptr<WindowBackend> create_window_backend(HostWindow& facade, int scale, int width,
                                                     int height);

bool host_window_open(HostWindow& w, int scale, int width, int height, const char* title,
                      const char* screen, bool linear_filter, bool sharp_filter, bool adaptive_view,
                      bool backend_flag);
void host_window_close(HostWindow& w);
WindowBackend* host_window_backend(HostWindow& w);
// The facade opened last and not closed since; null when none.
HostWindow* host_window_current();

// Video.
void host_window_present(HostWindow& w, const std::uint8_t* frame, int width, int height,
                         bool new_frame);
void host_window_present_interpolated(HostWindow& w, const std::uint8_t* frame,
                                      std::int64_t deadline_ns);
bool host_window_copy_last_frame(HostWindow& w, std::vector<std::uint8_t>& dst, int* width,
                                 int* height);
bool host_window_window_size(HostWindow& w, int* width, int* height);
bool host_window_set_surface_size(HostWindow& w, int width, int height);
void host_window_set_title(HostWindow& w, const char* title);
int host_window_window_scale(HostWindow& w);
void host_window_step_window_scale(HostWindow& w, int delta);
void host_window_set_linear_filter(HostWindow& w, bool on);
bool host_window_linear_filter(HostWindow& w);
void host_window_set_adaptive_view(HostWindow& w, bool on);
void host_window_set_view_margins(HostWindow& w, int left, int right, int top, int bottom);
void host_window_set_fullscreen_mode(HostWindow& w, int mode);
int host_window_fullscreen_mode(HostWindow& w);
float host_window_px_per_mm(HostWindow& w);
void host_window_set_view_flag(HostWindow& w, bool on);
void host_window_set_show_fps(HostWindow& w, bool on);
bool host_window_show_fps(HostWindow& w);

// Audio.
void host_window_push_audio(HostWindow& w, const std::int16_t* samples, std::size_t count,
                            std::uint32_t rate_hz);
void host_window_set_volume(HostWindow& w, int percent);
int host_window_volume(HostWindow& w);
void host_window_set_audio_enabled(HostWindow& w, bool on);
bool host_window_audio_enabled(HostWindow& w);

// Input.
void host_window_configure(HostWindow& w, const char* config_dir, bool assist_tools_default,
                           int fast_forward_default);
bool host_window_assist_tools(HostWindow& w);
int host_window_fast_forward_multiplier(HostWindow& w);
bool host_window_has_dual_motor(HostWindow& w);
void host_window_rumble(HostWindow& w, int ms, float strength);
void host_window_vibrate(HostWindow& w, float left, float right, unsigned ms);
HostFrameInput host_window_poll_frame_input(HostWindow& w);
bool host_window_bring_to_foreground(HostWindow& w);
bool host_window_query_capability(HostWindow& w);

// Touch overlay.
void host_window_set_touch_policy(HostWindow& w, bool game_claims, std::uint32_t claims,
                                  int pad_mode, bool emulation, int idle_hide_seconds);
// Kept for the next touch policy; outside 0.5..1.5 it is ignored.
void host_window_set_pad_scale(HostWindow& w, float scale);
void host_window_load_touch_settings(HostWindow& w, const char* config_dir);
void host_window_set_overlay_draw(HostWindow& w, void (*callback)(HostOverlay& overlay));
bool host_window_pad_visible(HostWindow& w);
void host_window_set_pad_visible(HostWindow& w, bool on);
void host_window_pump(HostWindow& w);

// Display effects: each setter rewrites one field of the backend's settings.
void host_window_set_frame_interp(HostWindow& w, bool on);
bool host_window_frame_interp(HostWindow& w);
void host_window_set_frame_blend(HostWindow& w, bool on);
bool host_window_frame_blend(HostWindow& w);
void host_window_set_lcd_shader(HostWindow& w, bool on);
bool host_window_lcd_shader(HostWindow& w);
void host_window_set_lcd_boost(HostWindow& w, float value);
float host_window_lcd_boost(HostWindow& w);
void host_window_set_lcd_dither(HostWindow& w, float value);
float host_window_lcd_dither(HostWindow& w);
void host_window_set_lcd_deband(HostWindow& w, float value);
float host_window_lcd_deband(HostWindow& w);
void host_window_set_pixel_grid(HostWindow& w, bool on);
bool host_window_pixel_grid(HostWindow& w);
void host_window_set_grid_alpha(HostWindow& w, float value);
float host_window_grid_alpha(HostWindow& w);
void host_window_set_sharp_scaling(HostWindow& w, bool on);
bool host_window_sharp_scaling(HostWindow& w);
void host_window_set_edge_smoothing(HostWindow& w, bool on);
bool host_window_edge_smoothing(HostWindow& w);
void host_window_fx_commit(HostWindow& w);

// A per-thread platform hook; nothing to do on this platform.
void host_noop(std::size_t stack_bytes);

// Clears the current facade and the quit-request byte.
void host_window_reset_for_test();

} // namespace halvane
