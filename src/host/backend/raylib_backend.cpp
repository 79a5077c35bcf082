/*
 * Brings the window backend up and down and hands out its adapters. The constructor builds one
 * heap-allocated State that the adapters share by raw pointer; open fills it from the config and
 * environment, then creates the window, the streaming texture, any wanted shaders and lastly
 * audio. A window or texture failure makes open fail, while an audio failure leaves it running
 * silent. close releases things in dependency order, taking the State away from the audio thread
 * first and closing the window after the GPU objects. It must be called before destruction.
 */
#include "host/backend/raylib_backend_state.hpp"

#include "remote/touch/touch_clock.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace halvane {

// The audio callback gets no context, so this single slot is how it finds its State. Being one per
// process, it lets one backend at a time feed the device.
std::atomic<RaylibBackend::State*> audio_owner{nullptr};
// Both drop counters are process-wide, so they add up over all backends and are not reset by open
// or close.
std::atomic<std::uint64_t> g_audio_drops_disabled{0};
std::atomic<std::uint64_t> g_audio_drops_not_ready{0};

namespace {

constexpr unsigned kOpenConfigFlags = 0x64; // vsync, 4x multisampling, resizable
constexpr int kFilterPoint = 0;
constexpr int kFilterBilinear = 1;
constexpr int kPixelFormatR8G8B8 = 4;

// Looks at the first character alone: "1" and "on" switch on, while "", "0" and "01" switch off.
// The pointer must not be null.
bool env_switch_on(const char* value) {
    return value[0] != '\0' && value[0] != '0';
}

// One comma-separated int field at `p`; false when it is missing or out of int
// range (sscanf's "%d" would overflow into undefined behaviour).
bool read_int_field(const char*& p, int* out) {
    char* end = nullptr;
    // strtol does not clear errno on success, so a stale ERANGE from earlier code would reject a
    // valid number.
    errno = 0;
    const long v = std::strtol(p, &end, 10);
    // The INT_MIN and INT_MAX tests matter where long is wider than int: 3000000000 fits a 64-bit
    // long without ERANGE but not an int.
    if (end == p || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    *out = static_cast<int>(v);
    // Moves on success alone, leaving the caller at the first unread character, where it expects a
    // comma.
    p = end;
    return true;
}

// All or nothing: fields are parsed into a local array, and the caller's insets change once four
// have been read. "10,-5,0,20" gives 10, 0, 0, 20, while "10,20" leaves the insets as they were.
// Text after the fourth number is ignored.
void read_safe_insets(int insets[4]) {
    const char* text = std::getenv("HALVANE_SAFE_INSETS");
    if (!text)
        return;
    int v[4];
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (*p != ',')
                return;
            ++p;
        }
        if (!read_int_field(p, &v[i]))
            return;
    }
    for (int i = 0; i < 4; ++i)
        insets[i] = v[i] < 0 ? 0 : v[i];
}

// The environment is parsed after the config's screen name, into the same variable, so it takes
// precedence. With neither present the result is kLcdRaw.
int pick_lcd_profile(const char* screen) {
    int profile = kLcdRaw;
    if (screen)
        parse_lcd_profile(screen, std::char_traits<char>::length(screen), &profile);
    if (const char* env = std::getenv("HALVANE_SCREEN"))
        parse_lcd_profile(env, std::char_traits<char>::length(env), &profile);
    return profile;
}

// Sets audio up in steps and gives up quietly at the first that fails, since open does not depend
// on sound. audio_active becomes true at the very end. close unloads the stream only under that
// flag, so the failures after a valid load unload it here.
void start_audio(RaylibBackend::State& s) {
    RaylibApi& api = *s.api;
    if (api.IsAudioDeviceReady()) {
        // Someone else initialised the device: it is theirs, and so is the sound.
        s.audio_device_owned = false;
        return;
    }
    api.InitAudioDevice();
    // Ownership decides whether close shuts the device down, so it is recorded as soon as the
    // device is known to be ready.
    s.audio_device_owned = api.IsAudioDeviceReady();
    if (!s.audio_device_owned)
        return;
    api.SetAudioStreamBufferSizeDefault(4096);
    s.stream = api.LoadAudioStream(48000, 32, 1);
    if (!api.IsAudioStreamValid(s.stream))
        return;
    // Mono input at 65536 Hz is turned into the stream's 48000 Hz, about 1.37 input samples for
    // each output sample. The output rate and channel count must match the LoadAudioStream call.
    ResamplerConfig config;
    resampler_default_config(&config);
    config.channels = 1;
    config.input_rate = 65536.0;
    config.output_rate = 48000.0;
    config.target_latency_ms = 60.0;
    config.start_latency_ms = 250.0;
    s.resampler = AudioResampler{};
    if (resampler_init(&s.resampler, &config) != 0) {
        api.UnloadAudioStream(s.stream);
        return;
    }
    s.resampler_ready = true;
    s.pull_scratch.assign(4096, 0);
    RaylibBackend::State* expected = nullptr;
    // Publishes the State to the callback. The resampler and scratch buffer have to be ready by
    // now, and the exchange succeeds only if the slot is empty, so a backend already playing keeps
    // it.
    if (!audio_owner.compare_exchange_strong(expected, &s)) {
        std::fputs("raylib_backend: audio slot held by another backend; opening without audio\n",
                   stderr);
        api.StopAudioStream(s.stream);
        api.UnloadAudioStream(s.stream);
        resampler_free(&s.resampler);
        s.resampler_ready = false;
        return;
    }
    api.SetAudioStreamCallback(s.stream, audio_pull_callback);
    api.PlayAudioStream(s.stream);
    s.audio_active = true;
}

} // namespace

