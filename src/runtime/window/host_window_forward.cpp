// The facade's forwarders: each passes its arguments on unchanged to the open
// backend, and does nothing or answers the closed default otherwise.
#include "runtime/window/host_window.hpp"
#include "runtime/window/live_backend.hpp"

namespace halvane {
namespace {

// Null while the window is closed. The forwarders below test this one pointer, which covers both a
// closed window and a backend without video.
Video* video_of(HostWindow& w) {
    WindowBackend* b = live_backend(w);
    return b ? b->video() : nullptr;
}

Audio* audio_of(HostWindow& w) {
    WindowBackend* b = live_backend(w);
    return b ? b->audio() : nullptr;
}

Input* input_of(HostWindow& w) {
    WindowBackend* b = live_backend(w);
    return b ? b->input() : nullptr;
}

Overlay* overlay_of(HostWindow& w) {
    WindowBackend* b = live_backend(w);
    return b ? b->overlay() : nullptr;
}

// 96 pixels per inch at 25.4 mm per inch, about 3.78 pixels per millimetre; the answer when no
// display can be asked.
constexpr float kDefaultPxPerMm = 96.0f / 25.4f;
// The GBA's key register has ten keys in its low bits and reads 1 for a key that is up, so all ten
// bits set means nothing is pressed.
constexpr std::uint16_t kAllKeysReleased = 0x3FF;

} // namespace

void host_window_present(HostWindow& w, const std::uint8_t* frame, int width, int height,
                         bool new_frame) {
    // A null frame is dropped here, so the backend is not asked to present without pixels.
    if (Video* v = video_of(w); v && frame)
        v->present_frame(frame, width, height, new_frame);
}

// Interpolated frames are drawn by the present itself on this backend.
void host_window_present_interpolated(HostWindow&, const std::uint8_t*, std::int64_t) {}

bool host_window_copy_last_frame(HostWindow& w, std::vector<std::uint8_t>& dst, int* width,
                                 int* height) {
    // On false from a closed window, dst and both sizes are left as the caller had them, so the
    // result must be checked before they are used.
    Video* v = video_of(w);
    return v ? v->copy_last_frame(dst, width, height) : false;
}

bool host_window_window_size(HostWindow& w, int* width, int* height) {
    Video* v = video_of(w);
    // Both out pointers are required; with either one null the answer is false and neither is
    // written.
    if (!v || !width || !height)
        return false;
    return v->window_size(width, height);
}

bool host_window_set_surface_size(HostWindow& w, int width, int height) {
    Video* v = video_of(w);
    return v ? v->set_surface_size(width, height) : false;
}

void host_window_set_title(HostWindow& w, const char* title) {
    // A null title leaves the present one in place.
    if (Video* v = video_of(w); v && title)
        v->set_title(title);
}

int host_window_window_scale(HostWindow& w) {
    Video* v = video_of(w);
    // A closed window reports scale 1 and not 0, which keeps the value usable as a factor.
    return v ? v->window_scale() : 1;
}

void host_window_step_window_scale(HostWindow& w, int delta) {
    if (Video* v = video_of(w))
        v->step_window_scale(delta);
}

void host_window_set_linear_filter(HostWindow& w, bool on) {
    if (Video* v = video_of(w))
        v->set_linear_filter(on);
}

bool host_window_linear_filter(HostWindow& w) {
    Video* v = video_of(w);
    return v ? v->linear_filter() : false;
}

void host_window_set_adaptive_view(HostWindow& w, bool on) {
    if (Video* v = video_of(w))
        v->set_adaptive_view(on);
}

void host_window_set_view_margins(HostWindow& w, int left, int right, int top, int bottom) {
    // The order changes here: this function takes left, right, top, bottom and the backend takes
    // left, top, right, bottom. Margins given as 1, 2, 3, 4 are passed on as 1, 3, 2, 4.
    if (Video* v = video_of(w))
        v->set_view_margins(left, top, right, bottom);
}

void host_window_set_fullscreen_mode(HostWindow& w, int mode) {
    if (Video* v = video_of(w))
        v->set_fullscreen_mode(mode);
}

int host_window_fullscreen_mode(HostWindow& w) {
    Video* v = video_of(w);
    return v ? v->fullscreen_mode() : 0;
}

float host_window_px_per_mm(HostWindow& w) {
    Video* v = video_of(w);
    return v ? v->px_per_mm() : kDefaultPxPerMm;
}

void host_window_set_view_flag(HostWindow& w, bool on) {
    if (Video* v = video_of(w))
        v->set_view_flag(on);
}

void host_window_set_show_fps(HostWindow& w, bool on) {
    if (Video* v = video_of(w))
        v->set_show_fps(on);
}

bool host_window_show_fps(HostWindow& w) {
    Video* v = video_of(w);
    return v ? v->show_fps() : false;
}

void host_window_push_audio(HostWindow& w, const std::int16_t* samples, std::size_t count,
                            std::uint32_t rate_hz) {
    // Null samples or an empty block are dropped before the backend sees them. The count goes
    // through as given, with no conversion between samples and frames.
    if (Audio* a = audio_of(w); a && samples && count != 0)
        a->submit_samples(samples, count, rate_hz);
}

void host_window_set_volume(HostWindow& w, int percent) {
    if (Audio* a = audio_of(w))
        a->set_volume(percent);
}

int host_window_volume(HostWindow& w) {
    Audio* a = audio_of(w);
    // A closed window reports full volume, although a volume set while it is closed is not kept
    // anywhere.
    return a ? a->volume() : 100;
}

void host_window_set_audio_enabled(HostWindow& w, bool on) {
    if (Audio* a = audio_of(w))
        a->set_enabled(on);
}

bool host_window_audio_enabled(HostWindow& w) {
    Audio* a = audio_of(w);
    return a ? a->enabled() : false;
}

void host_window_configure(HostWindow& w, const char* config_dir, bool assist_tools_default,
                           int fast_forward_default) {
    // Two parts of the backend are needed, so this asks for the backend itself. Input and effects
    // both load from the same folder, and a null folder skips both.
    WindowBackend* b = live_backend(w);
    if (!b || !config_dir)
        return;
    b->input()->configure(config_dir, assist_tools_default, fast_forward_default);
    b->fx()->load_settings(config_dir);
}

bool host_window_assist_tools(HostWindow& w) {
    Input* in = input_of(w);
    // Unlike most switches here, this one answers true when closed.
    return in ? in->assist_tools() : true;
}

int host_window_fast_forward_multiplier(HostWindow& w) {
    Input* in = input_of(w);
    // The multiplier a closed window reports, whatever default was given to host_window_configure.
    return in ? in->fast_forward_multiplier() : 4;
}

bool host_window_has_dual_motor(HostWindow& w) {
    Input* in = input_of(w);
    return in ? in->has_dual_motor() : false;
}

void host_window_rumble(HostWindow& w, int ms, float strength) {
    if (Input* in = input_of(w))
        in->rumble(ms, strength);
}

void host_window_vibrate(HostWindow& w, float left, float right, unsigned ms) {
    if (Input* in = input_of(w))
        in->vibrate(left, right, ms);
}

HostFrameInput host_window_poll_frame_input(HostWindow& w) {
    // An open backend's answer is returned whole; the values below are for a closed window only.
    if (WindowBackend* b = live_backend(w))
        return b->poll_frame_input();
    HostFrameInput closed;
    // Polling a closed window asks for quit, so a loop that runs until quit ends instead of
    // spinning on a window that is gone.
    closed.quit = 1;
    // Zero would mean that all ten keys are held down, so both key words are set to released
    // explicitly.
    closed.keys = kAllKeysReleased;
    closed.raw_keys = kAllKeysReleased;
    return closed;
}

bool host_window_bring_to_foreground(HostWindow& w) {
    WindowBackend* b = live_backend(w);
    return b ? b->bring_to_foreground() : false;
}

bool host_window_query_capability(HostWindow& w) {
    WindowBackend* b = live_backend(w);
    return b ? b->capabilities().flags[5] : false;
}

void host_window_set_touch_policy(HostWindow& w, bool game_claims, std::uint32_t claims,
                                  int pad_mode, bool emulation, int idle_hide_seconds) {
    // The pad scale is not an argument: it comes from the window, where host_window_set_pad_scale
    // stored it. A new scale therefore reaches the overlay with the next call of this function.
    if (Overlay* o = overlay_of(w))
        o->set_touch_policy(
            {game_claims, claims, pad_mode, emulation, idle_hide_seconds, w.pad_scale});
}

void host_window_set_pad_scale(HostWindow& w, float scale) {
    // Out-of-range values are ignored and not clamped: 1.5 is stored, 1.6 leaves the old scale.
    // NaN fails both comparisons and is ignored too. The window need not be open, since only its
    // own field is written.
    if (scale >= 0.5f && scale <= 1.5f)
        w.pad_scale = scale;
}

void host_window_load_touch_settings(HostWindow& w, const char* config_dir) {
    // A null folder loads nothing and leaves the overlay's settings alone.
    if (Overlay* o = overlay_of(w); o && config_dir)
        o->load_touch_settings(config_dir);
}

void host_window_set_overlay_draw(HostWindow& w, void (*callback)(HostOverlay& overlay)) {
    // The callback is handed straight to the overlay and not remembered by the window, so one set
    // while the window is closed is lost.
    if (Overlay* o = overlay_of(w))
        o->set_draw_callback(callback);
}

bool host_window_pad_visible(HostWindow& w) {
    Overlay* o = overlay_of(w);
    return o ? o->pad_visible() : false;
}

void host_window_set_pad_visible(HostWindow& w, bool on) {
    if (Overlay* o = overlay_of(w))
        o->set_pad_visible(on);
}

// The backend pumps its events in poll_frame_input.
void host_window_pump(HostWindow&) {}

} // namespace halvane
