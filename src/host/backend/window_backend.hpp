// The host window as the shell sees it: one object that opens the window with a
// streaming texture for the game picture, owns the audio output, and hands out
// six sub-interfaces (video, audio, input, display effects, touch overlay, menu
// hosting). The sub-interfaces grow their operations with the subsystems that
// implement them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace halvane {

struct InputFrame;
struct KeyTable;
struct MenuModel;
struct MenuNavResult;
struct MenuPointer;
class HostOverlay;

struct BackendConfig {
    int scale = 0;                // below 1 counts as 1
    int width = 0;                // 0 or less: 240
    int height = 0;               // 0 or less: 160
    const char* title = nullptr;  // null: "halvane"
    const char* screen = nullptr; // LCD colour profile name; null: none
    int window_mode = 0;          // 0 windowed, 1 borderless, 2 fullscreen, 3 headless
    bool linear_filter = false;
    bool sharp_scaling = false; // wins over linear_filter
    bool game_flag = false;     // not read by the window backend
    bool adaptive_view = false;
};

// `message` is a static string, null on success.
struct BackendStatus {
    int code = 0;
    const char* message = nullptr;
};

struct BackendCapabilities {
    bool flags[12] = {};
};

// The per-frame input record; active-low GBA keys in KEYINPUT order.
struct HostFrameInput {
    std::uint8_t quit = 0;
    std::uint16_t keys = 0;
    std::uint16_t raw_keys = 0;
    int save_slot = 0;
    int load_slot = 0;
    std::uint8_t solar_brighter = 0, solar_dimmer = 0, solar_live = 0;
    std::uint8_t fast_forward = 0;
    std::uint8_t rewind = 0;
    std::uint8_t fullscreen = 0, pause = 0, window_bigger = 0, window_smaller = 0, volume_up = 0,
                 volume_down = 0, display_perf = 0, menu = 0;
    int mouse_dx = 0;
    std::uint8_t mouse_drag = 0;
    float tilt = 0.0f;
    std::uint8_t went_background = 0;
    std::uint8_t terminating = 0;
};

struct FxSettings {
    bool frame_interp = false;
    float ghosting = 0.0f; // stored as on or off
    bool lcd = false;
    float boost = 1.0f;  // 1..3
    float dither = 1.0f; // 0 (off) or up to 2
    float deband = 0.0f; // 0 (off) or up to 16
    bool pixel_grid = false;
    float grid_alpha = 0.4f; // 0..1
    bool sharp_scaling = false;
    bool edge_smoothing = false;
};

// The picture: frames in, the window's size, title, scale and mode.
class Video {
public:
    virtual ~Video() = default;
    // `rgb` is width x height RGB888 pixels, rows from the top; a frame whose
    // size is not the surface size is not shown. `new_frame` is false when the
    // same frame is shown again.
    virtual void present_frame(const std::uint8_t* rgb, int width, int height, bool new_frame) = 0;
    // Paced present on the steady clock; nothing in this system calls it.
    virtual void present_frame_at(const std::uint8_t* rgb, int width, int height,
                                  std::uint64_t deadline_ns) = 0;
    // The last presented frame as shown (colour-converted); may run on another thread.
    virtual bool copy_last_frame(std::vector<std::uint8_t>& out, int* w, int* h) = 0;
    virtual float display_refresh_hz() = 0;
    virtual bool window_size(int* w, int* h) = 0;
    virtual void surface_size(int* w, int* h) = 0;
    virtual bool set_surface_size(int w, int h) = 0;
    virtual void set_title(const char* title) = 0;
    virtual int window_scale() = 0;
    virtual void step_window_scale(int delta) = 0;
    virtual void set_linear_filter(bool on) = 0;
    virtual bool linear_filter() = 0;
    virtual void set_adaptive_view(bool on) = 0;
    virtual void set_view_margins(int left, int top, int right, int bottom) = 0;
    // 0 windowed, 1 borderless, 2 fullscreen.
    virtual void set_fullscreen_mode(int mode) = 0;
    virtual int fullscreen_mode() = 0;
    virtual float px_per_mm() = 0;
    virtual void set_view_flag(bool on) = 0;
    virtual void set_show_fps(bool on) = 0;
    virtual bool show_fps() = 0;
};