void unload_render_target(RaylibBackend::State& s, RenderTarget& target) {
    if (!target.valid)
        return;
    s.api->UnloadRenderTexture(target.target);
    // Resetting the record clears valid, so a second unload does nothing.
    target = RenderTarget{};
}

// The adapters keep the raw State pointer, which stays good because State lives on the heap for as
// long as the backend does.
RaylibBackend::RaylibBackend(RaylibApi* api, Clock* clock) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.api = api ? api : default_raylib_api();
    s.clock = clock ? clock : default_host_clock();
    s.video = std::make_unique<VideoImpl>(&s);
    s.audio = std::make_unique<AudioImpl>(&s);
    s.input = std::make_unique<InputImpl>(&s);
    s.fx = std::make_unique<FxImpl>(&s);
    s.overlay = std::make_unique<OverlayImpl>(&s);
    s.menu = std::make_unique<MenuImpl>(&s);
    s.menu_engine = make_raygui_menu_engine();
    install_default_keys(s);
}

// Defined here because State is incomplete in the class's header, and unique_ptr needs the full
// type to delete it.
RaylibBackend::~RaylibBackend() = default;

BackendStatus RaylibBackend::open(const BackendConfig& config) {
    State& s = *state_;
    RaylibApi& api = *s.api;
    // Both refusals come before any field is written, so a rejected call leaves a running backend
    // untouched.
    if (s.open)
        return {6, "backend already open"};
    if (config.window_mode == 3)
        return {5, "headless requires the memory platform"};

    s.window_scale = config.scale < 1 ? 1 : config.scale;
    // Sizes below 1 fall back to 240x160; with a scale of 3 the window is then 720x480.
    s.game_width = config.width >= 1 ? config.width : 240;
    s.game_height = config.height >= 1 ? config.height : 160;
    // Sharp scaling wins when both are asked for; set_linear_filter keeps the two exclusive later
    // on.
    s.linear_filter = config.linear_filter && !config.sharp_scaling;
    s.sharp_scaling = config.sharp_scaling;
    s.title = config.title ? config.title : "halvane";
    s.adaptive_view = config.adaptive_view;

    // Set before the window exists, so the failure returns below have to set it back. Shader
    // loading and set_fullscreen_mode further down need it true.
    s.open = true;
    clear_input_edges(s);

    if (const char* env = std::getenv("HALVANE_LCD_SHADER")) {
        // Forced means present and not empty, whichever way it points: "0" forces the effect off
        // and "1" forces it on.
        s.lcd_env_forced = env[0] != '\0';
        s.lcd = env_switch_on(env);
    } else {
        s.lcd_env_forced = false;
        s.lcd = false;
    }

    LcdConfig lcd_config;
    lcd_config.profile = pick_lcd_profile(config.screen);
    lcd_config.strength = -1.0;
    lcd_config.output_space = kLcdOutputSrgb;
    s.lcd_table = std::make_unique<LcdTable>(build_lcd_table(lcd_config));
    if (s.lcd_table->table)
        s.lcd_buffer.assign(std::size_t(s.game_width) * s.game_height * 3, 0);
    else
        s.lcd_buffer.clear();

    if (const char* env = std::getenv("HALVANE_TOUCH_CONTROLS"))
        s.touch_controls = env_switch_on(env);
    s.pad_visible = s.touch_controls;
    s.last_touch_ms = touch_clock_ms();

    read_safe_insets(s.safe_insets);

    const int window_w = s.window_scale * s.game_width;
    const int window_h = s.window_scale * s.game_height;
    api.SetConfigFlags(kOpenConfigFlags);
    api.InitWindow(window_w, window_h, s.title.c_str());
    if (!api.IsWindowReady()) {
        std::fprintf(stderr, "raylib_backend: InitWindow(%dx%d) failed\n", window_w, window_h);
        s.open = false;
        return {1, "window init failed"};
    }

    s.frame_rgb.assign(std::size_t(s.game_width) * s.game_height * 3, 0);
    // The image borrows frame_rgb's storage, so resizing that vector means rebuilding the image,
    // as set_surface_size does.
    s.frame_image = Image{s.frame_rgb.data(), s.game_width, s.game_height, 1, kPixelFormatR8G8B8};
    s.texture = api.LoadTextureFromImage(s.frame_image);
    if (s.texture.id == 0) {
        std::fputs("raylib_backend: LoadTextureFromImage failed\n", stderr);
        api.CloseWindow();
        s.open = false;
        return {2, "streaming texture failed"};
    }
    s.texture_valid = true;
    api.SetTextureFilter(s.texture, s.linear_filter ? kFilterBilinear : kFilterPoint);
    api.SetTargetFPS(60);

    if (s.lcd || s.pixel_grid)
        load_fx_program(s, FxProgram::kLcd);
    if (s.edge_smoothing)
        load_fx_program(s, FxProgram::kMmpx);

    s.vsync_paced = true;
    const int hz = api.GetMonitorRefreshRate(api.GetCurrentMonitor());
    s.refresh_known = hz >= 1 && hz <= 1000;
    // Integer division gives 6944444 ns at 144 Hz. An unusable rate falls back to the 60 Hz
    // period.
    s.frame_period_ns = s.refresh_known ? 1000000000ull / static_cast<unsigned>(hz) : 16666666ull;
    // Zero tells present_frame_at to start its schedule from the current time.
    s.next_tick_ns = 0;
    s.audio_claimed = false;

    start_audio(s);

    // Has to wait until the window is ready, because set_fullscreen_mode otherwise records the
    // mode without applying it.
    if (config.window_mode == 1 || config.window_mode == 2)
        s.video->set_fullscreen_mode(config.window_mode);
    return {0, nullptr};
}

