// The start of a run: the settings, the BIOS and ROM files and their checks,
// the netplay hand-off and the mods.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <sys/stat.h>

#include "gba/bus/bus.hpp"
#include "gba/digest/sha1.hpp"
#include "gba/ppu/compose_wide.hpp"
#include "mods/mod_session.hpp"
#include "platform/printable.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/config/command_line.hpp"
#include "runtime/config/game_config.hpp"
#include "runtime/files/file_check.hpp"
#include "runtime/files/file_paths.hpp"
#include "runtime/files/file_read.hpp"
#include "runtime/files/file_requests.hpp"
#include "runtime/run/run_state.hpp"
#include "runtime/run/window_rule.hpp"
#include "runtime/window/host_window.hpp"

namespace halvane {
namespace {

// Both bounds are inclusive: 192 bytes and 67108864 bytes (64 << 20) still pass.
constexpr std::uint64_t kMinRomSize = 192;
constexpr std::uint64_t kMaxRomSize = 64ull << 20;
constexpr const char kNetplayRequirement[] =
    "netplay requires this build's original ROM and the quillrom BIOS (the build default; every "
    "linked machine must run identical BIOS bytes)";

// These hooks are process-wide, so a second run in the same process would otherwise start with
// those of the run before it.
void reset_process_hooks() {
    gba::g_rom_read16_hook = nullptr;
    gba::g_rom_read32_hook = nullptr;
    gba::ppu_reset_wide_hooks();
    g_runtime_fn_entry_hook = nullptr;
    g_runtime_read_hook = nullptr;
}

// True for an entry of whatever kind, a directory included. A stat that fails for another reason,
// such as a parent directory that may not be searched, also gives false.
bool path_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

void netplay_error(const std::string& text) {
    std::fprintf(stderr, "[halvane:netplay] %s\n", text.c_str());
}

// A netplay run: the link runs the game once the ROM and BIOS are the ones
// the build was made for.
int hand_over_to_netplay(RunStart& run, const RunOptions& options) {
    // Needs options.netplay to be non-null. run.netplay, which guards the call, is set only when
    // it is.
    NetplayLink& link = *options.netplay;
    const LaunchConfig& c = run.config;
    // The ROM is held against the hash in options, not c.rom_sha1, because that one may since have
    // been changed by the settings. A build that names no ROM hash cannot start netplay at all.
    if (!link.run || options.rom_sha1.empty() ||
        run.rom_sha1 != config_lowercase(options.rom_sha1) ||
        run.bios.sha1_hex != builtin_bios_sha1()) {
        netplay_error(kNetplayRequirement);
        return 1;
    }
    NetplayConfig n;
    // Without a frame setting, n.frame_limit keeps its default. A setting of 0 or less is refused
    // here and not taken as "no limit".
    if (c.frames_set) {
        if (c.frames < 1) {
            netplay_error("invalid netplay frame limit");
            return 1;
        }
        n.frame_limit = c.frames;
    }
    std::string error;
    // The same resolution configure_save makes for an ordinary run, so the type and size settings
    // and HALVANE_SAVE_TYPE count here too.
    if (!resolve_save_config(run.header.save_type, c.save_type, c.save_type_set, c.save_size,
                             std::getenv("HALVANE_SAVE_TYPE"), &n.save, &error)) {
        netplay_error(error);
        return 1;
    }
    // Both pointers borrow from run, so run must outlive the use the link makes of them.
    n.bios = &run.bios;
    n.rom = &run.rom;
    n.rom_sha1 = c.rom_sha1;
    n.title = options.title.empty() ? "GBA" : options.title;
    n.lcd_profile = c.screen;
    // The default puts the save beside the ROM: "/games/a.gba" gives "/games/a.sav". c.save_path
    // itself is left as it was.
    n.save_path = !c.save_path.empty()
                      ? c.save_path
                      : std::filesystem::path(c.rom_path).replace_extension(".sav").string();
    n.exe_dir = directory_of_program(run.program_path);
    n.rom_path = c.rom_path;
    n.bios_path = c.bios_path;
    n.scale = c.scale;
    n.fullscreen = c.fullscreen;
    n.volume = c.volume;
    n.linear_filter = c.linear_filter;
    n.sharp_filter = c.sharp_filter;
    n.show_fps = options.show_fps;
    n.affine_filter = c.affine_filter;
    return link.run(link, n);
}

} // namespace

// "/opt/halvane" gives "/opt", "/halvane" gives "/" and a bare "halvane" gives ".", so the result
// is never empty and can be joined with a file name.
std::string directory_of_program(const std::string& program_path) {
    const std::size_t slash = program_path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : program_path.substr(0, slash);
}

// Returns an exit code when the run ends here and nullopt when it may go on. Later steps build on
// earlier ones: the settings name the files, the files must pass their checks before the header is
// parsed, and only then does the run go to netplay or to the mods.
std::optional<int> run_start_up(RunStart& run, int argc, const char* const* argv,
                                const RunOptions& options) {
    LaunchConfig& c = run.config;
    run.program_path = argc > 0 && argv[0] != nullptr ? argv[0] : "";
    reset_process_hooks();

    // Starting from a fresh LaunchConfig drops whatever an earlier start left in run. The values
    // of the build go in first, so that the config file and the command line, handled after them,
    // can replace them.
    c = LaunchConfig{};
    c.config_path = "game.toml";
    c.bios_sha1 = builtin_bios_sha1();
    if (!options.title.empty())
        c.title = options.title;
    if (!options.rom_sha1.empty())
        c.rom_sha1 = config_lowercase(options.rom_sha1);
    // Zero stands for "no checksum given" and leaves the default in place.
    if (options.rom_crc32 != 0)
        c.rom_crc32 = options.rom_crc32;

    // The config path has to be known before the config is looked for, so the arguments are
    // scanned for it here and parsed in full only afterwards.
    scan_config_path(argc, argv, c);
    std::string error;
    // A failure counts only if something exists at config_path. Without a config file the run goes
    // on with the values set so far.
    if (!locate_game_config(c, &error) && path_exists(c.config_path)) {
        runtime_error_line("%s", error.c_str());
        return 1;
    }
    if (!parse_command_line(argc, argv, c, &error)) {
        runtime_error_line("%s", error.c_str());
        return 1;
    }

    // NaN, infinity, zero and negative values all become 1.0, which leaves the user's sensitivity
    // unchanged when the two are multiplied.
    run.gyro_calibration =
        std::isfinite(options.gyro_calibration) && options.gyro_calibration > 0.0f
            ? options.gyro_calibration
            : 1.0f;
    if (options.log_gyro_calibration && run.gyro_calibration != 1.0f)
        std::printf("gyro_sensitivity: user=%.2fx calibration=%.2f effective=%.2fx\n",
                    c.gyro_sensitivity, run.gyro_calibration,
                    c.gyro_sensitivity * run.gyro_calibration);

    run.netplay = options.netplay != nullptr && options.netplay->active;
    // Netplay starts with the filter off whatever the setting says; the setting itself still
    // travels to the link in n.affine_filter.
    gba::g_ppu_affine_filter_enabled = run.netplay ? 0 : c.affine_filter;

    // When the mods decide the view, the configured value is dropped here. run_start_up_mods sets
    // it again once they are active, so it stays 0 if no catalogue was loaded.
    if (options.view_from_mods)
        c.resize_view = 0;
    if (!options.game_id.empty() && !run.netplay) {
        const std::string mods_dir = join_dir_file(directory_of_program(run.program_path), "mods");
        // The hash passed is the expected one, as the ROM has not been read yet. A failure is
        // reported but does not end the run: mods_loaded stays false and run_start_up_mods then
        // returns at once.
        run.mods_loaded = load_mod_catalog(mods_dir, options.game_id, c.rom_sha1, &error);
        if (!run.mods_loaded)
            runtime_error_line("mods unavailable: %s", error.c_str());
    }

    FileCheckResult bios = choose_and_verify_file(
        c.bios_path, bios_file_request(c, builtin_bios_sha1()), run.program_path, false);
    if (!bios.ok) {
        runtime_error_line("BIOS resolution failed: %s", bios.error.c_str());
        return 1;
    }
    c.bios_path = bios.path;
    if (!bios.warning.empty())
        runtime_error_line("%s", bios.warning.c_str());
    bios = FileCheckResult{};

    // The hash may come from the build or the settings. With none there would be nothing to
    // compare the ROM with, so the run stops before a ROM is chosen.
    if (c.rom_sha1.empty()) {
        runtime_error_line("missing expected ROM SHA-1; refusing to launch (per-game TOML must "
                           "set [rom].sha1)");
        return 1;
    }

    FileCheckResult rom =
        choose_and_verify_file(c.rom_path, rom_file_request(c), run.program_path, false);
    if (!rom.ok) {
        runtime_error_line("ROM resolution failed: %s", rom.error.c_str());
        return 1;
    }
    c.rom_path = rom.path;
    rom = FileCheckResult{};

    apply_default_window(
        default_window_rule(c, run.netplay, host_window_available() && windowed_run_available()),
        c);

    if (!run.bios.load(c.bios_path, "", &error)) {
        runtime_error_line("%s", error.c_str());
        return 1;
    }
    if (!read_whole_file(c.rom_path, run.rom, &error)) {
        runtime_error_line("%s", error.c_str());
        return 1;
    }
    if (run.rom.size() < kMinRomSize || run.rom.size() > kMaxRomSize) {
        runtime_error_line("invalid ROM size: %zu bytes", run.rom.size());
        return 1;
    }

    // Hashing the bytes in memory ties the check to what will really run, even if the file changed
    // after choose_and_verify_file looked at it. The expected hash is lowered first because the
    // comparison is exact and a setting may use capitals.
    run.rom_sha1 = gba::sha1_hex(gba::sha1_compute(run.rom.data(), run.rom.size()));
    if (run.rom_sha1 != config_lowercase(c.rom_sha1)) {
        runtime_error_line("ROM SHA-1 mismatch: got %s expected %s", run.rom_sha1.c_str(),
                           c.rom_sha1.c_str());
        return 1;
    }

    run.header = gba::parse_rom_header(run.rom.data(), run.rom.size());
    if (!run.header.ok) {
        runtime_error_line("invalid ROM header: %s", run.header.error.c_str());
        return 1;
    }

    // The hand-over waits until here because it needs the BIOS, the ROM, its hash and the save
    // type from the header. It yields an exit code in every case, so a netplay start never reaches
    // the mods.
    if (run.netplay)
        return hand_over_to_netplay(run, options);

    progress_line(c, "bios_loaded sha1=%s size=%zu\n", run.bios.sha1_hex.c_str(),
                  static_cast<std::size_t>(gba::BiosImage::kSize));
    progress_line(c,
                  "rom_loaded sha1=%s size=%zu title=\"%s\" code=%s entry=0x%08x save=%s "
                  "signature=%s\n",
                  run.rom_sha1.c_str(), run.rom.size(),
                  platform::printable(run.header.title).c_str(),
                  platform::printable(run.header.game_code).c_str(), run.header.entry_target,
                  gba::save_type_name(run.header.save_type),
                  platform::printable(run.header.save_marker).c_str());

    return run_start_up_mods(run, options);
}

// Applies the selected mods first, then activates their code, and reads the widescreen choice
// last. A run without a loaded catalogue passes straight through with nullopt.
std::optional<int> run_start_up_mods(RunStart& run, const RunOptions& options) {
    if (!run.mods_loaded)
        return std::nullopt;
    LaunchConfig& c = run.config;
    std::string error;
    if (!mods_apply(c.rom_path, &error)) {
        runtime_error_line("cannot launch with selected mods: %s", error.c_str());
        // Nothing else shows the diagnostics, so name what to resolve.
        if (error == kModConflictsMessage) {
            for (const ModDiagnostic& d : mod_catalog().resolution.diagnostics)
                runtime_error_line("mod conflict: %s/%s %s: %s", d.package_id.c_str(),
                                   d.feature_id.c_str(), d.claim.c_str(), d.message.c_str());
        }
        return 1;
    }
    // A plugin is compiled-in code, but its failure is still the selected
    // mods' failure, not a crash of the run.
    try {
        mod_runtime_activate();
    } catch (const std::exception& e) {
        error = e.what();
        if (error.empty())
            error = "unknown error";
        runtime_error_line("cannot launch with selected mods: plugin failed: %s", error.c_str());
        return 1;
    } catch (...) {
        runtime_error_line("cannot launch with selected mods: plugin failed: unknown error");
        return 1;
    }
    // Asked only after activation, so that the active mods have their say. The answer replaces the
    // 0 that run_start_up put there.
    if (options.view_from_mods)
        c.resize_view = gba_mod_widescreen() != 0 ? 1 : 0;
    return std::nullopt;
}

} // namespace halvane