class Audio {
public:
    virtual ~Audio() = default;
    virtual BackendStatus claim() = 0;
    virtual void release() = 0;
    // Signed 16-bit mono at rate_hz; a rate of 0 or above 262,144 keeps the
    // rate in force.
    virtual void submit_samples(const std::int16_t* samples, std::size_t count,
                                std::uint32_t rate_hz) = 0;
    // Clamped to 0..100.
    virtual void set_volume(int percent) = 0;
    virtual int volume() = 0;
    virtual void set_enabled(bool enabled) = 0;
    virtual bool enabled() = 0;
};

class Input {
public:
    virtual ~Input() = default;
    // One census of keyboard, first gamepad and mouse; all zero while closed.
    virtual void poll(InputFrame* out) = 0;
    // Defaults, then config_dir's "keybinds.ini" and "config.ini" (null or
    // empty: defaults only).
    virtual void configure(const char* config_dir, bool assist_default, int ff_default) = 0;
    virtual const KeyTable* key_table() = 0;
    virtual bool assist_tools() = 0;
    virtual int fast_forward_multiplier() = 0;
    // Clamped to 2..10.
    virtual void set_fast_forward_multiplier(int multiplier) = 0;
    virtual bool gamepad_present() = 0;
    virtual bool has_dual_motor() = 0;
    virtual void vibrate(float left, float right, unsigned ms) = 0;
    virtual void rumble(int ms, float strength) = 0;
};

class Fx {
public:
    virtual ~Fx() = default;
    virtual FxSettings settings() = 0;
    virtual void set_settings(const FxSettings& s) = 0;
    // Nothing to do on this backend; the facade calls it after every set_settings.
    virtual void commit() = 0;
    // The [video] section of config_dir/"config.ini".
    virtual void load_settings(const char* config_dir) = 0;
};

// How the game uses touch, handed to the overlay.
struct TouchPolicy {
    bool game_claims = false;
    std::uint32_t claims = 0;  // bit 1 long press, bit 5 back
    int pad_mode = 0;          // above 0: the pad shows by default
    bool emulation = false;    // the left mouse button acts as a finger
    int idle_hide_seconds = 0; // 0 or less: never
    float pad_scale = 1.0f;    // 0.5..1.5
};

class Overlay {
public:
    virtual ~Overlay() = default;
    // The game's overlay, drawn over the picture at each present; null: none.
    virtual void set_draw_callback(void (*callback)(HostOverlay& overlay)) { (void)callback; }
    virtual void set_touch_policy(const TouchPolicy& policy) { (void)policy; }
    // The [Touch] section of config_dir/"config.ini".
    virtual void load_touch_settings(const char* config_dir) { (void)config_dir; }
    virtual void set_pad_visible(bool on) { (void)on; }
    virtual bool pad_visible() { return false; }
};

// Connects the pause menu to the backend's menu engine.
class Menu {
public:
    virtual ~Menu() = default;
    // The backend has an engine and it is available.
    virtual bool available() = 0;
    // Once per frame with the model; a backend may answer navigation of its
    // own, which the pause menu applies like key navigation.
    virtual MenuNavResult frame(const MenuModel& model, const MenuPointer& pointer) = 0;
};

// Draws the pause menu over the picture; reads the model only.
class MenuEngine {
public:
    virtual ~MenuEngine() = default;
    virtual bool available() = 0;
    virtual void draw(HostOverlay& overlay, const MenuModel& model) = 0;
};

class WindowBackend {
public:
    virtual ~WindowBackend() = default;
    virtual BackendStatus open(const BackendConfig& config) = 0;
    virtual void close() = 0;
    virtual bool is_open() = 0;
    virtual BackendCapabilities capabilities() = 0;
    // Owned by the backend, never null.
    virtual Video* video() = 0;
    virtual Audio* audio() = 0;
    virtual Input* input() = 0;
    virtual Fx* fx() = 0;
    virtual Overlay* overlay() = 0;
    virtual Menu* menu() = 0;
    virtual HostFrameInput poll_frame_input() = 0;
    virtual bool reserved_query_a() = 0;
    virtual bool reserved_query_b() = 0;
    virtual bool bring_to_foreground() = 0;
};

} // namespace halvane
