// The save chip of the run and the battery save loaded into it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "platform/durable_file.hpp"
#include "platform/file_lock.hpp"
#include "runtime/files/file_read.hpp"
#include "runtime/run/save_load.hpp"

namespace halvane {
namespace {

// One entry per chip kind, so the code after the switch handles them alike: the words for the
// error lines and the member function that takes the image. size_name carries its verb because the
// message reads "flash is 65536 bytes".
struct Chip {
    const char* size_name; // "SRAM is", "flash is", "EEPROM is"
    const char* load_name; // "SRAM", "flash", "EEPROM"
    bool (gba::GbaSaveMemory::*load)(const std::uint8_t*, std::uint64_t);
};

} // namespace

// Returns 1 after printing an error line, or nullopt when the run may go on, which includes a save
// file that does not exist yet. Along the way it stores the settled type in run.header and the
// size and path in run.config.
std::optional<int> configure_save(gba::GbaBus& bus, RunStart& run) {
    LaunchConfig& c = run.config;
    SaveConfig save;
    std::string error;
    if (!resolve_save_config(run.header.save_type, c.save_type, c.save_type_set, c.save_size,
                             std::getenv("HALVANE_SAVE_TYPE"), &save, &error)) {
        runtime_error_line("%s", error.c_str());
        return 1;
    }
    if (save.source != kSaveSourceRomSignature) {
        std::printf("save_config source=%s type=%s size=%zu (detected=%s signature=\"%s\" @ "
                    "0x%06X)\n",
                    save_source_name(save.source), gba::save_type_name(save.save_type),
                    static_cast<std::size_t>(save.save_size),
                    gba::save_type_name(run.header.save_type), run.header.save_marker.c_str(),
                    run.header.save_marker_offset);
        std::fflush(stdout);
    }
    run.header.save_type = save.save_type;
    c.save_size = save.save_size;

    gba::GbaSaveMemory& memory = bus.save;
    Chip chip;
    // Zero means no size was settled, and the case below then puts in its own default, such as
    // 131072 bytes for kSaveFlash128 and 65536 for kSaveFlash64. That default lives only in
    // chip_size; c.save_size stays 0.
    std::uint64_t chip_size = save.save_size;
    switch (save.save_type) {
    case gba::kSaveSram:
        chip_size = chip_size ? chip_size : 32768;
        memory.configure_sram(chip_size);
        chip = {"SRAM is", "SRAM", &gba::GbaSaveMemory::load_sram};
        break;
    case gba::kSaveFlash64:
    case gba::kSaveFlash128:
        chip_size = chip_size ? chip_size : (save.save_type == gba::kSaveFlash128 ? 131072 : 65536);
        memory.configure_flash(chip_size);
        chip = {"flash is", "flash", &gba::GbaSaveMemory::load_flash};
        break;
    case gba::kSaveEeprom:
        chip_size = chip_size ? chip_size : 8192;
        memory.configure_eeprom(chip_size);
        chip = {"EEPROM is", "EEPROM", &gba::GbaSaveMemory::load_eeprom};
        break;
    // With no chip to fill, no save path is derived, no lock is taken and no file is read.
    default:
        return std::nullopt;
    }

    if (c.save_path.empty())
        c.save_path = std::filesystem::path(c.rom_path).replace_extension(".sav").string();
    // One run per save: a second one would overwrite the first one's progress.
    std::string lock_error;
    // The lock is a file of its own beside the save. Only kTaken ends the run; after another
    // result the run goes on, and held() is what the cleanup below is told.
    if (run.save_lock.acquire(c.save_path + ".lock", &lock_error) ==
        platform::FileLock::Result::kTaken) {
        runtime_error_line("save file %s is in use by another run", c.save_path.c_str());
        return 1;
    }
    platform::remove_dead_temporaries(c.save_path, run.save_lock.held());
    struct stat st;
    if (::stat(c.save_path.c_str(), &st) != 0)
        return std::nullopt; // no battery save yet
    auto too_large = [&](std::uint64_t size) {
        runtime_error_line("save file too large: %s (%llu bytes, %s %llu bytes)",
                           c.save_path.c_str(), static_cast<unsigned long long>(size),
                           chip.size_name, static_cast<unsigned long long>(chip_size));
        return 1;
    };
    // The size comes from the file system first, so an oversized file is never read.
    if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > chip_size)
        return too_large(static_cast<std::uint64_t>(st.st_size));
    std::vector<std::uint8_t> image;
    if (!read_whole_file(c.save_path, image, &error)) {
        runtime_error_line("%s", error.c_str());
        return 1;
    }
    // The check above covers regular files only, and a file can grow between stat and the read, so
    // the bytes really read are measured again.
    if (image.size() > chip_size)
        return too_large(image.size());
    // An image smaller than the chip passes both size checks; the chip's own load function decides
    // whether to accept it.
    if (!(memory.*chip.load)(image.data(), image.size())) {
        runtime_error_line("failed to load %s save %s", chip.load_name, c.save_path.c_str());
        return 1;
    }
    progress_line(c, "save_loaded path=\"%s\" size=%zu/%zu\n", c.save_path.c_str(), image.size(),
                  static_cast<std::size_t>(chip_size));
    return std::nullopt;
}

} // namespace halvane
