// The raylib backend's one record, shared by the backend and its six adapters,
// and the steps they share (shader programs, targets, the stand-ins' seams).
#pragma once

#include "host/audio/audio_resampler.hpp"
#include "host/backend/lcd_profile.hpp"
#include "host/backend/raylib_backend.hpp"
#include "host/input/key_table.hpp"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace halvane {

struct MenuModel;

enum class FxProgram { kLcd, kDither, kMmpx, kDeband };
inline constexpr int kFxPrograms = 4;

// One fragment program with its uniform locations (-1 while unloaded).
struct ShaderProgram {
    Shader shader{};
    bool loaded = false;
    int locs[5] = {-1, -1, -1, -1, -1};
};

struct RenderTarget {
    RenderTexture2D target{};
    bool valid = false;
    int width = 0;
    int height = 0;
};

// One pointer the touch block follows from down to up. Exactly one of
// on_pad, to_game, on_toggle and on_ff is set when it goes down.
struct TrackedPointer {
    int id = 0;
    std::uint8_t active = 0;
    float x = 0.0f, y = 0.0f; // latest position
    float start_x = 0.0f, start_y = 0.0f;
    std::uint8_t on_pad = 0;
    std::uint16_t pad_bits = 0; // KEYINPUT bits, active high
    std::uint8_t to_game = 0;
    std::uint8_t on_toggle = 0;
    float toggle_dx = 0.0f, toggle_dy = 0.0f; // from the touch to the toggle's centre
    std::uint8_t dragging = 0;
    std::uint8_t on_ff = 0;
    std::uint8_t is_mouse = 0; // the up reports the source its down did
};

class RaylibBackend::VideoImpl : public Video {
public:
    explicit VideoImpl(State* s) : s_(s) {}
    void present_frame(const std::uint8_t* rgb, int width, int height, bool new_frame) override;
    void present_frame_at(const std::uint8_t* rgb, int width, int height,
                          std::uint64_t deadline_ns) override;
    bool copy_last_frame(std::vector<std::uint8_t>& out, int* w, int* h) override;
    float display_refresh_hz() override;
    bool window_size(int* w, int* h) override;
    void surface_size(int* w, int* h) override;
    bool set_surface_size(int w, int h) override;
    void set_title(const char* title) override;
    int window_scale() override;
    void step_window_scale(int delta) override;
    void set_linear_filter(bool on) override;
    bool linear_filter() override;
    void set_adaptive_view(bool on) override;
    void set_view_margins(int left, int top, int right, int bottom) override;
    void set_fullscreen_mode(int mode) override;
    int fullscreen_mode() override;
    float px_per_mm() override;
    void set_view_flag(bool on) override;
    void set_show_fps(bool on) override;
    bool show_fps() override;

private:
    State* s_;
};

class RaylibBackend::AudioImpl : public Audio {
public:
    explicit AudioImpl(State* s) : s_(s) {}
    BackendStatus claim() override;
    void release() override;
    void submit_samples(const std::int16_t* samples, std::size_t count,
                        std::uint32_t rate_hz) override;
    void set_volume(int percent) override;
    int volume() override;
    void set_enabled(bool enabled) override;
    bool enabled() override;

private:
    State* s_;
};

class RaylibBackend::InputImpl : public Input {
public:
    explicit InputImpl(State* s) : s_(s) {}
    void poll(InputFrame* out) override;
    void configure(const char* config_dir, bool assist_default, int ff_default) override;
    const KeyTable* key_table() override;
    bool assist_tools() override;
    int fast_forward_multiplier() override;
    void set_fast_forward_multiplier(int multiplier) override;
    bool gamepad_present() override;
    bool has_dual_motor() override;
    void vibrate(float left, float right, unsigned ms) override;
    void rumble(int ms, float strength) override;

private:
    State* s_;
};

class RaylibBackend::FxImpl : public Fx {
public:
    explicit FxImpl(State* s) : s_(s) {}
    FxSettings settings() override;
    void set_settings(const FxSettings& s) override;
    void commit() override {}
    void load_settings(const char* config_dir) override;

private:
    State* s_;
};

class RaylibBackend::OverlayImpl : public Overlay {
public:
    explicit OverlayImpl(State* s) : s_(s) {}
    void set_draw_callback(void (*callback)(HostOverlay& overlay)) override;
    void set_touch_policy(const TouchPolicy& policy) override;
    void load_touch_settings(const char* config_dir) override;
    void set_pad_visible(bool shown) override;
    bool pad_visible() override;

private:
    State* s_;
};

class RaylibBackend::MenuImpl : public Menu {
public:
    explicit MenuImpl(State* s) : s_(s) {}
    bool available() override;
    // Keeps the model for the next present; navigation is the pause menu's.
    MenuNavResult frame(const MenuModel& model, const MenuPointer& pointer) override;

private:
    State* s_;
};

