// The machine, its backends and view, the runtime wiring and the mode split.
#include "runtime/run/machine.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gba/apu/mp2k/detect.hpp"
#include "host/ini/settings_ini.hpp"
#include "mods/mod_session.hpp"
#include "remote/touch/touch_pump.hpp"
#include "remote/ws_probe.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/bios_hle/bios_hle.hpp"
#include "runtime/bios_hle/runtime_hooks.hpp"
#include "runtime/break_check/break_state.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/config/value_parse.hpp"
#include "runtime/irq/context.hpp"
#include "runtime/run/save_load.hpp"
#include "runtime/run/view_setup.hpp"
#include "runtime/selfheal/coverage.hpp"
#include "runtime/selfheal/run_seams.hpp"
#include "runtime/state/snapshot.hpp"
#include "runtime/trace/trace.hpp"
#include "runtime/window/host_window.hpp"

namespace halvane {
namespace {

// Start of cartridge ROM, handed to bios_hle_reset_registers when the intro decision asks for a
// register reset.
constexpr std::uint32_t kRomEntry = 0x08000000;

// When env_flag yields no value the field keeps its launch setting; a variable that reads as off
// writes 0, so the environment can switch off as well as on.
void override_flag(const char* name, std::uint8_t& field) {
    if (std::optional<bool> on = env_flag(name))
        field = *on ? 1 : 0;
}

// Messages marked `always` get through quiet mode. fputs adds no line feed, so each text has to
// carry its own.
void print_messages(const LaunchConfig& c, const std::vector<RunMessage>& messages) {
    for (const RunMessage& m : messages)
        if (m.always || !c.quiet)
            std::fputs(m.text.c_str(), stderr);
}

// Translated code, or the interpreter under HALVANE_FORCE_INTERP; false ends
// the run.
bool choose_cpu_backend(const LaunchConfig& c) {
    const bool interp = env_flag("HALVANE_FORCE_INTERP").value_or(false);
    g_runtime_force_interp_active = interp ? 1 : 0;
    std::fprintf(stderr, "cpu_backend=%s\n",
                 interp ? "interpreter (HALVANE_FORCE_INTERP)" : "static-recompiled");
    // The two switches exclude each other. build_machine turns the false into exit code 1 before
    // the view, cartridge or save are set up.
    if (interp && env_flag("HALVANE_STRICT_STATIC").value_or(false)) {
        std::fputs("force_interp=REJECTED strict static mode requires the generated native "
                   "backend\n",
                   stderr);
        return false;
    }
    progress_line(c, "force_interp=%s\n", interp ? "ENABLED" : "DISABLED");
    if (interp)
        progress_line(c, "force-interp: main-thread instructions interpreted (recomp backend "
                         "disabled)\n");
    return true;
}

// The display switches the environment may set over the launch options.
void read_display_switches(LaunchConfig& c, const RunOptions& options, RunMachine& m) {
    m.ws_wip = env_flag("HALVANE_WS_WIP").value_or(false);
    // When the mods choose the view, HALVANE_RESIZE_VIEW is not consulted.
    if (!options.view_from_mods)
        override_flag("HALVANE_RESIZE_VIEW", c.resize_view);
    override_flag("HALVANE_TOUCH_EMULATION", c.touch_emulation);
    override_flag("HALVANE_VIEW_DENSITY", c.view_density);
    if (const char* port = std::getenv("HALVANE_TCP_OBSERVE")) {
        std::uint64_t value = 0;
        // The first digit must be 1 to 9, which rules out an empty string, a sign and leading
        // zeros: "8080" is taken, while "080", "+80" and "70000" leave observe_port as it was.
        const bool decimal = port[0] >= '1' && port[0] <= '9' &&
                             std::strspn(port, "0123456789") == std::strlen(port);
        if (decimal && parse_u64_value(port, value) && value <= 65535)
            c.observe_port = static_cast<std::int32_t>(value);
    }
    if (const char* zoom = std::getenv("HALVANE_VIEW_ZOOM")) {
        float value = 0.0f;
        // Both ends are included, and a NaN fails the compares, so a bad value keeps the launch
        // zoom.
        if (parse_float_value(zoom, value) && value >= 0.25f && value <= 4.0f)
            c.view_zoom = value;
    }
}

// The view: its density, mode and width, and the margins the picture chip
// widens the frame by.
void set_up_view(RunMachine& m, LaunchConfig& c, const RunOptions& options) {
    ViewInputs in;
    in.config = &c;
    in.options = &options;
    in.settings = &m.settings;
    in.env_view_width = std::getenv("HALVANE_VIEW_WIDTH");
    in.env_widescreen = std::getenv("HALVANE_WIDESCREEN");
    in.ws_wip = m.ws_wip;
    // The mods are asked only when they decide the view; otherwise both fields keep their
    // defaults.
    if (options.view_from_mods) {
        in.mods_widescreen = gba_mod_widescreen();
        in.mods_view_width = gba_mod_view_width();
    }
    const ViewDecision d = decide_view(in);
    print_messages(c, d.messages);
    m.view.density = d.density;
    m.view.resize_driven = d.resize_driven;
    m.view.view_mode = d.view_mode;
    m.view.adaptive_width = d.adaptive_width;
    // Keeps a pointer to the options, which must stay alive as long as this state is used.
    m.view_mode = ViewModeState{&options, d.view_mode, 0};

    gba::GbaPpu& ppu = *m.ppu;
    // From here on the margins are read back from the picture chip, not from the decision, so the
    // published values, the config and the message agree with what the chip really uses.
    ppu.set_margins(d.left, d.right, 0, 0);
    gba::ppu_publish_view_margins(ppu.margin_left, ppu.margin_right);
    // Replaces the requested width, so later readers of the config see the effective one.
    c.view_width = static_cast<std::int32_t>(ppu.frame_width());
    m.view.widened = ppu.margin_left != 0 || ppu.margin_right != 0;
    if (!m.view.widened)
        return;
    // Reached only with a margin on at least one side: an unwidened view returns above without
    // calling the game.
    if (options.view_margins_changed != nullptr)
        options.view_margins_changed(ppu.margin_left, ppu.margin_right);
    m.view.extended_view = true;
    if ((ppu.margin_left != 0 || ppu.margin_right != 0) && !c.quiet)
        std::fprintf(stderr,
                     "[halvane:runtime] extended view ON: requested=%dx160 effective=%ux%u "
                     "margins=%u/%u; %s\n",
                     d.request, ppu.frame_width(), ppu.frame_height(), ppu.margin_left,
                     ppu.margin_right,
                     options.view_from_mods ? "disable the game's view mod for the faithful view"
                                            : "set --view-width 240 for the faithful view");
}

// The cartridge: the ROM and the devices behind it (block remap, GPIO port
// with the clock, gyro and solar sensor).
void attach_cartridge(RunMachine& m, RunStart& run, const RunOptions& options) {
    gba::GbaBus& bus = *m.bus;
    // The environment can only add the sensor: HALVANE_SOLAR=0 does not remove one the game
    // declares.
    const bool solar = options.solar_present || env_flag("HALVANE_SOLAR").value_or(false);
    // The bus borrows the ROM bytes, so run.rom must neither be resized nor go away while the
    // machine lives.
    bus.rom = run.rom.data();
    bus.rom_size = run.rom.size();
    bus.rom_remap.configure(run.rom.data(), run.rom.size());
    bus.rtc.detect(run.rom.data(), run.rom.size());
    // Each device is set up before the port gets its address, and is attached whatever the
    // detection found.
    bus.gpio.attach(&bus.rtc);
    bus.gyro.setup(run.rom.data(), run.rom.size());
    bus.gpio.attach(&bus.gyro);
    bus.solar.setup(solar);
    bus.gpio.attach(&bus.solar);
    // Reads bus.audio_shadow, which build_machine has to copy from the launch options before this
    // call.
    bus.apu.arm_mp2k_shadow(gba::mp2k_detect(run.rom.data(), run.rom.size()), run.rom.data(),
                            run.rom.size(), bus.ewram, gba::kEwramSize, bus.iwram, gba::kIwramSize,
                            bus.audio_shadow != 0);
    if (bus.rom_remap.enabled)
        progress_line(run.config,
                      "matrix_mapper=active physical_size=%zu aperture=%zu "
                      "page_size=%zu\n",
                      run.rom.size(), std::size_t{8192}, std::size_t{512});

    // These solar globals outlive a machine, so each one sets them anew rather than inherit an
    // earlier run's.
    g_solar_override_index = -1;
    if (solar) {
        g_solar_level_provider = options.solar_level;
        bus.solar.level_source = solar_level_source;
    } else {
        g_solar_level_provider = nullptr;
    }
}

// The registers of a CPU just out of reset.
void power_on_cpu() {
    g_cpu = GbaCpuState{};
    // Supervisor mode (0x13) in ARM state with IRQ and FIQ masked (0xC0).
    g_cpu.cpsr = 0xD3;
    // The live R13 has to match the Supervisor bank below, as that is the mode the CPU starts in.
    g_cpu.R[13] = 0x03007FE0;
    g_cpu.r13_bank[0] = 0x03007F00; // User/System
    g_cpu.r13_bank[2] = 0x03007FA0; // IRQ
    g_cpu.r13_bank[3] = 0x03007FE0; // Supervisor
    g_cpu.R[15] = 0;
}

// Needs both the bus and the picture chip. The registers are set last among the CPU steps, so
// anything that changes the start state, such as skipping the intro, must come after this call.
void attach_runtime(RunMachine& m) {
    runtime_attach_bus(m.bus.get());
    runtime_attach_ppu(m.ppu.get());
    runtime_call_stack_attach(m.bus.get());
    runtime_trace_init();
    m.runtime_attached = true;
    power_on_cpu();
    coverage_reset();
}

// The game's touch handler runs once per VBlank on the guest's thread; its keys
// reach the keypad through the IO block's automation keys.
void install_touch(RunMachine& m, const LaunchConfig& c, const RunOptions& options) {
    TouchState::instance().set_claims(options.touch_claims);
    // Uses the chip's frame, so the margins from set_up_view must already be in place.
    if (host_window_current() == nullptr)
        touch_set_view_geometry(*m.ppu);
    // m.input_replay is copied here and must be final by now. The lambda looks the window up when
    // called, so one opened later still counts.
    TouchOverlayHook hook{m.ppu.get(), &m.bus->io, m.input_replay, options.touch_handler, [] {
                              HostWindow* w = host_window_current();
                              return w != nullptr && host_window_pad_visible(*w);
                          }};
    // The hook is captured by value and outlives this function, but it points at the chip and the
    // IO block; the destructor clears it before they are freed.
    runtime_set_vblank_hook([hook] { touch_overlay_frame(hook); });
    progress_line(c, "touch_policy=ENABLED claims=0x%x%s\n", options.touch_claims,
                  m.input_replay ? " (suspended: input replay)" : "");
}

} // namespace

// Also cleans up after a build that stopped half way, which is why the two flags guard their
// parts. The body runs before the members are destroyed, so the bus and the chip are still alive
// while the runtime lets go of them.
RunMachine::~RunMachine() {
    if (self_heal_started)
        self_heal_shutdown();
    // The template holds addresses inside this machine, which would dangle once it is gone.
    snapshot_sources_template() = SnapshotSources{};
    if (runtime_attached) {
        runtime_set_line_hook({});
        runtime_set_vblank_hook({});
        runtime_call_stack_detach();
        runtime_attach_ppu(nullptr);
        runtime_attach_bus(nullptr);
    }
    g_solar_level_provider = nullptr;
}

// The order matters: environment switches are settled before the code that reads them, the view
// and cartridge come before the runtime, and the hooks come last. On an early exit code the
// caller's RunMachine undoes the finished part in its destructor.
std::optional<int> build_machine(RunMachine& m, RunStart& run, const RunOptions& options) {
    LaunchConfig& c = run.config;

    m.bus = std::make_unique<gba::GbaBus>();
    m.ppu = std::make_unique<gba::GbaPpu>();
    // Borrowed like the ROM, so `run` must outlive the machine.
    m.bus->bios = &run.bios;
    m.bus->audio_shadow = c.audio_shadow;
    // State loads into the live run reach this machine from now on.
    SnapshotSources& sources = snapshot_sources_template();
    // Cleared first, so a source not named below cannot keep a pointer from an earlier machine.
    sources = SnapshotSources{};
    sources.bus = m.bus.get();
    sources.ppu = m.ppu.get();
    // Points into the string itself, so run.rom_sha1 must not change while the sources are in use.
    sources.rom_sha1 = run.rom_sha1.c_str();
    sources.steps = &m.counters.steps;
    sources.cycles = &m.counters.cycles;
    sources.presented_frame = &m.presented_frame;

    override_flag("HALVANE_BIOS_HLE", c.bios_hle);
    override_flag("HALVANE_BIOS_HLE_KEEP_INTRO", c.bios_hle_keep_intro);
    if (std::optional<bool> skip = env_flag("HALVANE_BIOS_SKIP_INTRO"))
        c.bios_skip_intro = *skip ? 1 : 0;
    bios_hle_set_mode(c.bios_hle);
    // Prints the mode read back after the call above, not the one requested.
    progress_line(c, "bios_backend=%s\n", bios_backend_name(bios_hle_mode()));

    if (!choose_cpu_backend(c))
        return 1;
    read_display_switches(c, options, m);
    // The player's stored choices; the launch options that the command line
    // set beat them where both are read.
    m.config_dir = directory_of_program(run.program_path);
    // Reset to the defaults before the file is read over them.
    m.settings = UserSettings{};
    load_settings_ini(m.config_dir.c_str(), m.settings);
    set_up_view(m, c, options);
    attach_cartridge(m, run, options);
    // A value here is already the run's exit code and is passed on as it is.
    if (std::optional<int> failed = configure_save(*m.bus, run))
        return failed;

    m.bus->io.ppu = m.ppu.get();
    m.bus->io.dma_bus = m.bus.get();
    attach_runtime(m);

    const IntroDecision intro = decide_intro(c.bios_skip_intro, bios_hle_mode() == 1,
                                             c.bios_hle_keep_intro, !c.load_state.empty());
    // Has to follow attach_runtime, whose power_on_cpu would otherwise wipe these registers.
    if (intro.reset_registers)
        bios_hle_reset_registers(kRomEntry);
    if (intro.print_line)
        progress_line(c, "%s", intro.line.c_str());

    coverage_set_identity(run.header.title, run.header.game_code, run.rom_sha1);
    self_heal_init("tovish_cache", run.rom_sha1, run.bios);
    // From now on the destructor must shut self-heal down.
    m.self_heal_started = true;
    ws_probe_arm();
    if (m.ws_wip)
        ws_sidecar_arm();

    // Assigned in place, because the snapshot sources hold the addresses of its steps and cycles.
    m.counters = CoreSliceContext{};
    start_wram_trace(m.wram_trace, *m.bus);
    if (options.frame_hook != nullptr) {
        const GameFrameHookContext hook{&options, m.ppu.get(), m.bus.get()};
        runtime_set_line_hook([hook] { call_game_frame_hook(hook); });
        // Called once directly as well, so the game's hook runs before the first line does.
        call_game_frame_hook(hook);
    }
    const char* replay = std::getenv("HALVANE_INPUT_REPLAY");
    // Only notes that a replay is asked for; no trace is opened here, and an empty variable counts
    // as none. It must precede install_touch, which copies the flag.
    m.input_replay = replay != nullptr && replay[0] != '\0';
    if (options.touch_handler != nullptr)
        install_touch(m, c, options);
    return std::nullopt;
}

} // namespace halvane
