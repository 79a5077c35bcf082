// The battery save on disk, and where the savestate slots and the suspend
// files live (beside the ROM, or in the state directory under its file name).
#pragma once

#include <string>

namespace gba {
class GbaBus;
}

namespace halvane {

struct LaunchConfig;

struct BatterySaveFlush {
    gba::GbaBus* bus = nullptr;
    const LaunchConfig* config = nullptr; // save_path and quiet
    std::string error;                    // the last failure's message
};

// Writes the chip image durably when the save memory is dirty. True on
// success and when there is nothing to write; a failure leaves the previous
// file and the dirty flag as they were.
bool flush_battery_save(BatterySaveFlush& flush);

std::string suspend_sidecar_path(const LaunchConfig& config, const std::string& suffix);
std::string state_slot_path(const LaunchConfig& config, int slot);
// Removes the suspend marker; a missing file or a failure is ignored.
void clear_suspend_marker(const LaunchConfig& config);

} // namespace halvane