struct RaylibBackend::State {
    // identity
    bool open = false;
    RaylibApi* api = nullptr;
    Clock* clock = nullptr;
    // adapters
    std::unique_ptr<VideoImpl> video;
    std::unique_ptr<AudioImpl> audio;
    std::unique_ptr<InputImpl> input;
    std::unique_ptr<FxImpl> fx;
    std::unique_ptr<OverlayImpl> overlay;
    std::unique_ptr<MenuImpl> menu;
    const MenuModel* stashed_menu = nullptr;
    std::unique_ptr<MenuEngine> menu_engine;
    // flags
    bool menu_open = false;
    bool refresh_known = false;
    bool touch_ff_held = false;
    bool audio_claimed = false;
    // window
    std::string title;
    bool assist_tools = true;
    int ff_multiplier = 4;
    int volume = 100;
    int window_scale = 3;
    bool linear_filter = false;
    bool adaptive_view = false;
    bool show_fps = false;
    bool frame_interp = false;
    bool ghosting = false;
    bool audio_enabled = true;
    int fullscreen_mode = 0;
    bool view_flag = false;
    bool pad_visible = false;
    void (*draw_callback)(HostOverlay& overlay) = nullptr;
    int view_margins[4] = {};
    // surface
    int game_width = 240;
    int game_height = 160;
    float px_per_mm = 3.7795276f;
    std::string config_dir;
    // scaling and touch
    bool sharp_scaling = false;
    bool touch_game_claims = false;
    float touch_scale = 1.0f;
    std::uint32_t touch_claims = 0;
    bool touch_controls = false;
    bool touch_emulation = false;
    bool pad_user_set = false;
    bool pad_idle_hidden = false;
    int idle_hide_seconds = 0;
    std::uint32_t last_touch_ms = 0;
    float toggle_x = 0.0f, toggle_y = 0.0f;
    bool toggle_saved = false;
    int safe_insets[4] = {}; // left, top, right, bottom
    std::map<int, TrackedPointer> pad_pointers;
    // keys, and the edge memory of poll_frame_input
    KeyTable keys{};
    bool quit_held = false;
    bool hotkey_held[kHotkeyCount] = {};
    bool slot_held[kSlotCount] = {};
    bool rewind_held = false;
    std::int32_t rewind_next_ms = 0;
    int gamepad_id = -1;
    int gamepad_index = -1; // gamepad_id when below 4
    // effects
    bool lcd = false;
    bool lcd_env_forced = false;
    bool pixel_grid = false;
    float grid_alpha = 0.4f;
    bool edge_smoothing = false;
    float boost = 1.0f;
    float dither = 1.0f;
    float deband = 0.0f;
    // shaders and targets
    ShaderProgram programs[kFxPrograms];
    RenderTarget mmpx_target;
    RenderTarget offscreen_a;
    RenderTarget offscreen_b;
    // colour
    std::unique_ptr<LcdTable> lcd_table;
    std::vector<std::uint8_t> lcd_buffer;
    // sharp target
    RenderTarget sharp_target;
    // pacing
    bool vsync_paced = false;
    std::uint64_t frame_period_ns = 16666666;
    std::uint64_t next_tick_ns = 0;
    std::uint64_t interp_start_ns = 0;
    std::uint32_t interp_ticks = 0;
    std::uint32_t interp_presents = 0;
    std::uint32_t fps_frames = 0;
    double fps_start = 0.0;
    // layout
    int view_rect[4] = {};
    int integer_scale = 0;
    int screen_width = 0;
    int screen_height = 0;
    // audio
    bool audio_active = false;
    bool audio_device_owned = false;
    bool resampler_ready = false;
    // picture
    Texture2D texture{};
    bool texture_valid = false;
    std::vector<std::uint8_t> frame_rgb;
    Image frame_image{};
    std::vector<std::uint8_t> last_frame;
    std::mutex frame_mutex;
    // audio stream
    AudioStream stream{};
    AudioResampler resampler{};
    std::mutex ring_mutex;
    std::vector<std::int16_t> scale_scratch;
    std::vector<std::int16_t> pull_scratch;
};

// The State that feeds the audio device; null when none.
extern std::atomic<RaylibBackend::State*> audio_owner;
extern std::atomic<std::uint64_t> g_audio_drops_disabled;
extern std::atomic<std::uint64_t> g_audio_drops_not_ready;

// Compiled on first need while open with a ready window; kept until close.
void load_fx_program(RaylibBackend::State& s, FxProgram program);
void unload_fx_program(RaylibBackend::State& s, FxProgram program);
// The fragment source compiled for a program.
const char* fx_program_source(FxProgram program);
// The source a program compiles from; null restores the built-in one (tests).
void set_fx_program_source_for_test(FxProgram program, const char* source);

void unload_render_target(RaylibBackend::State& s, RenderTarget& target);

// What the menu engine and key subsystems put in place.
std::unique_ptr<MenuEngine> make_raygui_menu_engine();
void install_default_keys(RaylibBackend::State& s);
void clear_input_edges(RaylibBackend::State& s);
HostFrameInput poll_backend_frame_input(RaylibBackend::State& s);

} // namespace halvane
