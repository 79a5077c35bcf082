// What the run driver's start-up hands to the machine construction: the
// settings of the run, the BIOS and ROM it verified and what it derived.
// Internal to the run driver.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gba/bios_image.hpp"
#include "gba/rom_header.hpp"
#include "platform/file_lock.hpp"
#include "runtime/config/launch_config.hpp"
#include "runtime/run/run_options.hpp"

namespace halvane {

struct RunStart {
    LaunchConfig config;
    gba::BiosImage bios;
    std::vector<std::uint8_t> rom;
    gba::RomHeaderInfo header;
    std::string rom_sha1; // computed, lower case
    std::string program_path;
    float gyro_calibration = 1.0f;
    bool netplay = false;
    bool mods_loaded = false;
    platform::FileLock save_lock; // held for the run
};

// The built-in BIOS digest: the SHA-1 of the BIOS this build designates.
const char* builtin_bios_sha1();

// The start of a run up to the machine: settings, files and their checks, the
// netplay hand-off and the mods. An exit code ends the run, nothing goes on to
// the machine.
std::optional<int> run_start_up(RunStart& run, int argc, const char* const* argv,
                                const RunOptions& options);
// Its last step: the selected mods applied and the mod runtime activated.
// Nothing to do when no catalog was loaded.
std::optional<int> run_start_up_mods(RunStart& run, const RunOptions& options);

// The directory part of the program path; "." when it has none.
std::string directory_of_program(const std::string& program_path);

// A flag switch: on when set, non-empty and not starting with '0'; off when
// set to "" or "0..."; nullopt when unset.
std::optional<bool> env_flag(const char* name);

// Progress lines (stdout) that the quiet flag suppresses.
void progress_line(const LaunchConfig& config, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// "[halvane:runtime] " + text + "\n" on stderr.
void runtime_error_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace halvane
