/*
 * Flushes the enabled save chip's image through a staging file that takes the old save's place
 * only on commit, and builds the paths of the files kept beside it. The dirty flag is cleared
 * last, so a flush that failed at any step is tried again on the next call. Failures go to both
 * flush.error and stderr.
 */
#include "runtime/state/battery_save.hpp"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "gba/bus/bus.hpp"
#include "platform/durable_file.hpp"
#include "runtime/config/launch_config.hpp"
#include "runtime/files/file_paths.hpp"
#include "runtime/state/durable_steps.hpp"

namespace halvane {

namespace {

// Answers false so that a failing step can report and return in one statement.
bool failed(BatterySaveFlush& flush, std::string message) {
    flush.error = std::move(message);
    std::fprintf(stderr, "[halvane:runtime] %s\n", flush.error.c_str());
    return false;
}

} // namespace

bool flush_battery_save(BatterySaveFlush& flush) {
    gba::GbaSaveMemory& save = flush.bus->save;
    const LaunchConfig& config = *flush.config;
    if ((!save.sram_enabled && !save.eeprom_enabled && !save.flash_enabled) ||
        config.save_path.empty() || !save.dirty)
        return true;
    // If more than one kind were enabled, SRAM would win over flash, and flash over EEPROM.
    const std::vector<std::uint8_t> bytes = save.sram_enabled    ? save.export_sram()
                                            : save.flash_enabled ? save.export_flash()
                                                                 : save.export_eeprom();
    const std::filesystem::path dir = std::filesystem::path(config.save_path).parent_path();
    // A bare file name has no parent, and then there is no directory to create.
    if (!dir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec)
            return failed(flush, "could not create save directory " + path_to_utf8(dir) + ": " +
                                     ec.message());
    }

    platform::DurableFileWriter out(config.save_path);
    std::string why;
    // The staging file's name and the system's reason; a refused target has
    // no staging file, only the writer's reason.
    auto staged = [&] {
        const std::string& tmp = out.temp_path();
        return tmp.empty() ? why : tmp + ": " + std::strerror(out.error_number());
    };
    if (!out.open(&why))
        return failed(flush, "could not open save file for write " + staged());
    if (!out.append(bytes.data(), bytes.size(), &why))
        return failed(flush, "could not write save file " + staged());
    // A commit can fail before the rename or at it; the writer's message tells which, and each
    // gets its own wording.
    if (!out.commit(&why)) {
        std::string reason;
        if (state::durable_commit_step(why, out.temp_path(), &reason) ==
            state::DurableStep::kRename) {
            // Never remove the old save to make room: it stays as it was.
            flush.error = "save rename failed: " + reason;
            std::fprintf(stderr, "[halvane:runtime] save rename failed: %s\n", reason.c_str());
            return false;
        }
        return failed(flush, "could not write save file " + staged());
    }

    save.dirty = 0;
    if (!config.quiet)
        std::printf("save_flushed path=\"%s\" size=%zu\n", config.save_path.c_str(), bytes.size());
    return true;
}

std::string suspend_sidecar_path(const LaunchConfig& config, const std::string& suffix) {
    std::filesystem::path p(config.rom_path);
    if (!config.state_dir.empty())
        p = std::filesystem::path(config.state_dir) / p.filename();
    // Appended after the extension, not in place of it: "game.gba" with ".state1" gives
    // "game.gba.state1", and a state directory "states" gives "states/game.gba.state1".
    p += suffix;
    return path_to_utf8(p);
}

std::string state_slot_path(const LaunchConfig& config, int slot) {
    return suspend_sidecar_path(config, ".state" + std::to_string(slot));
}

void clear_suspend_marker(const LaunchConfig& config) {
    // Passing an error code selects the overload that reports a failure there instead of throwing.
    std::error_code ec;
    std::filesystem::remove(suspend_sidecar_path(config, ".suspend.pending"), ec);
}

} // namespace halvane
