// The fixed shutdown order of a run on the calling thread: hooks removed, the
// frame-phase CSV and the MMIO capture written, the window closed, the battery
// save flushed (its result is the exit code), the session diagnostics, the exit
// pictures, the final report, the widescreen reports, then the exit artefacts.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gba/bus/bus.hpp"
#include "gba/io/mmio_capture.hpp"
#include "gba/ppu/ppu.hpp"
#include "remote/exit_artifacts.hpp"
#include "remote/image_writers.hpp"
#include "remote/session_diagnostics.hpp"
#include "remote/ws_probe.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/break_check/break_state.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/run/game_callbacks.hpp"
#include "runtime/run/local_run.hpp"
#include "runtime/run/windowed_run.hpp"
#include "runtime/state/battery_save.hpp"

namespace halvane {
namespace {

// The widescreen reports, each with the larger view margin.
void write_widescreen_reports(const gba::GbaPpu& ppu) {
    const int extra = static_cast<int>(std::max(ppu.margin_left, ppu.margin_right));
    const char* probe = std::getenv("HALVANE_WS_PROBE_DUMP");
    if (ws_probe_armed() && probe != nullptr && probe[0] != '\0')
        ws_probe_write_report(probe, extra);
    const char* sidecar = std::getenv("HALVANE_WS_SC_DUMP");
    if (ws_sidecar_armed() && sidecar != nullptr && sidecar[0] != '\0')
        ws_sidecar_write_report(sidecar, extra);
}

std::size_t nonzero_bytes(const std::uint8_t* data, std::size_t size) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < size; ++i)
        n += data[i] != 0 ? 1 : 0;
    return n;
}

void write_exit_pictures(const LocalRun& local) {
    const LaunchConfig& c = local.run.config;
    if (c.dump_bmp.empty() && c.dump_png.empty())
        return;
    const gba::GbaPpu& ppu = *local.machine.ppu;
    // The sidecar fills what is still missing and the picture shows it.
    bool drew = false;
    if (ws_sidecar_armed() && ws_sidecar_active() && ppu.frame_width() > 240) {
        const std::uint64_t calls = ws_sidecar_stats().native_calls;
        ws_sidecar_frame();
        drew = ws_sidecar_stats().native_calls != calls;
    }
    std::vector<std::uint8_t> picture;
    take_view_picture(ppu, *local.machine.bus, picture, drew);
    if (!c.dump_bmp.empty() &&
        !write_bmp(c.dump_bmp, picture.data(), ppu.frame_width(), ppu.frame_height()))
        runtime_error_line("failed to write %s", c.dump_bmp.c_str());
    if (!c.dump_png.empty() &&
        !write_png(c.dump_png, picture.data(), ppu.frame_width(), ppu.frame_height()))
        runtime_error_line("failed to write %s", c.dump_png.c_str());
}

void print_final_report(const LocalRun& local) {
    const RunMachine& m = local.machine;
    const gba::GbaBus& bus = *m.bus;
    const gba::GbaPpu& ppu = *m.ppu;
    std::printf("\nfinal_pc=0x%08x unmapped=%zu io_unhandled=%zu steps=%llu cycles=%llu "
                "ppu_vcount=%u ppu_frames=%llu frames_presented=%d\n",
                static_cast<unsigned>(g_cpu.R[15]), static_cast<std::size_t>(bus.unmapped_count),
                static_cast<std::size_t>(bus.io.unhandled_count),
                static_cast<unsigned long long>(m.counters.steps),
                static_cast<unsigned long long>(m.counters.halted_cycles),
                static_cast<unsigned>(ppu.vcount), static_cast<unsigned long long>(ppu.frame_count),
                local.frames_presented);
    std::printf("pal_nonzero=%zu/1024 vram_nonzero=%zu/98304 oam_nonzero=%zu/1024\n",
                nonzero_bytes(bus.palette, sizeof bus.palette),
                nonzero_bytes(bus.vram, sizeof bus.vram), nonzero_bytes(bus.oam, sizeof bus.oam));
    if (bus.rom_remap.enabled != 0)
        std::printf("matrix_maps=%u matrix_highest_physical_end=0x%08x\n",
                    static_cast<unsigned>(bus.rom_remap.map_count),
                    static_cast<unsigned>(bus.rom_remap.mapped_end));
    std::fflush(stdout);
}

} // namespace

int shut_down_local_run(LocalRun& local) {
    runtime_set_present_callback({});
    runtime_set_pump_hook({});
    local.phase_ring.dump_csv();
    gba::mmio_capture_dump_if_requested();
    if (local.windowed != nullptr)
        close_windowed_run(*local.windowed);

    BatterySaveFlush flush{local.machine.bus.get(), &local.run.config, {}};
    const int exit_code = flush_battery_save(flush) ? 0 : 1;
    if (!local.terminated_with_suspend)
        clear_suspend_marker(local.run.config);
    write_session_diagnostics(*local.options, "exit", local.machine.ppu->frame_count);
    write_exit_pictures(local);
    print_final_report(local);
    write_widescreen_reports(*local.machine.ppu);
    // Before self-heal stops, so heals still in flight count as such.
    write_exit_artifacts(local.run.header, *local.machine.bus);
    local.input.recorder.close();
    if (local.windowed != nullptr)
        release_windowed_run(*local.windowed);
    clear_vblank_hook();
    clear_line_hook();
    // Self-heal and the call stack let go with the machine.
    return exit_code;
}

} // namespace halvane