void RaylibBackend::close() {
    State& s = *state_;
    RaylibApi& api = *s.api;
    // First, so the device thread stops finding this State before it goes away.
    State* self = &s;
    // Clears the slot only if this State holds it, so closing a silent backend does not cut off
    // another one's sound.
    audio_owner.compare_exchange_strong(self, nullptr);
    s.audio_claimed = false;

    // Shaders and targets belong to the window's graphics context, so they go before CloseWindow.
    for (FxProgram p : {FxProgram::kLcd, FxProgram::kDither, FxProgram::kDeband, FxProgram::kMmpx})
        unload_fx_program(s, p);
    unload_render_target(s, s.mmpx_target);

    if (s.audio_active) {
        api.StopAudioStream(s.stream);
        api.UnloadAudioStream(s.stream);
        s.audio_active = false;
    }
    if (s.resampler_ready) {
        resampler_free(&s.resampler);
        s.resampler_ready = false;
    }
    if (s.audio_device_owned) {
        api.CloseAudioDevice();
        s.audio_device_owned = false;
    }

    if (s.open) {
        if (s.texture_valid) {
            api.UnloadTexture(s.texture);
            s.texture_valid = false;
        }
        unload_render_target(s, s.sharp_target);
        unload_render_target(s, s.offscreen_a);
        unload_render_target(s, s.offscreen_b);
        s.frame_rgb = {};
        // The image pointed into frame_rgb, whose contents have just been dropped.
        s.frame_image.data = nullptr;
        api.CloseWindow();
    }

    clear_input_edges(s);
    s.open = false;
    s.menu_open = false;
    s.stashed_menu = nullptr;
}

bool RaylibBackend::is_open() {
    return state_->open;
}

BackendCapabilities RaylibBackend::capabilities() {
    const State& s = *state_;
    BackendCapabilities caps;
    // The order is the index order of caps.flags. Three entries depend on the moment of the call:
    // 3 is audio, 9 more than one monitor and 11 a known refresh rate.
    const bool values[12] = {
        true,  false,          true, s.audio_active, true,
        false, false,          true, true,           s.api->GetMonitorCount() > 1,
        true,  s.refresh_known};
    for (int i = 0; i < 12; ++i)
        caps.flags[i] = values[i];
    return caps;
}

Video* RaylibBackend::video() {
    return state_->video.get();
}
Audio* RaylibBackend::audio() {
    return state_->audio.get();
}
Input* RaylibBackend::input() {
    return state_->input.get();
}
Fx* RaylibBackend::fx() {
    return state_->fx.get();
}
Overlay* RaylibBackend::overlay() {
    return state_->overlay.get();
}
Menu* RaylibBackend::menu() {
    return state_->menu.get();
}

HostFrameInput RaylibBackend::poll_frame_input() {
    return poll_backend_frame_input(*state_);
}

bool RaylibBackend::reserved_query_a() {
    return true;
}
bool RaylibBackend::reserved_query_b() {
    return true;
}

// The counters are loaded one after the other, so the pair is not a single snapshot while audio is
// running.
void RaylibBackend::audio_drop_stats(std::uint64_t* disabled, std::uint64_t* not_ready) {
    if (disabled)
        *disabled = g_audio_drops_disabled.load();
    if (not_ready)
        *not_ready = g_audio_drops_not_ready.load();
}

bool RaylibBackend::bring_to_foreground() {
    State& s = *state_;
    if (!s.open)
        return false;
    if (!s.api->IsWindowReady())
        return false;
    std::fputs("raylib_backend: already in foreground\n", stderr);
    return true;
}

} // namespace halvane
