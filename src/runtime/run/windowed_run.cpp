/*
 * Runs the game in a host window: opens and configures it, wires the parts of one WindowedRun
 * together by pointer, and shows frames until shutdown. open_windowed_run must succeed first,
 * since it fills the service and present contexts that the hooks, the loop step and the paused
 * step use. Those contexts point into the WindowedRun and the LocalRun, so both must stay at their
 * addresses while frames are shown. At the end close_windowed_run stops the observe server and
 * closes the window, and release_windowed_run then stops the pacer and destroys the window object.
 */
#include "runtime/run/windowed_run.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"
#include "runtime/break_check/break_state.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/run/game_callbacks.hpp"
#include "runtime/run/local_run.hpp"
#include "runtime/run/window_rule.hpp"

namespace halvane {
namespace {

// Loop steps without a new frame before the host is serviced anyway. Without this limit a guest
// that completes no frame would get no service from the loop.
constexpr std::uint32_t kSlicesPerService = 512;

std::int32_t menu_view_get(void* ctx) {
    return view_mode_get(static_cast<ViewModeState*>(ctx));
}

void menu_view_set(void* ctx, std::int32_t mode) {
    view_mode_set(static_cast<ViewModeState*>(ctx), mode);
}

// Each display setting from the launch options when they set it, else the
// player's stored choice.
void configure_display(HostWindow& w, const LaunchConfig& c, const UserSettings& s,
                       const RunOptions& o, const std::string& config_dir) {
    host_window_set_frame_blend(w, c.frame_blend_set ? c.frame_blend != 0 : s.frame_blend != 0.0f);
    host_window_set_frame_interp(w, c.frame_interp_set ? c.frame_interp != 0 : s.frame_interp != 0);
    host_window_configure(w, config_dir.c_str(), o.assist_default != 0, o.fast_forward_default);
    // Only a stored mode of 2 or more is applied here; configure_window_state sets the mode again
    // afterwards, and there the launch option wins.
    if (s.fullscreen >= 2)
        host_window_set_fullscreen_mode(w, s.fullscreen);
    host_window_set_lcd_shader(w, c.lcd_shader_set ? c.lcd_shader != 0 : s.lcd_shader != 0);
    host_window_set_lcd_boost(w, c.lcd_boost_set ? c.lcd_boost : s.lcd_boost);
    host_window_set_lcd_dither(w, c.lcd_dither_set ? c.lcd_dither : s.lcd_dither);
    host_window_set_lcd_deband(w, c.lcd_deband_set ? c.lcd_deband : s.lcd_deband);
    host_window_set_pixel_grid(w, s.lcd_border != 0);
    host_window_set_grid_alpha(w, s.lcd_grid_alpha);
    host_window_set_edge_smoothing(w, s.edge_smoothing != 0);
    // A launch option for this filter already went into host_window_open, so only the stored
    // choice is left to apply.
    if (!c.sharp_filter_set)
        host_window_set_sharp_scaling(w, s.sharp_filter != 0);
    host_window_set_pad_scale(w, c.touch_pad_scale);
    host_window_set_touch_policy(w, o.touch_handler != nullptr, o.touch_claims, o.touch_pad_mode,
                                 c.touch_emulation != 0, o.touch_extra);
    host_window_load_touch_settings(w, config_dir.c_str());
}

void configure_window_state(HostWindow& w, const LaunchConfig& c, const UserSettings& s,
                            const RunOptions& o) {
    host_window_set_fullscreen_mode(w, c.fullscreen_set ? c.fullscreen : s.fullscreen);
    host_window_set_volume(w, c.volume_set ? static_cast<int>(c.volume) : s.volume);
    // The option can only turn the display on: with show_fps at 0 the stored choice decides.
    host_window_set_show_fps(w, o.show_fps != 0 ? true : s.show_fps != 0);
    if (!c.linear_filter_set)
        host_window_set_linear_filter(w, s.linear_filter != 0);
    // The window takes a relative step, so the stored scale becomes a difference: stored 4 with
    // the window at 3 steps by 1, and an equal scale steps by 0.
    if (!c.scale_set)
        host_window_step_window_scale(w, s.scale - host_window_window_scale(w));
    host_window_set_audio_enabled(w, s.audio_enabled != 0);
}

void set_up_menu(WindowedRun& w, RunMachine& m, const RunOptions& o) {
    MenuModel& menu = w.menu;
    reset_menu_model(menu, m.settings.state_slot);
    WindowBackend* backend = host_window_backend(*w.window);
    // Without a backend there is no menu, and the persistence callback below stays unset.
    w.service.menu_available = backend != nullptr && backend->capabilities().flags[8];
    if (w.service.menu_available) {
        w.persist.settings = &m.settings;
        w.persist.menu = &menu;
        w.persist.config_dir = m.config_dir;
        w.persist.current_view_width = &m.view.adaptive_width;
        w.persist.view_mode = &m.view_mode;
        // The model holds one change callback and persist_user_settings takes it, so the caller's
        // own callback is handed over in the persist context.
        w.persist.next_on_changed = o.menu_apply;
        w.persist.next_on_changed_context = o.menu_apply_context;
        menu.on_changed = persist_user_settings;
        menu.on_changed_ctx = &w.persist;
        if (o.menu_extend != nullptr) {
            menu.extend = o.menu_extend;
            menu.extend_ctx = o.menu_extend_context;
        }
    }
    // The view choice needs both the opt-in and a maximum width above 240, the console's native
    // screen width; exactly 240 leaves it off.
    menu.view_available = o.extended_view_opt_in != 0 && o.max_resize_width > 240 ? 1 : 0;
    menu.get_view = menu_view_get;
    menu.set_view = menu_view_set;
    menu.view_ctx = &m.view_mode;
}

void set_up_service(WindowedRun& w, LocalRun& local, const RunOptions& o) {
    RunMachine& m = local.machine;
    HostFrameService& s = w.service;
    w.flush = BatterySaveFlush{m.bus.get(), &local.run.config, {}};
    s.config = &local.run.config;
    s.options = &o;
    s.window = w.window.get();
    s.menu = &w.menu;
    s.menu_backend = host_window_backend(*w.window);
    s.bus = m.bus.get();
    s.ppu = m.ppu.get();
    // open_windowed_run starts the pacer before it calls set_up_service, so this pointer is set
    // there; null stands for no running pacer.
    s.pacer = w.pacer_running ? &w.pacer : nullptr;
    s.flush = &w.flush;
    s.input = &local.input;
    s.observe = &w.observe;
    s.presented_frame = &m.presented_frame;
    s.stop = &local.stop;
    s.terminated_with_suspend = &local.terminated_with_suspend;
    s.gyro_factor = local.run.gyro_calibration;
    s.rewind = make_rewind_ring(o.rewind_seconds, o.rewind_interval);
    // Kept within 2 to 10: a window value of 1 becomes 2, and 20 becomes 10.
    s.fast_forward_multiplier = std::clamp(host_window_fast_forward_multiplier(*w.window), 2, 10);
}

void set_up_view_and_present(WindowedRun& w, LocalRun& local, const RunOptions& o) {
    RunMachine& m = local.machine;
    ResizeView& v = w.view;
    v.request = &m.view_mode;
    v.window = w.window.get();
    v.options = &o;
    v.fixed_width = &m.view.adaptive_width;
    v.adaptive = &m.view.resize_driven;
    v.density = m.view.density;
    v.config = &local.run.config;
    v.ppu = m.ppu.get();
    v.bus = m.bus.get();
    v.frame = &w.frame;
    v.touch_has_window = true;
    // Start-up already told the game of a widened view.
    v.margins_notified = m.view.widened;

    PresentContext& p = w.present;
    p.ppu = m.ppu.get();
    p.bus = m.bus.get();
    p.presented = &m.presented_frame;
    p.phases = &local.phase_ring; // dumped as CSV at shutdown
    p.fast_forward = &w.service.fast_forward_active;
    p.fast_forward_multiplier = &w.service.fast_forward_multiplier;
    p.interp_have_previous = &w.service.interp_have_previous;
    p.view = &w.view;
    p.frame = &w.frame;
    p.window = w.window.get();
    p.dumps = &local.dumps;
    p.frames_presented = &local.frames_presented;
    p.config = &local.run.config;
    p.stop = &local.stop;
    // On a first open the pacer has not started yet, so this is null until open_windowed_run sets
    // it after the start.
    p.pacer = w.pacer_running ? &w.pacer : nullptr;
    p.replay = &local.input.replay;
    // The callback keeps the address of the service, not a copy, so it sees what set_up_service
    // fills in later and must not run before that.
    HostFrameService* service = &w.service;
    p.frame_service = [service] { host_frame_service(*service); };
}

} // namespace

void reset_menu_model(MenuModel& menu, std::int32_t state_slot) {
    // This drops callbacks and contexts as well, so set_up_menu resets the model before it wires
    // them.
    menu = MenuModel{};
    for (MenuItem& item : menu.items) {
        item.kind = MenuItemKind::None;
        item.enabled = 1;
        item.visible = 1;
        item.step = 1.0f;
    }
    menu.menu_alpha = 1.0f;
    menu.prev_keys = 0x3FF;
    // Slots run from 1 to 9: a stored 0 becomes 1, and 12 becomes 9.
    menu.save_slot = std::clamp(state_slot, 1, 9);
}

// The order matters: the window is opened before it is configured, the geometry is settled before
// the frame buffer is sized, and the pacer runs before the service takes its pointer. Both failure
// returns come before any of that wiring.
bool open_windowed_run(WindowedRun& w, LocalRun& local, const RunOptions& o) {
    RunMachine& m = local.machine;
    LaunchConfig& c = local.run.config;
    gba::GbaPpu& ppu = *m.ppu;
    HostWindow& window = *w.window;
    if (!host_window_available()) {
        runtime_error_line("--window requested but no window backend is available in this build");
        return false;
    }
    const char* title = o.title.empty() ? "halvane" : o.title.c_str();
    if (!host_window_open(window, c.scale, static_cast<int>(ppu.frame_width()),
                          static_cast<int>(ppu.frame_height()), title,
                          c.screen.empty() ? nullptr : c.screen.c_str(), c.linear_filter != 0,
                          c.sharp_filter != 0, m.view.resize_driven, o.backend_flag != 0))
        return false;
    configure_display(window, c, m.settings, o, m.config_dir);
    host_window_set_overlay_draw(window, o.overlay_draw);
    host_window_set_view_margins(
        window, static_cast<int>(ppu.margin_left), static_cast<int>(ppu.margin_right),
        static_cast<int>(ppu.margin_top), static_cast<int>(ppu.margin_bottom));
    if (c.observe_port > 0) {
        // The hooks are filled before the server starts, so it has them from its first request.
        // The start's result is dropped, and the run goes on either way.
        fill_observe_hooks(w.observe_run.hooks, m, o, &w.observe, window_frame_copy(&window));
        (void)start_observe_server(w.observe_run, c.observe_port);
    }
    configure_window_state(window, c, m.settings, o);

    set_up_view_and_present(w, local, o);
    update_view_geometry(w.view);
    // Sized after the geometry update, so the buffer matches the byte count the PPU reports now;
    // new bytes are zero.
    if (w.frame.size() != ppu.frame_bytes())
        w.frame.resize(ppu.frame_bytes(), 0);
    // A pacer left running by an earlier open is stopped before it is started again.
    if (w.pacer_running)
        w.pacer.stop();
    w.pacer.start(FramePacer::kGbaFrameHz);
    w.pacer_running = true;
    w.present.pacer = &w.pacer;

    set_up_menu(w, m, o);
    set_up_service(w, local, o);
    return true;
}

void install_windowed_hooks(WindowedRun& w, bool present_in_place) {
    HostWindow* window = w.window.get();
    runtime_set_pump_hook([window] { (void)window; });
    // Without the callback below, finished frames are shown from windowed_loop_frame.
    if (!present_in_place)
        return;
    std::fputs("[halvane:runtime] present-in-place ON (frame-boundary resume misses eliminated "
               "structurally; HALVANE_PRESENT_IN_PLACE=0 to disable)\n",
               stderr);
    PresentContext* present = &w.present;
    runtime_set_present_callback([present] { return present_frame_callback(*present); });
}

void windowed_paused_step(WindowedRun& w) {
    host_frame_service(w.service);
    const gba::GbaPpu& ppu = *w.present.ppu;
    // The picture is shown again only while the buffer fits the PPU's current frame size;
    // otherwise the dimensions passed along would not describe the data.
    if (w.frame.size() == ppu.frame_bytes())
        host_window_present(*w.window, w.frame.data(), static_cast<int>(ppu.frame_width()),
                            static_cast<int>(ppu.frame_height()), false);
    timespec nap{0, 10'000'000};
    // The nap lasts 10 ms. nanosleep writes the remaining time back into nap, so a signal after 4
    // ms leaves about 6 ms to sleep; any other error ends the wait.
    while (::nanosleep(&nap, &nap) != 0 && errno == EINTR) {
    }
}

void windowed_loop_frame(WindowedRun& w, LocalRun& local) {
    const gba::GbaPpu& ppu = *local.machine.ppu;
    // Equal counts mean that the newest frame was already shown, perhaps by the present-in-place
    // callback, or that the core step finished none.
    if (ppu.frame_count == *w.present.presented) {
        if (++w.slices_without_frame >= kSlicesPerService) {
            host_frame_service(w.service);
            w.slices_without_frame = 0;
        }
        return;
    }
    present_frame_callback(w.present, true);
    // Only a service call or a frame shown here restarts the count; one shown in place does not,
    // so the service also runs from this loop at intervals.
    w.slices_without_frame = 0;
}

void close_windowed_run(WindowedRun& w) {
    // The server reads the window's picture: it stops first.
    observe_server_stop(w.observe_run);
    host_window_close(*w.window);
}

void release_windowed_run(WindowedRun& w) {
    if (w.pacer_running) {
        w.pacer.stop();
        w.pacer_running = false;
    }
    // Both contexts lose the pacer here, but they keep the raw window address, so no frame or
    // paused step may follow the reset below.
    w.service.pacer = nullptr;
    w.present.pacer = nullptr;
    w.window.reset();
}

// Speaks only for the loop in the run driver; host_window_available answers for the backend.
bool windowed_run_available() {
    return true;
}

} // namespace halvane
